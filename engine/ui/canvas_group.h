#pragma once
// CanvasGroup: settings for an element and everything under it. `alpha` multiplies the drawn alpha;
// `interactable` off makes the controls inside non-interactable; `blocksRaycasts` off lets the pointer
// pass through the graphics inside. Nested groups combine unless `ignoreParentGroups` is set.
#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace sb {

class CanvasGroup : public ComponentOf<CanvasGroup> {
public:
    static constexpr const char* kTypeName = "CanvasGroup";

    float alpha = 1.f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    void reflect(Fields& f) override {
        f.field("alpha", alpha);
        f.field("interactable", interactable);
        f.field("blocksRaycasts", blocksRaycasts);
        f.field("ignoreParentGroups", ignoreParentGroups);
    }
    void setAlpha(float a) { alpha = a; }
    float getAlpha() const { return alpha; }
};

}  // namespace sb
