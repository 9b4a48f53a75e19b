#include "game/camera/camera_shake.h"

#include "engine/core/fields_typed.h"
#include "engine/core/transform.h"
#include "engine/tween/tween.h"
#include "game/camera/main_camera.h"

void CameraShake::reflect(sb::Fields& f) { f.field("origin", origin); }

void CameraShake::operations(sb::Operations& ops) {
    ops.add("Shake", [this] { Shake(); });
    ops.add("ShakeVantruot", [this] { ShakeVantruot(); });
    ops.add("ShakeMin", [this] { ShakeMin(); });
    ops.add("ShakeMax", [this] { ShakeMax(); });
}

void CameraShake::Shake() { shakeWith(10); }
void CameraShake::ShakeVantruot() { shakeWith(15); }
void CameraShake::ShakeMin() { shakeWith(10); }
void CameraShake::ShakeMax() { shakeWith(10); }

void CameraShake::shakeWith(int vibrato) {
    sb::Transform& self = transform();
    origin = self.eulerAngles();
    // Restored as the exact rotation (Euler angles would round), and per shake: an overlapping shake
    // must not hand its mid-shake start to this one.
    const sb::Quat start = self.rotation();
    sb::Transform* target = camerafx::mainCameraTransform();
    if (!target) target = &self;
    sb::Transform* selfPtr = &self;
    sb::tween::shakeRotation(*target, kDuration, kStrength, vibrato, kRandomness, true)
        .link(self)
        .onComplete([selfPtr, start] { selfPtr->setRotation(start); });
}
