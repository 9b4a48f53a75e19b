// The runner's actions on moving props: poles, cranes, rope swing, parachute and free fall.
#include "game/player/control_trigger.h"

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/services/log.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "game/player/action_times.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger_detail.h"
#include "game/player/peers.h"
#include "game/player/run_stats.h"

using namespace control_trigger_detail;

namespace {
void resumeRun() {
    if (ControlPlayer* p = ControlPlayer::Instance()) p->ContrinueMove();
}
}  // namespace

float ControlTrigger::craneSwingSeconds() { return action_time::kCraneGrab + action_time::kCraneSwing; }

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
                if (sb::Component* lift = crane->getComponentByTypeName("ControlCanCau")) lift->call("MoveCau", 1.5f);
                else sb::log::error("ControlTrigger.CanCauDi: '" + crane->name + "' has no ControlCanCau");
            }
            resumeRun();
        });
}
void ControlTrigger::NhayDu(sb::GameObject&) { notBuilt("NhayDu"); }
sb::Routine ControlTrigger::delayDuDay(SetTarget*) {
    notBuilt("delayDuDay");
    co_return;
}
sb::Routine ControlTrigger::Duday(SetTarget*) {
    notBuilt("Duday");
    co_return;
}
