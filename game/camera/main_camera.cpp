/*
 * Finds the transform that camera effects should move, falling back from the render camera to the
 * follow camera, and starts rotation tweens on it.
 */
#include "game/camera/main_camera.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/base/log.h"
#include "engine/tween/tween.h"
#include "game/camera/smooth_camera.h"

namespace camerafx {

namespace {
// Held by the world through ext(), so the warning is given once per world and not at every skipped
// move.
struct MissingNote {
    explicit MissingNote(sb::World&) {}
    bool said = false;
};
}  // namespace

sb::Camera* mainCamera() { return sb::Camera::main(); }

sb::Transform* mainCameraTransform() {
    if (sb::Camera* cam = mainCamera()) return &cam->transform();
    if (SmoothCamera* sc = SmoothCamera::Instance()) return &sc->transform();
    auto& note = sb::world().ext<MissingNote>();
    if (!note.said) {
        note.said = true;
        sb::log::warning("no main camera in the scene: camera moves are skipped");
    }
    return nullptr;
}

void rotateMainCamera(const sb::Vec3& euler, float seconds, bool linear) {
    sb::Transform* t = mainCameraTransform();
    if (!t) return;
    auto tw = sb::tween::rotate(*t, euler, seconds);
    if (linear) tw.ease(sb::Ease::Linear);
}

}  // namespace camerafx
