#pragma once
// Materials: how a mesh surface looks.
//
// Shared and instanced. A material loaded from an asset path is one object per world (the asset cache
// hands every renderer that names the path the same pointer), so changing it changes every renderer
// that uses it: the game swaps the level texture of the three looks by setting `mainTexture` on the
// shared level material, and every level piece follows at once. `MeshRenderer::material()` instead
// makes a private copy for one renderer on first use (its later changes affect that renderer only);
// `MeshRenderer::sharedMaterial()` is the shared one. Changes count from the next rendered frame.
//
// Passes. Opaque materials are drawn first, batched; transparent and additive ones afterwards, back
// to front, without depth writes. An opaque material whose colour alpha (or a renderer tint alpha) is
// below 1 is drawn as transparent, so a colour tween that fades a material out shows as a fade.
//
// Lighting: `unlit` shows texture x colour as is; otherwise one directional light plus a hemispheric
// ambient (sky colour above, ground colour below), per-face normals. `emission` is added after
// lighting. `fog` lets the height fog tint the surface.
//
// Material JSON: { "color": [r,g,b,a] or "#RRGGBB(AA)", "texture": "textures/city.png",
//   "tiling": [u, v], "offset": [u, v], "emission": [r,g,b], "unlit": false,
//   "blend": "opaque" | "transparent" | "additive", "fog": true, "doubleSided": false }
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace sb {

enum class BlendMode { Opaque, Transparent, Additive };

struct Material {
    Material();
    Material(const Material& o);
    Material& operator=(const Material& o);

    std::string name;
    Color color{1, 1, 1, 1};
    AssetRef<Texture> mainTexture;  // null: plain colour
    Vec2 tiling{1, 1};
    Vec2 offset{0, 0};
    Color emission{0, 0, 0, 1};  // rgb added after lighting
    bool unlit = false;
    BlendMode blend = BlendMode::Opaque;
    bool fog = true;
    bool doubleSided = false;

    // Identity for batching; a copy gets a new one.
    std::uint64_t id() const { return id_; }
    // Drawn in the transparent pass (see above).
    bool transparent() const { return blend != BlendMode::Opaque || color.a < 1.f; }

    // Named properties as shader-style names: "_Color" is `color`, "_EmissionColor" is `emission`,
    // "_MainTex" is `mainTexture`; other names are kept and returned but change nothing drawn.
    void setColor(std::string_view property, const Color& c);
    Color getColor(std::string_view property) const;  // white for an unknown name
    bool hasProperty(std::string_view property) const;
    void setTexture(std::string_view property, std::shared_ptr<Texture> texture);
    std::shared_ptr<Texture> getTexture(std::string_view property) const;

    // Throws std::invalid_argument naming `context`. Texture paths load through the asset cache.
    static std::shared_ptr<Material> fromJson(const nlohmann::json& j, const std::string& context);

private:
    std::uint64_t id_;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
};

}  // namespace sb
