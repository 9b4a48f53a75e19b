/*
 * Turns JSON files into live game objects and typed assets. A scene or prefab is built in two
 * passes: createNode makes the object tree and queues each component's field block in a
 * BuildContext, then applyFields reads the blocks, so a reference may point at an object that
 * comes later in the file. JsonFields does that reading, and a reference or asset field can lead
 * back into Assets::prefab or loadErased, so loads nest. The loader table is shared by the whole
 * process, while loaded assets and prefab templates are cached per World.
 */
#include "engine/assets/assets.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace sb {
namespace {

struct Loader {
    Assets::FileLoader file;
    Assets::JsonLoader json;
};
// A function-local static is created on first use, so loaders may be registered during static
// initialisation of other source files, whatever the order.
std::unordered_map<std::type_index, Loader>& loaders() {
    static std::unordered_map<std::type_index, Loader> l;
    return l;
}

struct AssetCache {
    explicit AssetCache(World&) {}
    // Keyed by type as well as path, so one file can be cached separately for two asset types.
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> assets;
    std::map<std::string, Ref<GameObject>> prefabs;
    std::set<std::string> loadingPrefabs;  // cycle guard
};

AssetCache& cache() { return World::current().ext<AssetCache>(); }

// ---- building ----
struct BuildContext {
    // State of one scene or prefab build. Every build has its own, so a "#id" or root name
    // resolves only within the file being built; ids inside a nested prefab are not visible to the
    // file that uses it.
    std::string file;
    std::map<std::string, GameObject*> ids;
    std::vector<GameObject*> roots;
    struct Pending {
        Component* component;
        // Points into the parsed document, which must outlive applyFields.
        const nlohmann::json* fields;
        std::string where;
    };
    std::vector<Pending> pending;
    // Scene roots switched off during the build and to be switched on at its end, in creation
    // order.
    std::vector<GameObject*> heldInactive;
};

// Walks up the parents and prepends each name, so Tip under Tail under Cat gives "Cat/Tail/Tip".
std::string objectPath(const GameObject& go) {
    std::string p = go.name;
    for (const Transform* t = go.transform().parent(); t; t = t->parent()) p = t->gameObject().name + "/" + p;
    return p;
}

Vec3 readVec3(const nlohmann::json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 3) throw AssetError(where + ": expected [x, y, z]");
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

// Takes "#rrggbb", "#rrggbbaa" or a list of three or four floats; alpha defaults to opaque.
Color readColor(const nlohmann::json& j, const std::string& where) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s.size() == 7 || s.size() == 9) {
            if (s[0] == '#') {
                // Channel i starts at character 1 + 2 * i: in "#ff8000" the pairs are "ff", "80"
                // and "00", giving 255, 128, 0 and alpha 255. When stoi throws on a pair that is
                // not hex, the empty catch lets control fall through to the error below, which
                // quotes the whole text.
                auto byte = [&](int i) { return std::stoi(s.substr(1 + 2 * i, 2), nullptr, 16); };
                try {
                    return Color::fromBytes(byte(0), byte(1), byte(2), s.size() == 9 ? byte(3) : 255);
                } catch (const std::exception&) {
                }
            }
        }
        throw AssetError(where + ": bad colour '" + s + "'");
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) throw AssetError(where + ": expected [r, g, b, a]");
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.f};
}

// Feeds one JSON object to a reflect function. A field missing from the JSON leaves the target as
// it was, so the component's own defaults, or the values copied from a prefab, survive.
class JsonFields final : public Fields {
public:
    JsonFields(const nlohmann::json& obj, BuildContext* ctx, std::string where, std::string type)
        : obj_(obj), ctx_(ctx), where_(std::move(where)), type_(std::move(type)) {}

    // Call after reflect: it reports the keys that no get() asked for, which is how a misspelt
    // field shows up.
    void finish() {
        for (auto it = obj_.begin(); it != obj_.end(); ++it)
            if (!seen_.count(it.key())) {
                // Lives as long as the process, so a given type and key is reported once, with the
                // location where it was first met.
                static std::set<std::string> warned;
                if (warned.insert(type_ + "." + it.key()).second)
                    log::warning("Unknown field '" + it.key() + "' of " + type_ + " in " + where_);
            }
    }

