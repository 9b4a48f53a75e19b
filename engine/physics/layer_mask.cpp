/*
 * Keeps the process-wide table that maps layer numbers to names and builds masks from names.
 * Lookups scan the table, and getMask() goes through nameToLayer(), so renaming a layer affects
 * later lookups but not masks already built.
 */
#include "engine/physics/layer_mask.h"

#include <array>

#include "engine/base/log.h"

namespace sb {

namespace {
std::array<std::string, LayerMask::kLayerCount> builtInNames() {
    std::array<std::string, LayerMask::kLayerCount> n;
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
    return n;
}
std::array<std::string, LayerMask::kLayerCount>& names() {
    // Built on first call, so it is ready even for another file's static initialiser.
    static std::array<std::string, LayerMask::kLayerCount> table = builtInNames();
    return table;
}
}  // namespace

int LayerMask::nameToLayer(std::string_view name) {
    // Unnamed slots hold empty strings, so an empty name would otherwise match one, such as layer
    // 3.
    if (name.empty()) return -1;
    auto& n = names();
    // With duplicate names the lowest layer wins.
    for (int i = 0; i < kLayerCount; ++i)
        if (n[i] == name) return i;
    return -1;
}

std::string LayerMask::layerToName(int layer) {
    if (layer < 0 || layer >= kLayerCount) return {};
    return names()[layer];
}

bool LayerMask::setLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= kLayerCount) {
        log::warning("Layer " + std::to_string(layer) + " is outside 0..31; name '" + name + "' ignored");
        return false;
    }
    names()[layer] = std::move(name);
    return true;
}

LayerMask LayerMask::getMask(std::initializer_list<std::string_view> list) {
    std::uint32_t bits = 0;
    for (auto name : list) {
        const int layer = nameToLayer(name);
        if (layer < 0) {
            log::warning("No layer named '" + std::string(name) + "'");
            continue;
        }
        // "Default" and "Water" give 1 | 16 = 17.
        bits |= 1u << layer;
    }
    return LayerMask(static_cast<int>(bits));
}

void LayerMask::resetLayerNames() { names() = builtInNames(); }

}  // namespace sb
