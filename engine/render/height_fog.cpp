/*
 * Computes fog on the CPU and describes the fields of the fog and light components. Both register
 * with the current RenderWorld while enabled and leave it when disabled.
 */
#include "engine/core/game_object.h"
#include "engine/render/height_fog.h"

#include <algorithm>
#include <cmath>

#include "engine/render/light.h"
#include "engine/render/render_world.h"

namespace sb {

float HeightFog::amountAt(const Vec3& eye, const Vec3& point) const {
    float d = glm::length(point - eye);
    // With density 0.04 and no start distance, 25 units give 1 - exp(-1) = 0.63. At 2 units above
    // the baseline with falloff 0.35 the height factor is exp(-0.7) = 0.50, so an opaque colour
    // yields about 0.31.
    float distance = 1.f - std::exp(-density * std::max(d - startDistance, 0.f));
    float height = std::exp(-heightFalloff * std::max(point.y - baseline, 0.f));
    return std::clamp(color.a * distance * height, 0.f, 1.f);
}

void HeightFog::reflect(Fields& f) {
    f.field("color", color);
    f.field("baseline", baseline);
    f.field("density", density);
    f.field("heightFalloff", heightFalloff);
    f.field("startDistance", startDistance);
}

void HeightFog::operations(Operations& ops) {
    ops.add("On", [this] { setEnabled(true); });
    ops.add("Off", [this] { setEnabled(false); });
    ops.addFloat("SetBaseline", [this](float y) { baseline = y; });
}

void HeightFog::onEnable() { RenderWorld::current().add(*this); }
void HeightFog::onDisable() { RenderWorld::current().remove(*this); }

void Light::reflect(Fields& f) {
    f.field("color", color);
    f.field("intensity", intensity);
}

void Light::onEnable() { RenderWorld::current().add(*this); }
void Light::onDisable() { RenderWorld::current().remove(*this); }

}  // namespace sb
