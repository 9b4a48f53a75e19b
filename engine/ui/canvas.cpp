/*
 * Registers the canvas with the UI while it is enabled, and turns a screen size into pixels per
 * canvas unit.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"

namespace sb {

void Canvas::reflect(Fields& f) {
    f.field("referenceResolution", referenceResolution);
    f.field("matchWidthOrHeight", matchWidthOrHeight);
    f.field("scaleWithScreenSize", scaleWithScreenSize);
    f.field("scaleFactor", scaleFactor);
    f.field("sortingOrder", sortingOrder);
    f.field("worldCamera", worldCamera);
}

void Canvas::onEnable() { ui().addCanvas(*this); }

void Canvas::onDisable() {
    if (Ui* u = world().findExt<Ui>()) u->removeCanvas(*this);
}

float Canvas::scaleFor(Vec2 screen) const {
    float s = scaleFactor;
    if (scaleWithScreenSize && referenceResolution.x > 0 && referenceResolution.y > 0 && screen.x > 0 && screen.y > 0) {
        const float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
        const float lw = std::log2(screen.x / referenceResolution.x);
        const float lh = std::log2(screen.y / referenceResolution.y);
        // Blending logarithms lets opposite ratios cancel: a 2160 x 960 screen against 1080 x 1920
        // gives lw = 1 and lh = -1, so a match of 0.5 yields s = 1, where a plain average yields
        // 1.25.
        s = std::exp2(lw + (lh - lw) * m);
    }
    return (std::isfinite(s) && s > 1e-4f) ? s : 1.f;
}

}  // namespace sb
