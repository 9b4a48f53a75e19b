#pragma once
// A stand-alone drag component: its object follows the finger's world x (no caller in code; scenes may
// place it).
#include "engine/core/component.h"
#include "engine/core/game_object.h"

class BallController : public sb::ComponentOf<BallController> {
public:
    static constexpr const char* kTypeName = "BallController";
    bool isMouseDown = false;
    float distanceX = 0;
    float minX = -0.35f;
    float maxX = 0.35f;
    float sensity = 0.12f;
    sb::Vec3 lastPos{0};

    void reflect(sb::Fields& f) override;
    void start() override;
    void lateUpdate() override;
};
