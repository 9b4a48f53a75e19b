#pragma once
// Pointer events for UI components. A component that also derives from PointerHandler receives the
// primary pointer's events routed by the UI (ui.h describes the routing). Game components use it too
// (a press effect on buttons, a tap that closes a dialog).
#include "engine/core/math.h"

namespace sb {

class GameObject;

struct PointerEventData {
    Vec2 position{0, 0};       // screen pixels, origin top-left
    Vec2 delta{0, 0};          // since the previous event of this press
    Vec2 pressPosition{0, 0};  // where the press began
    bool dragging = false;
    GameObject* pressTarget = nullptr;  // object receiving the press events, if any
};

class PointerHandler {
public:
    enum : unsigned {
        kPress = 1u,  // down, up and click
        kDrag = 2u,   // begin drag, drag, end drag
    };
    virtual ~PointerHandler() = default;

    virtual unsigned pointerEvents() const = 0;
    // Drags start only once the pointer has moved `Ui::dragThreshold` pixels from the press, unless
    // this is false (sliders and joysticks follow the finger at once).
    virtual bool useDragThreshold() const { return true; }

    virtual void onPointerDown(const PointerEventData&) {}
    virtual void onPointerUp(const PointerEventData&) {}
    virtual void onPointerClick(const PointerEventData&) {}
    // At the press, on the object that would receive the drag (a scroll view stops gliding).
    virtual void onInitializePotentialDrag(const PointerEventData&) {}
    virtual void onBeginDrag(const PointerEventData&) {}
    virtual void onDrag(const PointerEventData&) {}
    virtual void onEndDrag(const PointerEventData&) {}
};

}  // namespace sb