    template <class T>
    void scalar(std::string_view name, T& v) {
        if (auto* j = get(name)) {
            try {
                // The assignment happens only after the conversion succeeds, so a failed read
                // leaves v unchanged.
                v = j->get<T>();
            } catch (const std::exception& e) {
                throw AssetError(at(name) + ": " + e.what());
            }
        }
    }
    void value(std::string_view n, bool& v) override { scalar(n, v); }
    void value(std::string_view n, int& v) override { scalar(n, v); }
    void value(std::string_view n, float& v) override { scalar(n, v); }
    void value(std::string_view n, double& v) override { scalar(n, v); }
    void value(std::string_view n, std::string& v) override { scalar(n, v); }
    void value(std::string_view n, Vec2& v) override {
        if (auto* j = get(n)) {
            if (!j->is_array() || j->size() != 2) throw AssetError(at(n) + ": expected [x, y]");
            v = {(*j)[0].get<float>(), (*j)[1].get<float>()};
        }
    }
    void value(std::string_view n, Vec3& v) override {
        if (auto* j = get(n)) v = readVec3(*j, at(n));
    }
    void value(std::string_view n, Vec4& v) override {
        if (auto* j = get(n)) {
            if (!j->is_array() || j->size() != 4) throw AssetError(at(n) + ": expected [x, y, z, w]");
            v = {(*j)[0].get<float>(), (*j)[1].get<float>(), (*j)[2].get<float>(), (*j)[3].get<float>()};
        }
    }
    void value(std::string_view n, Color& v) override {
        if (auto* j = get(n)) v = readColor(*j, at(n));
    }
    void value(std::string_view n, std::vector<int>& v) override { scalar(n, v); }
    void value(std::string_view n, std::vector<float>& v) override { scalar(n, v); }
    void value(std::string_view n, std::vector<std::string>& v) override { scalar(n, v); }
    void value(std::string_view n, std::vector<Vec3>& v) override {
        if (auto* j = get(n)) {
            if (!j->is_array()) throw AssetError(at(n) + ": expected a list");
            // A list in the JSON replaces the default list instead of adding to it.
            v.clear();
            for (auto& e : *j) v.push_back(readVec3(e, at(n)));
        }
    }
    void reference(std::string_view n, RefAccess& r) override {
        if (auto* j = get(n)) resolveRef(*j, r, at(n));
    }
    void references(std::string_view n, RefListAccess& l) override {
        if (auto* j = get(n)) {
            if (!j->is_array()) throw AssetError(at(n) + ": expected a list of references");
            // The list takes the JSON's length first, then each slot is filled in place; an empty
            // JSON list therefore empties it.
            l.resize(j->size());
            for (std::size_t i = 0; i < j->size(); ++i) {
                auto a = l.at(i);
                resolveRef((*j)[i], *a, at(n) + "[" + std::to_string(i) + "]");
            }
        }
    }
    void asset(std::string_view n, AssetAccess& a) override {
        if (auto* j = get(n)) loadAsset(*j, a, at(n));
    }
    void assets(std::string_view n, AssetListAccess& l) override {
        if (auto* j = get(n)) {
            if (!j->is_array()) throw AssetError(at(n) + ": expected a list of assets");
            l.resize(j->size());
            for (std::size_t i = 0; i < j->size(); ++i) {
                auto a = l.at(i);
                loadAsset((*j)[i], *a, at(n) + "[" + std::to_string(i) + "]");
            }
        }
    }
    void record(std::string_view n, const std::function<void(Fields&)>& reflect) override {
        if (auto* j = get(n)) {
            if (!j->is_object()) throw AssetError(at(n) + ": expected an object");
            // The nested reader shares the context and component type but extends the location, so
            // an error inside reads like "a.json:Cat.Mover.path.speed".
            JsonFields sub(*j, ctx_, at(n), type_);
            reflect(sub);
        }
    }
    void records(std::string_view n, RecordListAccess& l) override {
        if (auto* j = get(n)) {
            if (!j->is_array()) throw AssetError(at(n) + ": expected a list of objects");
            l.resize(j->size());
            for (std::size_t i = 0; i < j->size(); ++i) {
                JsonFields sub((*j)[i], ctx_, at(n) + "[" + std::to_string(i) + "]", type_);
                l.reflectAt(i, sub);
            }
        }
    }

private:
    // Marks the key as seen for finish(). A value that is not an object counts as having no
    // fields. The returned pointer is into the document.
    const nlohmann::json* get(std::string_view name) {
        if (!obj_.is_object()) return nullptr;
        auto it = obj_.find(std::string(name));
        if (it == obj_.end()) return nullptr;
        seen_.insert(std::string(name));
        return &*it;
    }
    std::string at(std::string_view name) const { return where_ + "." + std::string(name); }

