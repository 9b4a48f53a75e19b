// The runner's slides, wall run and skateboard.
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

void ControlTrigger::ActionTruotMang(const sb::Vec3&, float) { notBuilt("ActionTruotMang"); }
void ControlTrigger::ActionTruotMang(const sb::Vec3&, const sb::Vec3&, float) { notBuilt("ActionTruotMang"); }
void ControlTrigger::ActionTruotDai(const sb::Vec3&, float) { notBuilt("ActionTruotDai"); }
void ControlTrigger::ActionTruotDai(const sb::Vec3&, const sb::Vec3&, float) { notBuilt("ActionTruotDai"); }
void ControlTrigger::ChayTrenTuong(const sb::Vec3&, const sb::Vec3&, const sb::Vec3&) { notBuilt("ChayTrenTuong"); }
void ControlTrigger::Slide(const sb::Vec3&) { notBuilt("Slide"); }
void ControlTrigger::ActionTruotVan() { notBuilt("ActionTruotVan"); }
void ControlTrigger::TruotVanJump(sb::GameObject&) { notBuilt("TruotVanJump"); }
