/*
 * Builds materials from JSON and gives access to their properties by shader-style name. Names with
 * a built-in meaning go to the public fields, and others to two maps that are only stored and
 * returned. Each constructed material draws a fresh id, which stays with the object for life,
 * whatever is assigned to it later.
 */
#include "engine/render/material.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/assets/assets.h"
#include "engine/base/log.h"

namespace sb {
namespace {

// Ids start at 1 and count up, so one is not handed out again after its material is gone.
std::uint64_t nextMaterialId() {
    static std::uint64_t next = 1;
    return next++;
}

// Accepts hex text or an array of 3 or 4 numbers; without an alpha the colour is opaque. Array
// numbers are taken as they are, with no clamping to 0..1.
Color parseColor(const nlohmann::json& j, const std::string& where) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        // Checking length and digits first means std::stoi below sees only valid pairs, and bad
        // text gets an error that names `where`.
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
            s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            // Part i starts at character 1 + 2 * i: in "#80FF00", byte(0) reads "80" = 128 and
            // byte(1) reads "FF" = 255.
            auto byte = [&](int i) { return std::stoi(s.substr(1 + 2 * i, 2), nullptr, 16); };
            return Color::fromBytes(byte(0), byte(1), byte(2), s.size() == 9 ? byte(3) : 255);
        }
        throw std::invalid_argument(where + ": bad colour '" + s + "'");
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4))
        throw std::invalid_argument(where + ": a colour is [r, g, b, a] or \"#RRGGBB\"");
    for (auto& v : j)
        if (!v.is_number()) throw std::invalid_argument(where + ": colour parts are numbers");
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.f};
}

Vec2 parseVec2(const nlohmann::json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
        throw std::invalid_argument(where + ": expected [u, v]");
    return {j[0].get<float>(), j[1].get<float>()};
}

}  // namespace

Material::Material() : id_(nextMaterialId()) {}
// Everything is copied but the id. Textures are shared with the source through their pointers, not
// duplicated.
Material::Material(const Material& o)
    : name(o.name), color(o.color), mainTexture(o.mainTexture), tiling(o.tiling), offset(o.offset),
      emission(o.emission), unlit(o.unlit), blend(o.blend), fog(o.fog), doubleSided(o.doubleSided),
      id_(nextMaterialId()), colors_(o.colors_), textures_(o.textures_) {}
// Takes over the other material's look but keeps its own id, so an id always means the same
// object. A field added to Material must be listed both here and in the copy constructor.
Material& Material::operator=(const Material& o) {
    if (this == &o) return *this;
    auto id = id_;
    name = o.name;
    color = o.color;
    mainTexture = o.mainTexture;
    tiling = o.tiling;
    offset = o.offset;
    emission = o.emission;
    unlit = o.unlit;
    blend = o.blend;
    fog = o.fog;
    doubleSided = o.doubleSided;
    colors_ = o.colors_;
    textures_ = o.textures_;
    id_ = id;
    return *this;
}

// Built-in names write the public fields, so a value set by name and one set directly can never
// differ.
void Material::setColor(std::string_view property, const Color& c) {
    if (property == "_Color") color = c;
    else if (property == "_EmissionColor") emission = c;
    else colors_[std::string(property)] = c;
}

Color Material::getColor(std::string_view property) const {
    if (property == "_Color") return color;
    if (property == "_EmissionColor") return emission;
    auto it = colors_.find(property);
    return it == colors_.end() ? Color{} : it->second;
}

// "_MainTex" counts as present even while no texture is set.
bool Material::hasProperty(std::string_view property) const {
    return property == "_Color" || property == "_EmissionColor" || property == "_MainTex" ||
           colors_.count(property) || textures_.count(property);
}

void Material::setTexture(std::string_view property, std::shared_ptr<Texture> texture) {
    if (property == "_MainTex") {
        // The path is read before the pointer is moved away, and kept in step with it; a null
        // texture clears both.
        mainTexture.path = texture ? texture->path : std::string();
        mainTexture.ptr = std::move(texture);
    } else {
        textures_[std::string(property)] = std::move(texture);
    }
}

std::shared_ptr<Texture> Material::getTexture(std::string_view property) const {
    if (property == "_MainTex") return mainTexture.ptr;
    auto it = textures_.find(property);
    // An unknown name and a stored null texture both give null; hasProperty() tells them apart.
    return it == textures_.end() ? nullptr : it->second;
}

// Starts from the defaults and changes only the keys that are present. A wrong value throws and no
// material is returned, whereas an unknown key is only logged.
std::shared_ptr<Material> Material::fromJson(const nlohmann::json& j, const std::string& context) {
    if (!j.is_object()) throw std::invalid_argument(context + ": a material is a JSON object");
    auto m = std::make_shared<Material>();
    // The context serves as the name unless a "name" key replaces it.
    m->name = context;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        const auto& v = it.value();
        const std::string where = context + "." + k;
        // Rejects numbers and texts such as 1 or "true" with an error naming the key.
        auto boolean = [&] {
            if (!v.is_boolean()) throw std::invalid_argument(where + ": expected true or false");
            return v.get<bool>();
        };
        if (k == "color") m->color = parseColor(v, where);
        else if (k == "emission") m->emission = parseColor(v, where);
        else if (k == "tiling") m->tiling = parseVec2(v, where);
        else if (k == "offset") m->offset = parseVec2(v, where);
        else if (k == "unlit") m->unlit = boolean();
        else if (k == "fog") m->fog = boolean();
        else if (k == "doubleSided") m->doubleSided = boolean();
        else if (k == "name") {
            if (!v.is_string()) throw std::invalid_argument(where + ": expected a text");
            m->name = v.get<std::string>();
        } else if (k == "blend") {
            // A value that is not a text becomes an empty one, matches no mode and ends in the
            // same error as a misspelt mode.
            std::string b = v.is_string() ? v.get<std::string>() : "";
            if (b == "opaque") m->blend = BlendMode::Opaque;
            else if (b == "transparent") m->blend = BlendMode::Transparent;
            else if (b == "additive") m->blend = BlendMode::Additive;
            else throw std::invalid_argument(where + ": expected \"opaque\", \"transparent\" or \"additive\"");
        } else if (k == "texture") {
            if (!v.is_string()) throw std::invalid_argument(where + ": expected an asset path");
            // The path is stored beside the loaded pointer, the same pairing that setTexture()
            // keeps.
            m->mainTexture.path = v.get<std::string>();
            m->mainTexture.ptr = Assets::load<Texture>(m->mainTexture.path);
        } else {
            log::warning(where + ": unknown material key, ignored");
        }
    }
    return m;
}

}  // namespace sb