    // Null clears the reference. Otherwise the target is a prefab's template, an object by "#id",
    // or an object by path from a root; failing to find one is an error, not an empty reference.
    void resolveRef(const nlohmann::json& j, RefAccess& r, const std::string& where) {
        if (j.is_null()) {
            r.clear();
            return;
        }
        if (!j.is_object()) throw AssetError(where + ": expected {\"ref\": ...} or {\"prefab\": ...}");
        GameObject* target = nullptr;
        if (j.contains("prefab")) {
            // Refers to the cached template itself, not a new instance, and loads the prefab if
            // this is its first use.
            target = &Assets::prefab(j["prefab"].get<std::string>());
        } else if (j.contains("ref")) {
            const std::string key = j["ref"].get<std::string>();
            if (!ctx_) throw AssetError(where + ": references need a scene");
            if (!key.empty() && key[0] == '#') {
                auto it = ctx_->ids.find(key.substr(1));
                if (it != ctx_->ids.end()) target = it->second;
            } else {
                // "Cat/Tail/Tip" splits into root "Cat" and "Tail/Tip" to find below it; with no
                // slash, substr takes the whole key and the root itself is the target.
                const auto slash = key.find('/');
                const std::string rootName = key.substr(0, slash);
                for (GameObject* root : ctx_->roots)
                    if (root->name == rootName) {
                        if (slash == std::string::npos) target = root;
                        else if (Transform* t = root->transform().find(key.substr(slash + 1))) target = &t->gameObject();
                        // Several roots may share a name, so the search goes on until one of them
                        // contains the path.
                        if (target) break;
                    }
            }
            if (!target) throw AssetError(where + ": no object '" + key + "' in " + ctx_->file);
        } else {
            throw AssetError(where + ": expected {\"ref\": ...} or {\"prefab\": ...}");
        }
        const int index = j.value("component", -1);
        if (!r.assign(target, index))
            throw AssetError(where + ": object '" + objectPath(*target) + "' has no matching component");
    }

    void loadAsset(const nlohmann::json& j, AssetAccess& a, const std::string& where) {
        // Unlike a null reference, a null asset leaves the current value alone.
        if (j.is_null()) return;
        try {
            if (j.is_string()) {
                const std::string path = j.get<std::string>();
                a.set(Assets::loadErased(std::type_index(a.type()), path), path);
            } else if (j.is_object() && j.contains("inline")) {
                // Inline assets bypass the cache, so each use builds its own object, and they
                // carry an empty path.
                a.set(Assets::loadInlineErased(std::type_index(a.type()), j["inline"], where), "");
            } else {
                throw AssetError("expected an asset path or {\"inline\": ...}");
            }
        } catch (const AssetError& e) {
            // Puts the field's location in front of the loader's message, so the error names both
            // the field and the asset.
            throw AssetError(where + ": " + e.what());
        }
    }

    const nlohmann::json& obj_;
    BuildContext* ctx_;
    std::string where_;
    std::string type_;
    std::set<std::string> seen_;
};

