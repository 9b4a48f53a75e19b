#pragma once
// The few engine kinds the runner and its props use that sit in modules still being finished (the
// on-screen joystick, UI images and rects, particle systems). Each is reached through this header so
// the rest of the code names one type or call whatever the module calls it.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"

#if __has_include("engine/input/joystick.h")
#include "engine/input/joystick.h"
#define SB_GLUE_JOYSTICK 1
using PlayerJoystick = sb::Joystick;
#else
// Stands in for the on-screen joystick until the UI module has one (never placed in a scene).
class PlayerJoystick : public sb::ComponentOf<PlayerJoystick> {
public:
    static constexpr const char* kTypeName = "PlayerJoystickPlaceholder";
    float horizontal() const { return 0; }
    void recenter() {}
};
#endif

#if __has_include("engine/ui/image.h")
#include "engine/ui/image.h"
#define SB_GLUE_IMAGE 1
using FillImage = sb::Image;
#else
class FillImage : public sb::ComponentOf<FillImage> {
public:
    static constexpr const char* kTypeName = "FillImagePlaceholder";
    float fillAmount = 1;
};
#endif

namespace glue {
float joystickHorizontal(PlayerJoystick* j);
void joystickRecenter(PlayerJoystick* j);
float fillAmount(FillImage& image);
void setFillAmount(FillImage& image, float v);
// Size of the object's UI rect, when it has one.
void setRectSize(sb::GameObject& go, const sb::Vec2& size);
// Activates the object and plays its particle system, if it has one.
void showAndPlay(sb::GameObject* go);
// Particles already emitted move with `space`.
void simulateIn(sb::Component& particleSystem, sb::Transform& space);
}  // namespace glue
