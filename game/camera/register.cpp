/*
 * Adds the five camera component types to the component registry; another camera component needs
 * its own line here as well.
 */
#include "engine/core/registry.h"
#include "game/camera/camera_shake.h"
#include "game/camera/key_animation.h"
#include "game/camera/landing_feel.h"
#include "game/camera/slow_motion.h"
#include "game/camera/smooth_camera.h"

void registerCameraComponents() {
    sb::ComponentRegistry::add<SmoothCamera>();
    sb::ComponentRegistry::add<CameraShake>();
    sb::ComponentRegistry::add<SlowMotion>();
    sb::ComponentRegistry::add<KeyAnimation>();
    sb::ComponentRegistry::add<LandingFeel>();
}
