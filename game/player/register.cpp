/*
 * Adds the runner's component types to the engine's registry; a new component type of this folder
 * needs its own line here before the registry can know it.
 */
#include "engine/core/registry.h"
#include "game/player/ball_controller.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger.h"
#include "game/player/figure_animator.h"
#include "game/player/trigger_continue.h"

void registerPlayerComponents() {
    sb::ComponentRegistry::add<ControlPlayer>();
    sb::ComponentRegistry::add<BallController>();
    sb::ComponentRegistry::add<ControlTrigger>();
    sb::ComponentRegistry::add<TriggerContinue>();
    sb::ComponentRegistry::add<TargetforTrampoline>();
    sb::ComponentRegistry::add<FigureAnimator>();
}
