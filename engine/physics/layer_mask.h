#pragma once
// Layers and layer masks. An object's layer is 0..31; a mask holds one bit per layer (`1 << layer`).
// Layer names come from a small process-wide table the app fills at start-up; the built-in names are
// 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water", 5 "UI".
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace sb {

struct LayerMask {
    static constexpr int kLayerCount = 32;
    static constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
    static constexpr int kIgnoreRaycastLayer = 2;
    // What raycasts use when no mask is given: everything but "Ignore Raycast".
    static constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);

    // Scene files and components hold masks as int fields (all 32 bits; layer 31 makes it negative).
    int value = 0;

    constexpr LayerMask() = default;
    constexpr LayerMask(int v) : value(v) {}
    constexpr operator std::uint32_t() const { return static_cast<std::uint32_t>(value); }
    constexpr bool contains(int layer) const { return bitOf(layer) & static_cast<std::uint32_t>(value); }

    // The bit of a layer; 0 for layers outside 0..31, so such objects match no mask.
    static constexpr std::uint32_t bitOf(int layer) {
        return layer >= 0 && layer < kLayerCount ? (1u << layer) : 0u;
    }

    // -1 for a name no layer has.
    static int nameToLayer(std::string_view name);
    // Empty for an unnamed layer or one outside 0..31.
    static std::string layerToName(int layer);
    // Names a layer (an empty name clears it). Returns false for a layer outside 0..31.
    static bool setLayerName(int layer, std::string name);
    // Mask of the named layers; unknown names are skipped with a warning on the log.
    static LayerMask getMask(std::initializer_list<std::string_view> names);
    // Back to the built-in names only.
    static void resetLayerNames();
};

}  // namespace sb
