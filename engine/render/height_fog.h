#pragma once
// Height fog: the game's fog "post-effect", done in the forward shaders (no extra pass, cheap on phones).
// A fragment at distance d from the camera and height y gets
//   amount = color.a * (1 - exp(-density * max(d - startDistance, 0))) * exp(-heightFalloff * max(y - baseline, 0))
// and is mixed towards `color` by that amount: full distance fog at and below `baseline`, thinning out
// above it. Sprites and particles take fog only when asked (their `fog` flag); the background clear
// colour is not fogged.
//
// On/off is the component's enabled state (and its object's activation). A camera uses the HeightFog on
// its own object when it has one (so switching that one off clears the fog for that camera), else the
// first active and enabled HeightFog of the world.
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace sb {

class HeightFog : public ComponentOf<HeightFog> {
public:
    static constexpr const char* kTypeName = "HeightFog";

    Color color{0.49f, 0.81f, 1.f, 1.f};  // alpha scales the amount
    float baseline = 0.f;                 // world height below which the fog is full
    float density = 0.04f;                // per world unit of distance
    float heightFalloff = 0.35f;          // per world unit above the baseline
    float startDistance = 0.f;            // world units of clear air in front of the camera

    // The amount of fog at a point seen from `eye` (the shaders' formula, for tests and effects).
    float amountAt(const Vec3& eye, const Vec3& point) const;

    void reflect(Fields& f) override;
    void onEnable() override;
    void onDisable() override;
    void operations(Operations& ops) override;
};

}  // namespace sb