// Builds one node and, recursively, its children. rootScene is used only when parent is null; a
// child is created under its parent. Component fields are queued, not read, so the caller must run
// applyFields afterwards.
GameObject& createNode(const nlohmann::json& node, Transform* parent, Scene* rootScene, BuildContext& ctx) {
    if (!node.is_object()) throw AssetError(ctx.file + ": an object entry must be a JSON object");
    World& w = World::current();
    GameObject* go = nullptr;
    const bool fromPrefab = node.contains("prefab");
    if (fromPrefab) {
        GameObject& tmpl = Assets::prefab(node["prefab"].get<std::string>());
        if (parent) {
            go = &w.instantiate(tmpl, parent);
        } else {
            go = &w.instantiateInScene(tmpl, *rootScene);
        }
    } else if (parent) {
        go = &w.create(node.value("name", "GameObject"), parent);
    } else {
        go = &w.createIn(*rootScene, node.value("name", "GameObject"));
        // Into a live scene: hold the root inactive so nothing wakes before its fields are set.
        if (rootScene->awake()) {
            go->setActive(false);
            ctx.heldInactive.push_back(go);
        }
    }
    // Listed before anything below can throw, so that prefab() can destroy a half-built root.
    if (!parent) ctx.roots.push_back(go);
    if (node.contains("name")) go->name = node["name"].get<std::string>();
    // Computed after the name override, so errors show the name given in the file.
    const std::string where = ctx.file + ":" + objectPath(*go);
    if (node.contains("id")) {
        const std::string id = node["id"].get<std::string>();
        if (!ctx.ids.emplace(id, go).second) throw AssetError(where + ": duplicate id '" + id + "'");
    }
    if (node.contains("tag")) go->tag = node["tag"].get<std::string>();
    if (node.contains("layer")) go->layer = node["layer"].get<int>();
    Transform& t = go->transform();
    if (node.contains("position")) t.setLocalPosition(readVec3(node["position"], where + ".position"));
    if (node.contains("rotation")) t.setLocalEulerAngles(readVec3(node["rotation"], where + ".rotation"));
    if (node.contains("scale")) t.setLocalScale(readVec3(node["scale"], where + ".scale"));

    if (node.contains("components")) {
        for (auto& c : node["components"]) {
            const std::string type = c.value("type", "");
            // On a prefab instance, an entry adjusts the existing component of that type and adds
            // one only if there is none. On a plain object each entry adds a component, so a type
            // can appear twice.
            Component* comp = fromPrefab ? go->getComponentByTypeName(type) : nullptr;
            if (!comp) {
                auto made = ComponentRegistry::make(type);
                if (!made) throw AssetError(where + ": unknown component type '" + type + "'");
                comp = &go->addComponent(std::move(made));
            }
            if (c.contains("enabled")) comp->setEnabled(c["enabled"].get<bool>());
            if (c.contains("fields")) ctx.pending.push_back({comp, &c["fields"], where + "." + type});
        }
    }
    if (node.contains("children"))
        for (auto& ch : node["children"]) createNode(ch, &t, rootScene, ctx);
    if (node.contains("active")) {
        const bool active = node["active"].get<bool>();
        // A held root with "active": true stays in the list and is switched on after its fields
        // are read; with false it leaves the list and so remains off.
        auto held = std::find(ctx.heldInactive.begin(), ctx.heldInactive.end(), go);
        if (held == ctx.heldInactive.end()) go->setActive(active);
        else if (!active) ctx.heldInactive.erase(held);  // stays inactive; else woken after its fields
    }
    return *go;
}

// Needs every object of the build to exist already. Blocks are read in creation order, a parent's
// before its children's. A prefab loaded from here fills its own context, so ctx.pending does not
// grow during the loop.
void applyFields(BuildContext& ctx) {
    for (auto& p : ctx.pending) {
        JsonFields f(*p.fields, &ctx, p.where, p.component->typeName());
        p.component->reflect(f);
        f.finish();
    }
}

}  // namespace

// Registering a type again replaces its earlier loaders.
void Assets::addLoaderErased(std::type_index type, FileLoader file, JsonLoader json) {
    loaders()[type] = {std::move(file), std::move(json)};
}

bool Assets::hasLoader(std::type_index type) { return loaders().count(type) != 0; }

std::filesystem::path Assets::resolve(const std::string& path) {
    auto p = joinInside(assetsDir(), path);
    if (!p) throw AssetError("asset path '" + path + "' is not inside the assets folder");
    return *p;
}

// Read and parse failures both come out as AssetError.
nlohmann::json Assets::readJson(const std::string& path) {
    auto text = readFileText(resolve(path));
    if (!text) throw AssetError(text.error().text());
    try {
        return nlohmann::json::parse(*text);
    } catch (const nlohmann::json::exception& e) {
        throw AssetError(path + ": " + e.what());
    }
}

// A use count of one means that only the cache still holds the asset. If an asset holds another
// one, the inner may need a second call, since it can be visited before its owner is erased.
std::size_t Assets::dropUnused() {
    auto& c = cache();
    return std::erase_if(c.assets, [](const auto& entry) { return entry.second.use_count() == 1; });
}

