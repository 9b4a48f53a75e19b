/*
 * Runs a button's click calls: pointer and code clicks share press(), which drops them while
 * inactive or non-interactable.
 */
#include "engine/ui/button.h"

#include "engine/core/game_object.h"

namespace sb {

void Button::reflect(Fields& f) {
    reflectSelectable(f);
    f.field("onClick", onClick.calls);
}

void Button::onPointerClick(const PointerEventData&) { press(); }

void Button::press() {
    if (!isActiveAndEnabled() || !isInteractable()) return;
    onClick.invoke();
}

}  // namespace sb
