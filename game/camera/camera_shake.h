#pragma once
// Short rotational shakes of the main camera on impacts; each ends on the rotation it started from.
#include "engine/core/math.h"
#include "game/core/component_singleton.h"

class CameraShake : public ComponentSingleton<CameraShake> {
public:
    static constexpr const char* kTypeName = "CameraShake";

    sb::Vec3 origin{30, 0, 0};  // Euler degrees restored when the latest shake ends

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;

    void Shake();
    void ShakeVantruot();
    void ShakeMin();
    void ShakeMax();

    static constexpr float kDuration = 0.5f;  // seconds
    static constexpr float kStrength = 3.f;   // degrees
    static constexpr float kRandomness = 5.f;

private:
    void shakeWith(int vibrato);
};
