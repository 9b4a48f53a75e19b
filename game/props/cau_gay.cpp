/*
 * Breaks a bridge in two stages: the player's touch shakes the camera and schedules delay() by its
 * registered name, and delay() switches off the box collider and plays the break.
 */
#include "game/props/cau_gay.h"

#include "engine/anim/animator.h"
#include "engine/physics/box_collider.h"
#include "engine/base/log.h"
#include "game/camera/camera_shake.h"
#include "game/core/tag_define.h"
#include "game/run/run_stats.h"

void CauGay::operations(sb::Operations& ops) { ops.add("delay", [this] { delay(); }); }

void CauGay::onTriggerEnter(sb::Collider& other) {
    if (!other.gameObject().compareTag(TagDefine::Player)) return;
    runstats::countAction(kTypeName);
    invoke("delay", 1.f);
    if (CameraShake* shake = CameraShake::Instance()) shake->Shake();
}

void CauGay::delay() {
    sb::log::info("gay cmn cau roi");
    // Without its collider the bridge no longer carries anything.
    if (auto* box = gameObject().getComponent<sb::BoxCollider>()) box->setEnabled(false);
    if (auto* anim = gameObject().getComponent<sb::Animator>()) anim->play("broken", -1, 0.f);
}
