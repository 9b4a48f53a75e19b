// The runner's actions on moving props: the crane swing, the moving crane and the parachute.
#include "game/player/control_trigger.h"

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/base/log.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "game/camera/smooth_camera.h"
#include "game/core/player_prefs_controller.h"
#include "game/player/action_times.h"
#include "game/props/meter_controller.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger_detail.h"
#include "game/core/peers.h"
#include "game/core/tag_define.h"
#include "game/run/run_stats.h"

using namespace control_trigger_detail;

namespace {
void resumeRun() {
    if (ControlPlayer* p = ControlPlayer::Instance()) p->ContrinueMove();
}
}  // namespace

bool ControlTrigger::dispatchProp(sb::GameObject& other) {
    const std::string& tag = other.tag;
    if (tag == TagDefine::ducancau) {
        startAction(other, action_time::craneSwing());
        DuCanCau(childPos(other, 0), childPos(other, 1));
    } else if (tag == TagDefine::cancaudi) {
        startAction(other, action_time::kCraneHop);
        CanCauDi(other);
    } else if (tag == TagDefine::nhaydu) {
        startAction(other, action_time::parachute(parachuteGlide()));
        NhayDu(other);
    } else {
        return false;
    }
    return true;
}

// The runner hangs from the crane's hook across the gap. The body is held kinematic for the swing and
// then goes back to what the mode has it as (kinematic in normal mode, under physics in hand-sync), not
// to physics for the rest of a normal run.
void ControlTrigger::DuCanCau(const sb::Vec3& posLayDa, const sb::Vec3& posEnd) {
    runstats::countAction("DuCanCau");
    setInt("ducancau", 1);
    if (rigi) rigi->isKinematic = true;
    sb::tween::moveZ(transform(), posLayDa.z, onBeat(action_time::kCraneGrab)).ease(sb::Ease::Linear).onComplete([this, posEnd] {
        dustAtBody();
        setInt("ducancau", 0);
        sb::tween::moveZ(transform(), posEnd.z, onBeat(action_time::kCraneSwing)).ease(sb::Ease::Linear).onComplete([this] {
            actionClock_ = -1;
            resumeRun();
            if (rigi) rigi->isKinematic = !isHandSync();
        });
    });
}

// A hop onto the crane's platform, which then lifts away behind the runner.
void ControlTrigger::CanCauDi(sb::GameObject& cancau) {
    runstats::countAction("CanCauDi");
    setInt("jump", 1);
    dustAtBody();
    sb::Ref<sb::GameObject> crane = &cancau;
    sb::tween::jump(transform(), runnerTarget(childPos(cancau, 0)), 0.2f, 1, onBeat(action_time::kCraneHop))
        .ease(curveJump)
        .onComplete([this, crane] {
            actionClock_ = -1;
            setInt("jump", 0);
            if (crane) {
                if (sb::Component* lift = crane->getComponentByTypeName("ControlCanCau")) lift->call("MoveCau", action_time::kCraneLift);
                else sb::log::error("ControlTrigger.CanCauDi: '" + crane->name + "' has no ControlCanCau");
            }
            resumeRun();
        });
}
// The glide lasts 3 s at upgrade level 0 and a second more per level; the parachute platform's length
// reads the same item (UpgrateItemNhayDu), so the landings after it stay on the beat at every level.
float ControlTrigger::parachuteGlide() {
    return action_time::kChuteGlide + static_cast<float>(PlayerPrefsController::getItemUpgrade(kParachuteItem));
}

void ControlTrigger::NhayDu(sb::GameObject& target) {
    runstats::countAction("NhayDu");
    const int level = PlayerPrefsController::getItemUpgrade(kParachuteItem);
    sb::log::info("item NhayDu: " + std::to_string(level));
    if (meterController) meterController->setItem(1, static_cast<float>(level + 6));
    if (objectDu) objectDu->setActive(true);
    setInt("nhaydu", 1);
    sb::Ref<sb::GameObject> chute = &target;
    sb::log::info("Speed NhayDu = " + std::to_string(glm::distance(childPos(target, 1), childPos(target, 2)) / 4));
    sb::tween::move(transform(), childPos(target, 0), onBeat(action_time::kChuteEdge)).ease(sb::Ease::Linear).onComplete([this, chute] {
        if (!chute) return;
        if (SmoothCamera* cam = SmoothCamera::Instance()) cam->gocCamNhaydu();
        if (fxSpeedNhay) fxSpeedNhay->setActive(true);
        if (auto* board = chute->transform().child(5).gameObject().getComponent<sb::Animator>()) board->play("animloxo", -1, 0.f);
        postarget = runnerTarget(childPos(*chute, 1));
        dustAtBody();
        sb::tween::jump(transform(), postarget, 0.7f, 1, onBeat(action_time::kChuteJump)).ease(sb::Ease::Linear).onComplete([this, chute] {
            if (!chute) return;
            const double glideStart = sb::world().clock().time();
            sb::log::info("Speed NhayDu = " + std::to_string(glideStart));
            const sb::Vec3 end = childPos(*chute, 2);
            const float glide = onBeat(parachuteGlide());
            sb::tween::move(transform(), runnerTarget(end), glide).ease(sb::Ease::Linear).onComplete([this, chute, glideStart] {
                if (!chute) return;
                sb::log::info("Speed NhayDu = " + std::to_string(sb::world().clock().time() - glideStart));
                peers::camDefault();
                setInt("nhaydu", 3);
                sb::tween::move(transform(), runnerTarget(childPos(*chute, 3)), onBeat(action_time::kChuteTouch))
                    .ease(sb::Ease::Linear)
                    .onComplete([this, chute] {
                        if (!chute) return;
                        setInt("nhaydu", 0);
                        peers::shake();
                        sb::tween::moveZ(transform(), childPos(*chute, 4).z, onBeat(action_time::kChuteRoll))
                            .ease(sb::Ease::Linear)
                            .onComplete([this] {
                                actionClock_ = -1;
                                if (objectDu) objectDu->setActive(false);
                                if (fxSpeedNhay) fxSpeedNhay->setActive(false);
                                resumeRun();
                            });
                    });
            });
        });
    });
}
