/*
 * Turns character catalog JSON into DataCharacter records and connects that conversion to the
 * asset service. The loader reads a file's text, parses it and passes the document to fromJson,
 * which checks and converts one record at a time. A bad value throws, and the message gains
 * context on its way out: the helper or check names the field, fromJson adds the record's
 * position, and the loader adds the asset path. One bad record therefore refuses the whole
 * catalog; no partial catalog is returned.
 */
#include "game/economy/data_character.h"

#include "engine/base/asset_files.h"
#include "engine/base/data_folders.h"

#include <stdexcept>

namespace {

// Each pair of hex digits becomes a channel from 0 to 1, with alpha fixed at 1. "#FF8000" gives
// 255/255 = 1 for red, 128/255 = about 0.5 for green and 0 for blue.
sb::Color hex(const nlohmann::json& j, const char* field) {
    const std::string s = j.get<std::string>();
    auto nibble = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::runtime_error(std::string(field) + ": not a #RRGGBB colour: '" + s + "'");
    };
    // Must precede the byte calls: they index up to s[6], which exists only once the length is
    // known to be 7.
    if (s.size() != 7 || s[0] != '#') throw std::runtime_error(std::string(field) + ": not a #RRGGBB colour: '" + s + "'");
    auto byte = [&](int i) { return static_cast<float>(nibble(s[i]) * 16 + nibble(s[i + 1])) / 255.f; };
    return sb::Color{byte(1), byte(3), byte(5), 1};
}

float scale(const nlohmann::json& look, const char* field) {
    const float v = look.value(field, 1.f);
    // Written as a negated range so that NaN, for which both comparisons are false, is rejected
    // too. A missing field has already become 1 and passes.
    if (!(v >= 0.5f && v <= 1.6f)) throw std::runtime_error(std::string(field) + " must lie in [0.5, 1.6]");
    return v;
}

template <class T>
sb::AssetRef<T> asset(const nlohmann::json& j, const char* field) {
    // An absent, non-string or empty field leaves the reference empty instead of failing, since
    // these assets are optional.
    sb::AssetRef<T> ref;
    if (j.contains(field) && j[field].is_string() && !j[field].get<std::string>().empty()) {
        ref.path = j[field].get<std::string>();
        ref.ptr = sb::Assets::load<T>(ref.path);
    }
    return ref;
}

}  // namespace

DataCharacter DataCharacter::fromJson(const nlohmann::json& doc) {
    if (!doc.is_object() || !doc.contains("characters") || !doc["characters"].is_array())
        throw std::runtime_error("character catalog: expected {\"characters\": [...]}");
    DataCharacter out;
    std::size_t index = 0;
    for (const auto& j : doc["characters"]) {
        try {
            Character c;
            // Fields read with at() are required and throw when missing; those read with value()
            // fall back to the default given.
            c.Id_Character = j.at("Id_Character").get<std::int32_t>();
            c.Name_Character = j.at("Name_Character").get<std::string>();
            c.Description = j.value("Description", "");
            c.Target_Song = j.at("Target_Song").get<std::int32_t>();
            c.typeUnlock = j.value("typeUnlock", "");
            c.unlock = j.value("unlock", false);
            c.mesh_skin = asset<sb::Mesh>(j, "mesh_skin");
            c.material = asset<sb::Material>(j, "material");
            if (j.contains("look")) {
                const auto& l = j["look"];
                CharacterLook& k = c.look;
                if (l.contains("shirt")) k.shirt = hex(l["shirt"], "shirt");
                if (l.contains("trousers")) k.trousers = hex(l["trousers"], "trousers");
                if (l.contains("skin")) k.skin = hex(l["skin"], "skin");
                if (l.contains("hair")) k.hair = hex(l["hair"], "hair");
                // Shoes without a colour of their own copy the trousers, so this must come after
                // the trousers are read.
                k.shoes = l.contains("shoes") ? hex(l["shoes"], "shoes") : k.trousers;
                k.height = scale(l, "height");
                k.width = scale(l, "width");
                k.head = scale(l, "head");
                k.limbs = scale(l, "limbs");
                k.hairStyle = l.value("hairStyle", "short");
                if (k.hairStyle != "short" && k.hairStyle != "none")
                    throw std::runtime_error("hairStyle must be \"short\" or \"none\"");
                k.headwear = l.value("headwear", "");
            }
            if (c.Target_Song < 0) throw std::runtime_error("Target_Song must not be negative");
            out.characters.push_back(std::move(c));
        } catch (const std::exception& e) {
            throw std::runtime_error("character catalog: record " + std::to_string(index) + ": " + e.what());
        }
        // Positions count from 0, so an error in the third entry reads "record 2".
        ++index;
    }
    return out;
}

void registerDataCharacterLoader() {
    if (!sb::Assets::hasLoader(std::type_index(typeid(DataCharacter))))
        sb::Assets::addLoader<DataCharacter>([](const std::filesystem::path& file, const std::string& path) {
            // Through the asset service, as every shipped file (inside an APK there is no folder).
            auto text = sb::readFileText(file);
            if (!text)
                throw sb::AssetError(path + ": cannot be read from the data folder " + sb::assetsDir().string() + " (" +
                                     sb::assetsDirOrigin() + ")");
            try {
                return std::make_shared<DataCharacter>(DataCharacter::fromJson(nlohmann::json::parse(*text)));
            } catch (const std::exception& e) {
                // Syntax errors and record errors both leave as AssetError, for example the path
                // followed by ": character catalog: record 2: Target_Song must not be negative".
                throw sb::AssetError(path + ": " + e.what());
            }
        });
}
