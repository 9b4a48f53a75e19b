#pragma once
// Assets: JSON scenes and prefabs, and typed assets (textures, materials, clips, controllers, ...)
// addressed by paths relative to the assets folder.
//
// Scene / prefab file:
//   { "objects": [ <object>, ... ] }            (a prefab file holds exactly one root object)
//   <object> = { "name": "Runner", "id": "runner", "tag": "Player", "layer": 8, "active": true,
//                "position": [x,y,z], "rotation": [ex,ey,ez] (Euler degrees), "scale": [x,y,z],
//                "prefab": "prefabs/platform.json",   (optional: start as a copy of that prefab)
//                "components": [ { "type": "BoxCollider", "fields": { "size": [1,1,1] } }, ... ],
//                "children": [ <object>, ... ] }
//   For a "prefab" object, "components" entries whose type the copy already has set fields on that
//   component (the first of the type); other types are added.
// Field values: numbers, booleans, texts, arrays for vectors ([x,y,z]) and colours ([r,g,b,a] 0..1 or
// "#RRGGBB"/"#RRGGBBAA"), arrays for lists, objects for records.
// References: { "ref": "#id" } or { "ref": "Root/Child/Leaf" } (path from a root of the same file);
//   the slot's type picks object, transform or component; { "ref": "#id", "component": 1 } picks by index.
//   { "prefab": "prefabs/star.json" } refers to a prefab's template root (templates live in the world's
//   template scene and are never woken; the pool and the game copy them).
// Assets: a text path ("materials/roof.json", "audio/song.mp3"), or { "inline": {...} } for loaders
//   that read JSON.
// Errors throw AssetError naming the file and the object path; unknown fields are ignored (warned once
// per component type and name), unknown component types are errors.
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace sb {

class GameObject;
class Transform;
class World;

class AssetError : public std::runtime_error {
public:
    explicit AssetError(const std::string& what) : std::runtime_error(what) {}
};

class Assets {
public:
    using FileLoader = std::function<std::shared_ptr<void>(const std::filesystem::path& file, const std::string& path)>;
    using JsonLoader = std::function<std::shared_ptr<void>(const nlohmann::json& value, const std::string& context)>;

    // Registers how to load assets of type T (from a file, and optionally from inline JSON).
    template <class T>
    static void addLoader(std::function<std::shared_ptr<T>(const std::filesystem::path&, const std::string&)> file,
                          std::function<std::shared_ptr<T>(const nlohmann::json&, const std::string&)> json = {}) {
        FileLoader f = [file](const std::filesystem::path& p, const std::string& s) -> std::shared_ptr<void> {
            return file(p, s);
        };
        JsonLoader j;
        if (json)
            j = [json](const nlohmann::json& v, const std::string& c) -> std::shared_ptr<void> { return json(v, c); };
        addLoaderErased(std::type_index(typeid(T)), std::move(f), std::move(j));
    }
    static void addLoaderErased(std::type_index type, FileLoader file, JsonLoader json);
    static bool hasLoader(std::type_index type);

    // Cached per world and path. Throws AssetError.
    template <class T>
    static std::shared_ptr<T> load(const std::string& path) {
        return std::static_pointer_cast<T>(loadErased(std::type_index(typeid(T)), path));
    }
    static std::shared_ptr<void> loadErased(std::type_index type, const std::string& path);
    static std::shared_ptr<void> loadInlineErased(std::type_index type, const nlohmann::json& value,
                                                  const std::string& context);

    // The template root of a prefab file (loaded once per world into the template scene).
    static GameObject& prefab(const std::string& path);
    // Builds the objects of a scene file into the scene being built (or the active scene).
    static void buildScene(const std::string& path);
    static void buildScene(const nlohmann::json& doc, const std::string& context);
    // Registers scene `index` of the world as the JSON file at `path`.
    static void registerScene(World& world, int index, const std::string& name, const std::string& path);

    static nlohmann::json readJson(const std::string& path);  // relative to the assets folder
    // Forgets the loaded assets nothing else holds (they load again on next use); how many went.
    static std::size_t dropUnused();
    static std::filesystem::path resolve(const std::string& path);
};

}  // namespace sb
