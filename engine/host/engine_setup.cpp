/*
 * Calls each engine module's component registration in a fixed order.
 */
#include "engine/host/engine_setup.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace sb {

void registerEngineComponents() {
    // Static, so it holds for the whole process: a second host or world registers nothing again.
    static bool done = false;
    if (done) return;
    done = true;
    registerPhysicsComponents();
    registerAnimComponents();
    registerAudioComponents();
    registerUiComponents();
    registerRenderComponents();
}

}  // namespace sb
