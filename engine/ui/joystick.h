#pragma once
// Joystick: an on-screen stick on a UI element. The element's area takes the press (it needs a
// raycast-target graphic, a transparent image will do); two child images draw it: `background` (the
// base) and `handle` (a child of the base, anchored at its centre).
// Deflection = (finger - base centre) / handleRange, in canvas units with y up; at or beyond the range
// it has length 1 (so a full push along x reads exactly +1 or -1), below `deadZone` it is zero.
// `axisOptions` keeps one axis only. The handle is drawn at deflection x handleRange from the base.
// With `floating` the base jumps to the press point; with `hideBaseWhenIdle` it shows only while
// pressed. Release, disabling and `recenter()` zero the deflection.
// recenter(): the base moves to the pointer's current position, the handle to its centre, and the base
// hides until the finger moves again (steering calls it while the finger rests).
// The stick follows the finger from the press on (no drag threshold). Deflection is read, not polled:
// it changes when the UI routes pointer events (before update()).
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/pointer_handler.h"
#include "engine/ui/rect_transform.h"

namespace sb {

enum class JoystickAxes { Both = 0, Horizontal = 1, Vertical = 2 };

class Joystick : public ComponentOf<Joystick>, public PointerHandler {
public:
    static constexpr const char* kTypeName = "Joystick";

    float handleRange = 100.f;  // canvas units
    float deadZone = 0.f;       // 0..1 of the range
    JoystickAxes axisOptions = JoystickAxes::Both;
    bool floating = true;
    bool hideBaseWhenIdle = true;
    Ref<RectTransform> background;
    Ref<RectTransform> handle;

    void reflect(Fields& f) override;
    void awake() override;
    void start() override;
    void onDisable() override;

    float horizontal() const { return input_.x; }
    float vertical() const { return input_.y; }
    Vec2 direction() const { return input_; }
    bool pressed() const { return pressed_; }
    void recenter();

    unsigned pointerEvents() const override { return kPress | kDrag; }
    bool useDragThreshold() const override { return false; }
    void onPointerDown(const PointerEventData& e) override;
    void onDrag(const PointerEventData& e) override;
    void onPointerUp(const PointerEventData& e) override;

private:
    void moveBaseTo(Vec2 screen);
    void follow(Vec2 screen);
    void setHandle(Vec2 offset);
    void showBase(bool on);
    RectTransform* baseParent() const;

    Vec2 input_{0, 0};
    bool pressed_ = false;
};

}  // namespace sb
