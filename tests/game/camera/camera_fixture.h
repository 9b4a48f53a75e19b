#pragma once
// The gameplay camera object built in code (render Camera tagged "MainCamera" with the follow camera,
// shake and slow motion), a followed target, and a runner with its body and model for the relay.
#include <cmath>

#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/time/clock.h"
#include "game/camera/camera_shake.h"
#include "game/camera/key_animation.h"
#include "game/camera/slow_motion.h"
#include "game/camera/smooth_camera.h"
#include "game/core/scr_pool.h"
#include "game/core/util.h"
#include "game/player/control_player.h"

struct CameraFixture {
    static constexpr double kStep = 1.0 / 60.0;

    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    sb::GameObject* cam = nullptr;
    sb::Camera* camera = nullptr;
    SmoothCamera* smooth = nullptr;
    CameraShake* shake = nullptr;
    SlowMotion* slow = nullptr;
    sb::GameObject* target = nullptr;
    sb::GameObject* fxSpeed = nullptr;

    CameraFixture() {
        Util::resetForTests();
        SCR_Pool::Flush();
        target = &sb::world().create("Target");
        cam = &sb::world().create("Main Camera");
        cam->tag = "MainCamera";
        cam->transform().setEulerAngles({30.6f, 0, 0});
        camera = &cam->addComponent<sb::Camera>();
        camera->fieldOfView = 80;
        fxSpeed = &sb::world().create("FxSpeed", &cam->transform());
        smooth = &cam->addComponent<SmoothCamera>();
        smooth->lookAt = &target->transform();
        smooth->fxSpeed = fxSpeed;
        shake = &cam->addComponent<CameraShake>();
        slow = &cam->addComponent<SlowMotion>();
    }
    ~CameraFixture() {
        Util::resetForTests();
        SCR_Pool::Flush();
    }

    sb::Clock& clock() { return sb::world().clock(); }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) sb::world().step(kStep);
    }
    // Steps until `seconds` of real time have passed since the fixture's clock read `from`.
    void stepFor(double seconds) { step(static_cast<int>(std::lround(seconds / kStep))); }

    sb::Transform& camT() { return cam->transform(); }
};

// Degrees between a rotation and the one given by Euler angles.
inline float degreesFrom(const sb::Quat& q, const sb::Vec3& euler) {
    sb::Quat e = sb::eulerToQuat(euler);
    float d = std::fabs(glm::dot(q, e));
    if (d > 1) d = 1;
    return glm::degrees(2.f * std::acos(d));
}
