// The runner's actions on moving props: poles, cranes, rope swing, parachute and free fall.
#include "game/player/control_trigger.h"

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/services/log.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "game/player/action_times.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger_detail.h"
#include "game/player/peers.h"
#include "game/player/run_stats.h"

using namespace control_trigger_detail;

void ControlTrigger::DuCanCau(const sb::Vec3&, const sb::Vec3&) { notBuilt("DuCanCau"); }
void ControlTrigger::CanCauDi(sb::GameObject&) { notBuilt("CanCauDi"); }
void ControlTrigger::NhayDu(sb::GameObject&) { notBuilt("NhayDu"); }
sb::Routine ControlTrigger::delayDuDay(SetTarget*) {
    notBuilt("delayDuDay");
    co_return;
}
sb::Routine ControlTrigger::Duday(SetTarget*) {
    notBuilt("Duday");
    co_return;
}
