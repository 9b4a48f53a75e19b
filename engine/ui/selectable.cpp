/*
 * Turns a control's press state into a tint on one graphic: the pointer hooks only store flags,
 * and applyTransition reads them the next time it runs.
 */
#include "engine/ui/selectable.h"

#include "engine/core/game_object.h"

namespace sb {

void Selectable::reflectSelectable(Fields& f) {
    f.field("interactable", interactable);
    f.field("transition", transition);
    f.field("targetGraphic", targetGraphic);
    f.field("normalColor", normalColor);
    f.field("pressedColor", pressedColor);
    f.field("disabledColor", disabledColor);
}

Graphic* Selectable::graphic() const {
    if (Graphic* g = targetGraphic.get()) return g;
    if (Graphic* g = ownGraphic_.get()) return g;
    return gameObject().getComponent<Graphic>();
}

void Selectable::applyTransition() {
    Graphic* g = graphic();
    if (!g) return;
    if (transition != Transition::ColorTint) {
        g->setTint({1, 1, 1, 1});
        return;
    }
    g->setTint(!isInteractable() ? disabledColor : isPressed() ? pressedColor : normalColor);
}

void Selectable::onPointerDown(const PointerEventData&) {
    pressed_ = true;
    inside_ = true;
}

void Selectable::onPointerUp(const PointerEventData&) { pressed_ = false; }

void Selectable::onDisable() {
    // White is the neutral factor when tints are multiplied in, so a graphic that stays visible
    // after its control is disabled shows its own colour, not the last pressed one.
    pressed_ = false;
    if (Graphic* g = graphic()) g->setTint({1, 1, 1, 1});
}

}  // namespace sb
