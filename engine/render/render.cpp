/*
 * Registers the render components and teaches the asset system to load textures, sprites,
 * materials and meshes. Sprites, materials and meshes have two loaders, one for a file and one for
 * inline JSON, and both end in the same parsing function. The helpers above the registration turn
 * read, parse and format errors into AssetError, with the asset path or context in the messages
 * built here.
 */
#include "engine/render/render.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/assets/assets.h"
#include "engine/base/data_folders.h"
#include "engine/core/registry.h"

namespace sb {
namespace {

// `file` is opened, while `path` serves the messages alone. An unreadable file and malformed JSON
// both surface as AssetError.
nlohmann::json readJsonFile(const std::filesystem::path& file, const std::string& path) {
    auto text = readFileText(file);
    if (!text) throw AssetError(path + ": cannot be read (" + text.error().message + ")");
    try {
        return nlohmann::json::parse(*text);
    } catch (const nlohmann::json::exception& e) {
        throw AssetError(path + ": " + e.what());
    }
}

// Just these two spellings count; a sprite path with any other extension is loaded as an image.
bool isJson(const std::string& path) {
    auto ext = std::filesystem::path(path).extension().string();
    return ext == ".json" || ext == ".JSON";
}

// Runs `f` and turns std::invalid_argument into AssetError with the same text; exceptions of other
// types pass through.
template <class F>
auto rethrow(F&& f) {
    try {
        return f();
    } catch (const std::invalid_argument& e) {
        throw AssetError(e.what());
    }
}

// `context` becomes the sprite's path and the prefix of its error messages. The texture is fetched
// through `Assets`, so the Texture loader must be registered by the time a sprite loads.
std::shared_ptr<Sprite> spriteFromJson(const nlohmann::json& j, const std::string& context) {
    if (!j.is_object()) throw AssetError(context + ": a sprite is a JSON object");
    auto s = std::make_shared<Sprite>();
    s->path = context;
    if (!j.contains("texture") || !j["texture"].is_string()) throw AssetError(context + ": 'texture' (an image path) is missing");
    s->texture = Assets::load<Texture>(j["texture"].get<std::string>());
    auto vec4 = [&](const char* key, Vec4& out) {
        // A missing key leaves the sprite's default, but a malformed one throws: a "border" of [1,
        // 2, 3] fails the size test.
        if (!j.contains(key)) return;
        const auto& a = j[key];
        if (!a.is_array() || a.size() != 4) throw AssetError(context + "." + key + ": expected 4 numbers");
        for (int i = 0; i < 4; ++i) {
            if (!a[i].is_number()) throw AssetError(context + "." + key + ": expected 4 numbers");
            out[i] = a[i].get<float>();
        }
    };
    vec4("uv", s->uv);
    vec4("border", s->border);
    if (j.contains("pixelsPerUnit")) {
        // The type is tested first, because `get` on a non-number would throw the JSON library's
        // own exception instead of AssetError.
        if (!j["pixelsPerUnit"].is_number() || j["pixelsPerUnit"].get<float>() <= 0)
            throw AssetError(context + ".pixelsPerUnit: expected a number above 0");
        s->pixelsPerUnit = j["pixelsPerUnit"].get<float>();
    }
    return s;
}

}  // namespace

void registerRenderComponents() {
    ComponentRegistry::add<Camera>();
    ComponentRegistry::add<MeshRenderer>();
    ComponentRegistry::add<SpriteRenderer>();
    ComponentRegistry::add<ParticleSystem>();
    ComponentRegistry::add<StarBurst>();
    ComponentRegistry::add<HeightFog>();
    ComponentRegistry::add<Light>();

    Assets::addLoader<Texture>([](const std::filesystem::path& file, const std::string& path) {
        auto t = Texture::load(file.string());
        t->path = path;
        return t;
    });
    Assets::addLoader<Sprite>(
        [](const std::filesystem::path& file, const std::string& path) {
            // For an image the same path names both the texture and the sprite made from it.
            if (isJson(path)) return spriteFromJson(readJsonFile(file, path), path);
            auto s = Sprite::of(Assets::load<Texture>(path));
            s->path = path;
            return s;
        },
        [](const nlohmann::json& j, const std::string& context) { return spriteFromJson(j, context); });
    Assets::addLoader<Material>(
        [](const std::filesystem::path& file, const std::string& path) {
            // Stays outside `rethrow`, as `readJsonFile` already reports its failures as
            // AssetError.
            auto j = readJsonFile(file, path);
            return rethrow([&] { return Material::fromJson(j, path); });
        },
        [](const nlohmann::json& j, const std::string& context) { return rethrow([&] { return Material::fromJson(j, context); }); });
    Assets::addLoader<Mesh>(
        [](const std::filesystem::path& file, const std::string& path) {
            auto j = readJsonFile(file, path);
            return rethrow([&] { return Mesh::fromJson(j, path); });
        },
        [](const nlohmann::json& j, const std::string& context) { return rethrow([&] { return Mesh::fromJson(j, context); }); });
}

}  // namespace sb
