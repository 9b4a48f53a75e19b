#pragma once
// Selectable: the common part of controls (buttons, sliders). A control is interactable when
// `interactable` is on and no enclosing canvas group says otherwise. With the colour-tint transition its
// target graphic (the graphic on its own object when none is set) is tinted each frame, at once:
// disabledColor when not interactable, pressedColor while it is pressed and the pointer is over it,
// normalColor otherwise. There is no hover state: the mouse stands for a finger.
#include <memory>

#include "engine/core/component.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer_handler.h"

namespace sb {

enum class Transition { None = 0, ColorTint = 1 };

class Selectable : public Component, public PointerHandler {
public:
    bool interactable = true;
    Transition transition = Transition::ColorTint;
    Ref<Graphic> targetGraphic;
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.784f, 0.784f, 0.784f, 1};
    Color disabledColor{0.784f, 0.784f, 0.784f, 0.502f};

    Selectable() = default;
    // A copy (template instance) starts unpressed and finds its own graphic.
    Selectable(const Selectable& o)
        : Component(o),
          PointerHandler(o),
          interactable(o.interactable),
          transition(o.transition),
          targetGraphic(o.targetGraphic),
          normalColor(o.normalColor),
          pressedColor(o.pressedColor),
          disabledColor(o.disabledColor) {}

    void setInteractable(bool on) { interactable = on; }
    // `interactable` and every enclosing canvas group allow it (the groups as of the last layout, which
    // runs every frame and before pointer events).
    bool isInteractable() const {
        detail::layoutIfDue();
        return interactable && groupsAllow_;
    }
    // Pressed, with the pointer over it.
    bool isPressed() const { return pressed_ && inside_; }
    Graphic* graphic() const;
    // Tints the target graphic for the current state (the UI calls it every frame).
    void applyTransition();

    unsigned pointerEvents() const override { return kPress; }
    void onPointerDown(const PointerEventData&) override;
    void onPointerUp(const PointerEventData&) override;
    void onDisable() override;

protected:
    void reflectSelectable(Fields& f);

private:
    friend class Ui;
    bool pressed_ = false;
    bool inside_ = false;
    bool groupsAllow_ = true;
    Ref<Graphic> ownGraphic_;  // the graphic on its object, found by the layout
};

template <class T>
class SelectableOf : public Selectable {
public:
    const char* typeName() const override { return T::kTypeName; }
    std::unique_ptr<Component> clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
};

}  // namespace sb
