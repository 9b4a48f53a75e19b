#pragma once
// The gameplay scene's main camera, as the camera effects address it.
#include "engine/core/math.h"

namespace sb {
class Camera;
class Transform;
}  // namespace sb

namespace camerafx {
// The render module's main camera, or null.
sb::Camera* mainCamera();
// Its transform; else the follow camera's own object; else null (logged once).
sb::Transform* mainCameraTransform();
// Rotation tween of the main camera, the shortest way; Linear when `linear`, else the default ease.
void rotateMainCamera(const sb::Vec3& euler, float seconds, bool linear);
}  // namespace camerafx
