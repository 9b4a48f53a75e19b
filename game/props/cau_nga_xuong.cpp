/*
 * Serves two roles chosen by checkTriger. As a bridge it plays the fall when the player enters;
 * CauNga_2() adds the shake and smoke, and ResetCau() returns it to idle. As a sensor it only
 * switches the body of what touches it.
 */
#include "game/props/cau_nga_xuong.h"

#include "engine/anim/animator.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/particle_system.h"
#include "engine/base/log.h"
#include "game/camera/camera_shake.h"
#include "game/core/tag_define.h"
#include "game/run/run_stats.h"

namespace {
void playOn(const sb::Ref<sb::GameObject>& go, std::string_view state) {
    if (!go) return;
    if (auto* anim = go->getComponent<sb::Animator>()) anim->play(state, -1, 0.f);
}
void shake() {
    if (CameraShake* s = CameraShake::Instance()) s->Shake();
}
void showSmoke(const sb::Ref<sb::GameObject>& fx) {
    if (!fx) return;
    fx->setActive(true);
    if (auto* ps = fx->getComponent<sb::ParticleSystem>()) ps->play();
}
}  // namespace

void CauNgaXuong::reflect(sb::Fields& f) {
    f.field("Cau", Cau);
    f.field("fxSmoke", fxSmoke);
    f.field("checkTriger", checkTriger);
    f.field("checkTrigerEnd", checkTrigerEnd);
}

void CauNgaXuong::operations(sb::Operations& ops) {
    ops.add("ResetCau", [this] { ResetCau(); });
    ops.add("CauNga_2", [this] { CauNga_2(); });
}

void CauNgaXuong::onTriggerEnter(sb::Collider& other) {
    // This mode returns before the tag test, so it acts on objects other than the player too.
    if (checkTriger) {
        // Whatever touches may have no body of its own to switch: then there is nothing to do.
        sb::Transform* parent = other.transform().parent();
        sb::Rigidbody* rig = parent ? parent->gameObject().getComponent<sb::Rigidbody>() : nullptr;
        if (!rig) {
            sb::log::warning("CauNgaXuong: '" + other.gameObject().name + "' has no rigid body on its parent");
            return;
        }
        // With checkTrigerEnd true the body becomes non-kinematic and falls; with false it is
        // kinematic and gravity no longer moves it.
        rig->isKinematic = !checkTrigerEnd;
        return;
    }
    if (!other.gameObject().compareTag(TagDefine::Player)) return;
    runstats::countAction(kTypeName);
    playOn(Cau, "cau_nga_xuong");
}

void CauNgaXuong::ResetCau() {
    playOn(Cau, "idle");
    if (fxSmoke) fxSmoke->setActive(false);
    sb::log::info("reloadPlatform ResetCau");
}

// Nothing in the trigger path calls this; it is reached through its registered name.
void CauNgaXuong::CauNga_2() {
    shake();
    showSmoke(fxSmoke);
}
