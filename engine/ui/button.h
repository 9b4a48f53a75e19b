#pragma once
// Button: a click (press and release over the button, with no drag taken by a scroll view in between)
// runs `onClick` when the button is active and interactable. Scene files list the calls
// ({"target": {"ref": "#ui"}, "operation": "btnPauseGameClick"}); code adds listeners.
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace sb {

class Button : public SelectableOf<Button> {
public:
    static constexpr const char* kTypeName = "Button";

    UiEvent<> onClick;

    void reflect(Fields& f) override;
    void onPointerClick(const PointerEventData&) override;
    // Clicks it from code, with the same checks as a touch.
    void press();
};

}  // namespace sb