// The path text is the key as written, so two spellings of one file are loaded twice. Only
// successes are cached; a failed load is tried again on the next request.
std::shared_ptr<void> Assets::loadErased(std::type_index type, const std::string& path) {
    auto& c = cache();
    auto key = std::make_pair(type, path);
    if (auto it = c.assets.find(key); it != c.assets.end()) return it->second;
    auto l = loaders().find(type);
    if (l == loaders().end() || !l->second.file) throw AssetError("no loader for the asset '" + path + "'");
    std::shared_ptr<void> a;
    try {
        a = l->second.file(resolve(path), path);
    } catch (const AssetError&) {
        // AssetErrors pass through unchanged; other exceptions get the path added and become
        // AssetError, the one type loadAsset catches.
        throw;
    } catch (const std::exception& e) {
        throw AssetError(path + ": " + e.what());
    }
    if (!a) throw AssetError(path + ": could not be loaded");
    c.assets[key] = a;
    return a;
}

std::shared_ptr<void> Assets::loadInlineErased(std::type_index type, const nlohmann::json& value,
                                               const std::string& context) {
    auto l = loaders().find(type);
    if (l == loaders().end() || !l->second.json) throw AssetError(context + ": this asset kind cannot be inline");
    try {
        return l->second.json(value, context);
    } catch (const AssetError&) {
        throw;
    } catch (const std::exception& e) {
        throw AssetError(context + ": " + e.what());
    }
}

// Returns the shared template, built in the World's template scene on first use; createNode
// instantiates copies from it. A cached entry whose reference tests false is built again.
GameObject& Assets::prefab(const std::string& path) {
    auto& c = cache();
    if (auto it = c.prefabs.find(path); it != c.prefabs.end() && it->second) return *it->second;
    // If a.json uses b.json and b.json uses a.json, the second request for a.json finds its path
    // still in the set and throws. This comes before the guard exists, so the inner failure does
    // not remove the outer call's entry.
    if (!c.loadingPrefabs.insert(path).second) throw AssetError(path + ": prefab includes itself");
    struct Guard {
        AssetCache& c;
        std::string p;
        ~Guard() { c.loadingPrefabs.erase(p); }
    } guard{c, path};
    nlohmann::json doc = readJson(path);
    const nlohmann::json* root = &doc;
    // Accepts a bare object node, or the scene layout with exactly one entry.
    if (doc.contains("objects")) {
        if (!doc["objects"].is_array() || doc["objects"].size() != 1)
            throw AssetError(path + ": a prefab holds exactly one root object");
        root = &doc["objects"][0];
    }
    BuildContext ctx;
    ctx.file = path;
    World& w = World::current();
    GameObject* go = nullptr;
    try {
        go = &createNode(*root, nullptr, &w.templateScene(), ctx);
        applyFields(ctx);
    } catch (...) {
        // Without this, a failed load would leave its partial objects in the template scene. The
        // cache entry is written only after success.
        for (GameObject* r : ctx.roots) w.destroyImmediate(*r);
        throw;
    }
    c.prefabs[path] = go;
    return *go;
}

void Assets::buildScene(const nlohmann::json& doc, const std::string& context) {
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
        throw AssetError(context + ": a scene needs an \"objects\" list");
    BuildContext ctx;
    ctx.file = context;
    World& w = World::current();
    Scene& target = w.targetScene();
    // All roots are created before any fields are read, and held roots are switched on last, so
    // what wakes there finds the fields of the whole scene already set.
    for (auto& node : doc["objects"]) createNode(node, nullptr, &target, ctx);
    applyFields(ctx);
    for (GameObject* go : ctx.heldInactive) go->setActive(true);
}

// The temporary document lives until the inner call returns, which keeps the queued field pointers
// valid.
void Assets::buildScene(const std::string& path) { buildScene(readJson(path), path); }

void Assets::registerScene(World& world, int index, const std::string& name, const std::string& path) {
    // The path is captured by value because the callback outlives this call. The file is read each
    // time the callback runs, so a missing or malformed scene fails then and not at registration.
    world.registerScene(index, name, [path](Scene&) {
        buildScene(path);
        return true;
    });
}

}  // namespace sb
