#pragma once
// The scene's directional light: it shines along its object's forward (+z) axis. The first enabled
// Light of the world is used; without one, `RenderWorld::lighting` gives the direction and colour.
// Ambient light always comes from `RenderWorld::lighting` (sky and ground colours).
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace sb {

class Light : public ComponentOf<Light> {
public:
    static constexpr const char* kTypeName = "Light";

    Color color{1.f, 0.97f, 0.92f, 1.f};
    float intensity = 0.85f;

    void reflect(Fields& f) override;
    void onEnable() override;
    void onDisable() override;
};

}  // namespace sb
