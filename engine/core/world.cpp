/*
 * Keeps the objects, components and scenes of a running game and moves them on one frame at a
 * time. New objects join a scene's roots or a parent's children, which own them, while flat lists
 * of raw pointers serve searches and per-frame calls. Activity changes end in syncComponent, which
 * decides on awake, onEnable and onDisable. Destruction only marks and queues; flushDestroyed runs
 * the last hooks at the end of step, drops dead entries from the flat lists and then frees the
 * memory. That order matters, because the lists are filtered by asking each object whether it is
 * alive.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "engine/base/log.h"
#include "engine/time/clock.h"

namespace sb {

namespace {
// Does not own the world. WorldScope, step and the teardown code swap it and put the former value
// back, so hooks that ask for the current world reach the one that is running them.
World* g_current = nullptr;
std::unique_ptr<World>& defaultWorld() {
    static std::unique_ptr<World> w;
    return w;
}

// Redirects references that point into a copied tree to the matching copies.
class RemapFields final : public Fields {
public:
    explicit RemapFields(const std::unordered_map<const GameObject*, GameObject*>& m) : map_(m) {}
    void value(std::string_view, bool&) override {}
    void value(std::string_view, int&) override {}
    void value(std::string_view, float&) override {}
    void value(std::string_view, double&) override {}
    void value(std::string_view, std::string&) override {}
    void value(std::string_view, Vec2&) override {}
    void value(std::string_view, Vec3&) override {}
    void value(std::string_view, Vec4&) override {}
    void value(std::string_view, Color&) override {}
    void value(std::string_view, std::vector<int>&) override {}
    void value(std::string_view, std::vector<float>&) override {}
    void value(std::string_view, std::vector<std::string>&) override {}
    void value(std::string_view, std::vector<Vec3>&) override {}
    // A target that is not in the map lies outside the copied tree and keeps its reference. For
    // example, when A with child B is copied, a reference to B becomes one to B's copy, while a
    // reference to an unrelated C still points to C.
    void reference(std::string_view, RefAccess& r) override {
        GameObject* t = r.targetObject();
        if (!t) return;
        auto it = map_.find(t);
        if (it != map_.end()) r.assign(it->second, r.targetComponentIndex());
    }
    void references(std::string_view name, RefListAccess& l) override {
        for (std::size_t i = 0; i < l.size(); ++i) {
            auto a = l.at(i);
            reference(name, *a);
        }
    }
    void asset(std::string_view, AssetAccess&) override {}
    void assets(std::string_view, AssetListAccess&) override {}
    // Records can hold references of their own, so they are walked with this same visitor; plain
    // values need no change and are ignored.
    void record(std::string_view, const std::function<void(Fields&)>& reflect) override { reflect(*this); }
    void records(std::string_view, RecordListAccess& l) override {
        for (std::size_t i = 0; i < l.size(); ++i) l.reflectAt(i, *this);
    }

private:
    // Held by reference, so the map must outlive this object.
    const std::unordered_map<const GameObject*, GameObject*>& map_;
};
}  // namespace

// Creates a default world on demand when none is current, so the result is always usable. Inside a
// WorldScope the scope's world is returned instead.
World& World::current() {
    if (!g_current) {
        defaultWorld() = std::make_unique<World>();
        g_current = defaultWorld().get();
    }
    return *g_current;
}
World& world() { return World::current(); }

// Scopes nest: each one remembers the world that was current before it and restores it at the end.
WorldScope::WorldScope() : previous_(g_current) {
    w_ = std::make_unique<World>();
    g_current = w_.get();
}
WorldScope::~WorldScope() {
    // In this mode the hooks still run, but the world is released without its destructor, so its
    // memory is not freed.
    if (w_->leaveMemory_) {
        w_->runTeardownHooks();
        (void)w_.release();
    } else {
        w_.reset();
    }
    g_current = previous_;
}

// Runs the destruction hooks of every scene, in the same order as the destructor, but frees no
// objects and leaves the lists as they are.
void World::runTeardownHooks() {
    World* prev = g_current;
    g_current = this;
    for (Scene* s : {building_.get(), active_.get(), keepAlive_.get(), templates_.get()}) {
        if (!s) continue;
        // These objects are about to go through destroyTree with their scene, so they must not
        // stay queued.
        std::erase_if(pendingDestroy_, [&](GameObject* g) { return g->scene_ == s; });
        for (std::size_t i = 0; i < s->roots_.size(); ++i) destroyTree(*s->roots_[i]);
    }
    g_current = prev == this ? nullptr : prev;
}

// delayed_ is built from *clock_, so clock_ has to be initialised first. Only keepAlive_ is marked
// awake here; the flag becomes the initial activity of objects created as roots of a scene.
World::World() : clock_(std::make_unique<Clock>()), delayed_(std::make_unique<DelayedCalls>(*clock_)) {
    keepAlive_ = std::make_unique<Scene>(-2, "KeepAlive");
    keepAlive_->awake_ = true;
    templates_ = std::make_unique<Scene>(-3, "Templates");
}

World::~World() {
    World* prev = g_current;
    g_current = this;  // hooks run during teardown must see this world
    if (building_) unload(*building_);
    if (active_) unload(*active_);
    unload(*keepAlive_);
    unload(*templates_);
    building_.reset();
    active_.reset();
    // Extensions go last and in reverse order of extOrder_, so they still exist while the hooks of
    // the scenes run.
    for (auto it = extOrder_.rbegin(); it != extOrder_.rend(); ++it) exts_.erase(*it);
    // If this world was the current one, null is left behind, and the next call of current() makes
    // a new world instead of returning a dead one.
    g_current = prev == this ? nullptr : prev;
}

void World::reportException(const Component& c, const char* hook, const char* what) {
    log::error(std::string("Exception in ") + c.typeName() + "." + hook + " on '" +
               (c.owner_ ? c.owner_->name : std::string("?")) + "': " + what);
}

// A scene under construction comes first, so whatever is created while a builder runs lands in
// that scene. This also holds between the steps of an asynchronous load. With no scene at all, an
// awake "Untitled" one is made, whose objects are active at once.
Scene& World::targetScene() {
    if (building_) return *building_;
    if (!active_) {
        active_ = std::make_unique<Scene>(-1, "Untitled");
        active_->awake_ = true;
    }
    return *active_;
}

GameObject& World::createIn(Scene& scene, std::string name) {
    auto go = std::make_unique<GameObject>(std::move(name));
    GameObject& ref = *go;
    ref.scene_ = &scene;
    scene.roots_.push_back(std::move(go));
    // In a scene that is not awake yet the object starts inactive; finishBuild activates it once
    // the whole scene is built.
    ref.activeInHierarchy_ = scene.awake_;
    GameObject::noteActivityChange();
    allObjects_.push_back(&ref);
    ++objectCount_;
    return ref;
}

// A parent decides both scene and activity, so a child of an object in the active scene does not
// go to the scene being built.
GameObject& World::create(std::string name, Transform* parent) {
    if (!parent) return createIn(targetScene(), std::move(name));
    auto go = std::make_unique<GameObject>(std::move(name));
    GameObject& ref = *go;
    ref.scene_ = parent->gameObject().scene_;
    ref.transform_.parent_ = parent;
    parent->children_.push_back(std::move(go));
    ref.activeInHierarchy_ = parent->gameObject().activeInHierarchy_;
    GameObject::noteActivityChange();
    allObjects_.push_back(&ref);
    ++objectCount_;
    return ref;
}

GameObject& World::copyTree(const GameObject& src, std::unordered_map<const GameObject*, GameObject*>& map) {
    // Built detached (no scene, inactive) so nothing wakes before references are remapped.
    // The caller takes ownership of the returned root.
    auto go = std::make_unique<GameObject>(src.name);
    GameObject& dst = *go;
    dst.tag = src.tag;
    dst.layer = src.layer;
    dst.activeSelf_ = src.activeSelf_;
    dst.transform_.localPos_ = src.transform_.localPos_;
    dst.transform_.localRot_ = src.transform_.localRot_;
    dst.transform_.localScale_ = src.transform_.localScale_;
    // Entered before the children are copied. Once the recursion ends, the map holds every copied
    // object, which the remapping needs since references may point up, down or sideways in the
    // tree.
    map[&src] = &dst;
    allObjects_.push_back(&dst);
    ++objectCount_;
    for (auto& c : src.components_) {
        // Parts already marked for destruction are left out here and below. Objects left out have
        // no map entry, so references to them are not redirected.
        if (c->destroyed_) continue;
        auto copy = c->clone();
        copy->owner_ = &dst;
        Component* raw = copy.get();
        dst.components_.push_back(std::move(copy));
        // Registers without syncing, so no hook runs yet; the wake in instantiateAt makes up for
        // that.
        registerComponent(raw);
    }
    for (auto& child : src.transform_.children_) {
        if (child->pendingDestroy_) continue;
        GameObject& cc = copyTree(*child, map);
        cc.transform_.parent_ = &dst.transform_;
        // Takes over the child that the recursive call released, so each copy has exactly one
        // owner.
        dst.transform_.children_.push_back(std::unique_ptr<GameObject>(&cc));
    }
    go.release();
    return dst;
}

GameObject& World::instantiate(const GameObject& original, Transform* parent) {
    return instantiateAt(original, parent, parent ? parent->gameObject().scene_ : &targetScene());
}

GameObject& World::instantiateInScene(const GameObject& original, Scene& scene) {
    return instantiateAt(original, nullptr, &scene);
}

// The order counts: copy everything, remap references, attach to scene and parent, work out
// activity, and only then wake. An earlier wake would let awake see references into the original
// or a missing scene.
GameObject& World::instantiateAt(const GameObject& original, Transform* parent, Scene* scene) {
    std::unordered_map<const GameObject*, GameObject*> map;
    GameObject& copy = copyTree(original, map);
    std::unique_ptr<GameObject> owned(&copy);
    RemapFields remap(map);
    for (auto& [src, dst] : map) {
        (void)src;
        for (auto& c : dst->components_) c->reflect(remap);
    }
    copy.setSceneRecursive(scene);
    copy.transform_.parent_ = parent;
    if (parent) parent->children_.push_back(std::move(owned));
    else scene->roots_.push_back(std::move(owned));
    // Cleared first so that markDirty meets a clean matrix turning dirty, which is the case that
    // moves the change count. The copy now hangs under a new parent, so its world pose must be
    // worked out again.
    copy.transform_.dirty_ = false;
    copy.transform_.markDirty();
    copy.refreshActiveInHierarchy(parent ? parent->gameObject().activeInHierarchy_ : scene->awake_);
    wake(copy);
    return copy;
}

// Position and rotation are world values, also under a parent, and replace the pose copied from
// the original. The scale is not touched.
GameObject& World::instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                               Transform* parent) {
    GameObject& g = instantiate(original, parent);
    g.transform().setPosition(position);
    g.transform().setRotation(rotation);
    return g;
}

// The update lists take only components that report the matching hook, so a frame does not visit
// the others. Appending makes registration order the order of the calls.
void World::registerComponent(Component* c) {
    GameObject::noteActivityChange();
    components_.push_back(c);
    const unsigned h = c->hooks();
    if (h & Component::kHookUpdate) updaters_.push_back(c);
    if (h & Component::kHookLateUpdate) lateUpdaters_.push_back(c);
}

void World::componentAttached(Component& c) {
    registerComponent(&c);
    if (!c.owner_->scene_) return;  // detached copy in progress
    syncComponent(c);
}

void World::wakeComponent(Component& c) {
    if (c.awoken_ || c.destroyed_) return;
    // Set before the hook runs: if awake causes another sync of this component, it is not woken
    // twice.
    c.awoken_ = true;
    guard(c, "awake", [&] { c.awake(); });
}

// Compares what the component should be with what its hooks were last told, and runs only the hook
// that closes the gap. Calling it again without a change does nothing, so callers need not know
// what changed.
void World::syncComponent(Component& c) {
    GameObject& go = *c.owner_;
    if (go.pendingDestroy_ || c.destroyed_) return;
    if (go.activeInHierarchy_ && !c.awoken_) wakeComponent(c);
    if (go.pendingDestroy_ || c.destroyed_) return;  // awake may destroy its own object
    const bool should = c.isActiveAndEnabled();
    if (should && !c.enabledCalled_) {
        c.enabledCalled_ = true;
        guard(c, "onEnable", [&] { c.onEnable(); });
        // A component enabled, disabled and enabled again before its first frame is queued twice;
        // step skips the second entry because started_ is set by then.
        if (!c.started_) toStart_.push_back(&c);
    } else if (!should && c.enabledCalled_) {
        c.enabledCalled_ = false;
        guard(c, "onDisable", [&] { c.onDisable(); });
    }
}

// An object's own components are synced before its children, so a parent's awake runs before those
// of its descendants.
void World::sync(GameObject& go) {
    if (!go.activeInHierarchy_)
        for (auto& c : go.components_) stopped(*c);
    // Components may add or remove components or children while hooks run: iterate by index.
    for (std::size_t i = 0; i < go.components_.size(); ++i) syncComponent(*go.components_[i]);
    for (std::size_t i = 0; i < go.transform_.children_.size(); ++i) sync(*go.transform_.children_[i]);
}

void World::wake(GameObject& go) { sync(go); }

void World::activationChanged(GameObject& go, bool /*wasActive*/) { sync(go); }

void World::enabledChanged(Component& c) {
    if (c.owner_ && c.owner_->scene_) syncComponent(c);
}

// Marks the whole subtree at once, so searches and updates pass over it from here on, but hooks
// and freeing wait for flushDestroyed. Pointers to it stay valid until then. Only the top object
// is queued, and a second call on any part of the tree does nothing.
void World::destroy(GameObject& go) {
    if (go.pendingDestroy_) return;
    GameObject::noteActivityChange();
    std::function<void(GameObject&)> mark = [&](GameObject& g) {
        g.pendingDestroy_ = true;
        g.activeInHierarchy_ = false;
        for (auto& ch : g.transform_.children_) mark(*ch);
    };
    mark(go);
    if (!stopListeners_.empty()) {
        std::function<void(GameObject&)> stop = [&](GameObject& g) {
            for (auto& c : g.components_) stopped(*c);
            for (auto& ch : g.transform_.children_) stop(*ch);
        };
        stop(go);
    }
    pendingDestroy_.push_back(&go);
}

void World::destroy(Component& c) {
    if (c.destroyed_) return;
    c.destroyed_ = true;
    GameObject::noteActivityChange();
    pendingComponentDestroy_.push_back(&c);
}

// Each object runs its own hooks before those of its children and is marked dead after them, so a
// child's onDestroy can still reach a living parent. No memory is freed here.
void World::destroyTree(GameObject& go) {
    GameObject::noteActivityChange();
    // Hooks first for the whole tree, then the objects die; memory is freed by the owner list.
    for (auto& l : destroyListeners_) l(go);
    for (std::size_t i = 0; i < go.components_.size(); ++i) {
        Component& c = *go.components_[i];
        // The flags are changed before each hook, so a tree that passes through here twice, such
        // as a child queued before its parent, runs its hooks once. A component that never woke
        // gets no onDestroy.
        if (c.enabledCalled_) {
            c.enabledCalled_ = false;
            guard(c, "onDisable", [&] { c.onDisable(); });
        }
        if (c.awoken_ && !c.destroyedHookRun_) {
            c.destroyedHookRun_ = true;
            guard(c, "onDestroy", [&] { c.onDestroy(); });
        }
        c.destroyed_ = true;
    }
    for (std::size_t i = 0; i < go.transform_.children_.size(); ++i) destroyTree(*go.transform_.children_[i]);
    go.pendingDestroy_ = true;
    go.activeInHierarchy_ = false;
    for (auto& c : go.components_) c->markDeadInternal();
    go.markDeadInternal();
}

// Finds the list that holds the owning pointer: the parent's children, else the roots of its
// scene. An object without a scene is looked up among the kept-alive roots.
std::vector<std::unique_ptr<GameObject>>& World::ownerList(GameObject& go) {
    return go.transform_.parent_ ? go.transform_.parent_->children_
                                 : (go.scene_ ? go.scene_->roots_ : keepAlive_->roots_);
}

void World::removeOwned(GameObject& go) {
    auto& list = ownerList(go);
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &go; });
    if (it == list.end()) return;
    std::unique_ptr<GameObject> owned = std::move(*it);
    list.erase(it);
    // The object is out of its owner list but still allocated: compactDead calls alive() on it
    // through the raw lists, so freeing has to come after.
    compactDead();
    owned.reset();
}

void World::freeDestroyed(const std::vector<GameObject*>& batch) {
    // The world's lists were compacted once for the whole batch; each owner list is compacted once too,
    // and the trees are freed in the order they were destroyed.
    const std::unordered_set<const GameObject*> inBatch(batch.begin(), batch.end());
    std::vector<GameObject*> tops;  // those whose ancestors are not in the batch (they free the rest)
    std::vector<std::vector<std::unique_ptr<GameObject>>*> owners;
    std::unordered_set<const void*> ownerSeen;
    // Follows parent pointers, so nothing may be freed before the whole batch has been looked at.
    // For a batch of child, parent and other, where child sits under parent, the tops are parent
    // and other; if both are roots of one scene, its list is entered once.
    for (GameObject* g : batch) {
        bool nested = false;
        for (Transform* p = g->transform_.parent_; p && !nested; p = p->parent_) nested = inBatch.count(&p->gameObject()) > 0;
        if (nested) continue;
        tops.push_back(g);
        auto* owner = &ownerList(*g);
        if (ownerSeen.insert(owner).second) owners.push_back(owner);
    }
    const std::unordered_set<const GameObject*> freeing(tops.begin(), tops.end());
    std::unordered_map<const GameObject*, std::unique_ptr<GameObject>> taken;
    for (auto* owner : owners) {
        // Shifts the survivors forward in order. With A, B, C, D and B being freed, A stays, C and
        // D move up, and the list shrinks to 3.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < owner->size(); ++i) {
            auto& p = (*owner)[i];
            if (freeing.count(p.get()) && !taken.count(p.get())) taken.emplace(p.get(), std::move(p));
            else (*owner)[kept++] = std::move(p);
        }
        owner->resize(kept);
    }
    for (GameObject* g : tops)
        if (auto it = taken.find(g); it != taken.end()) it->second.reset();
}

// Runs the hooks and frees within the call, so references to the object or its descendants are
// invalid afterwards.
void World::destroyImmediate(GameObject& go) {
    destroyTree(go);
    removeOwned(go);
}

// Must run after objects are marked dead and before they are freed. Removal keeps the order of the
// remaining entries, and with it the order of updates; the activity change is noted because cached
// positions in these lists no longer fit.
void World::compactDead() {
    GameObject::noteActivityChange();
    std::erase_if(allObjects_, [](GameObject* g) { return !g->alive(); });
    objectCount_ = allObjects_.size();
    std::erase_if(components_, [](Component* c) { return !c->alive(); });
    std::erase_if(updaters_, [](Component* c) { return !c->alive(); });
    std::erase_if(lateUpdaters_, [](Component* c) { return !c->alive(); });
    std::erase_if(toStart_, [](Component* c) { return !c->alive(); });
}

void World::flushDestroyed() {
    // Components removed on their own.
    auto comps = std::move(pendingComponentDestroy_);
    // The queue is emptied before the hooks run, so a component destroyed by one of them goes into
    // the new queue and not into the list being walked.
    pendingComponentDestroy_.clear();
    for (Component* c : comps) {
        if (!c->alive()) continue;
        if (c->enabledCalled_) {
            c->enabledCalled_ = false;
            guard(*c, "onDisable", [&] { c->onDisable(); });
        }
        if (c->awoken_ && !c->destroyedHookRun_) {
            c->destroyedHookRun_ = true;
            guard(*c, "onDestroy", [&] { c->onDestroy(); });
        }
        stopped(*c);
        c->markDeadInternal();
    }
    if (!comps.empty()) {
        // The raw lists drop the dead components first, as the next loop destroys the components
        // themselves.
        compactDead();
        for (GameObject* g : allObjects_)
            std::erase_if(g->components_, [](const std::unique_ptr<Component>& c) { return !c->alive(); });
    }
    // A hook may destroy further objects. If onDestroy of A destroys B, B is queued during the
    // first round and goes in a second one within the same flush.
    while (!pendingDestroy_.empty()) {
        auto list = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (GameObject* g : list) destroyTree(*g);
        compactDead();
        freeDestroyed(list);
    }
}

// Only roots can be moved between scenes, so a child is first detached with its world pose kept.
// An object that is already kept alive is left as it is.
void World::keepAlive(GameObject& root) {
    Transform& t = root.transform();
    if (t.parent()) t.setParent(nullptr, true);
    Scene* from = root.scene_;
    if (from == keepAlive_.get()) return;
    auto& list = from->roots_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &root; });
    if (it == list.end()) return;
    auto owned = std::move(*it);
    list.erase(it);
    keepAlive_->roots_.push_back(std::move(owned));
    root.setSceneRecursive(keepAlive_.get());
    const bool was = root.activeInHierarchy_;
    root.refreshActiveInHierarchy(true);
    // Activity changes when the object comes from a scene that is still being built: it is now in
    // an awake scene, so its hooks run here and not in finishBuild.
    if (was != root.activeInHierarchy_) sync(root);
}

// Returns the first match in order of registration, or null. Inactive objects do not count, nor do
// those marked by destroy, which clears the flag.
GameObject* World::findWithTag(std::string_view tag) const {
    for (GameObject* g : allObjects_)
        if (g->activeInHierarchy_ && g->tag == tag) return g;
    return nullptr;
}

std::vector<GameObject*> World::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (GameObject* g : allObjects_)
        if (g->activeInHierarchy_ && g->tag == tag) out.push_back(g);
    return out;
}

GameObject* World::find(std::string_view name) const {
    for (GameObject* g : allObjects_)
        if (g->activeInHierarchy_ && g->name == name) return g;
    return nullptr;
}

// ---------------- scenes ----------------

void World::registerScene(int index, std::string name, SceneBuilder builder) {
    if (index < 0) throw std::invalid_argument("scene index must be >= 0");
    // Indices may be registered in any order. Registering 3 first makes a table of 4 whose entries
    // 0 to 2 have no builder, and beginScene refuses those. Registering an index again replaces
    // its entry.
    if (static_cast<int>(builders_.size()) <= index) builders_.resize(index + 1);
    builders_[index] = {std::move(name), std::move(builder)};
}

// Only notes the index, so the scene that is calling is not torn down under its own hooks. The
// load happens early in a later step, and of several calls before that the last one wins.
void World::loadScene(int index) { pendingLoad_ = index; }

bool World::sceneLoadPending() const { return pendingLoad_ >= 0 || async_ != nullptr; }

// Queued objects of this scene are forgotten first, since a later flush would otherwise reach
// freed memory. Then come hooks, compaction of the lists, and freeing; the Scene itself stays with
// the caller.
void World::unload(Scene& s) {
    // Roots in reverse order of creation would be closer to a stack; editors give no promise: keep order.
    std::erase_if(pendingDestroy_, [&](GameObject* g) { return g->scene_ == &s; });
    for (std::size_t i = 0; i < s.roots_.size(); ++i) destroyTree(*s.roots_[i]);
    compactDead();
    s.roots_.clear();
}

void World::beginScene(int index) {
    if (index < 0 || index >= static_cast<int>(builders_.size()) || !builders_[index].second)
        throw std::out_of_range("no scene with index " + std::to_string(index));
    building_ = std::make_unique<Scene>(index, builders_[index].first);
}

void World::finishBuild() {
    // Taken out of building_ before the old scene is unloaded, so roots that its last hooks create
    // join the old scene and not the new one.
    std::unique_ptr<Scene> next = std::move(building_);
    if (active_) {
        unload(*active_);
    }
    active_ = std::move(next);
    active_->awake_ = true;
    // All roots become active before any of them wakes, so the first awake can already find
    // objects further down the list.
    for (std::size_t i = 0; i < active_->roots_.size(); ++i) {
        GameObject& r = *active_->roots_[i];
        r.refreshActiveInHierarchy(true);
    }
    auto& roots = active_->roots_;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        GameObject* r = roots[i].get();
        wake(*r);
        if (i < roots.size() && roots[i].get() == r) continue;
        // Its wake moved roots (an awake kept its object alive): go on after where it now is, or, when
        // it left the scene, with the root that took its place.
        auto it = std::find_if(roots.begin(), roots.end(), [&](auto& p) { return p.get() == r; });
        // With roots A, B, C, if B's awake moves A away, B is now at 0 and the loop goes on with C
        // at 1. If A itself leaves at i = 0, i - 1 wraps round and the increment brings it back to
        // 0, where B now is.
        i = it != roots.end() ? static_cast<std::size_t>(it - roots.begin()) : i - 1;
    }
}

// Calls the builder until it reports true, all within this call. If it throws, the half-built
// scene is removed and the active one stays, because finishBuild has not run.
void World::loadSceneNow(int index) {
    beginScene(index);
    auto& builder = builders_[index].second;
    try {
        while (!builder(*building_)) {
        }
    } catch (...) {
        unload(*building_);
        building_.reset();
        throw;
    }
    finishBuild();
}

// The builder first runs in a later step. The returned object lives through the step that
// activates the scene and is freed at the start of the next; a failed load, or one replaced
// through loadScene, frees it sooner.
AsyncLoad& World::loadSceneAsync(int index) {
    async_ = std::make_unique<AsyncLoad>();
    beginScene(index);
    return *async_;
}

void World::advanceAsync() {
    if (!async_) return;
    // One builder call per step, which spreads the work over frames. Once the builder is done it
    // is not called again while activation is held back.
    if (building_ && !readyToActivate_) {
        auto& builder = builders_[building_->index_].second;
        bool done = false;
        try {
            done = builder(*building_);
        } catch (const std::exception& e) {
            log::error(std::string("Scene '") + building_->name_ + "' failed to load: " + e.what());
            unload(*building_);
            building_.reset();
            async_->done_ = true;
            async_.reset();
            return;
        }
        ++async_->steps_;
        if (!done) {
            // The number of steps is unknown, so progress rises ever more slowly: 0.18 after 1
            // step, 0.45 after 4, and held at 0.85 from step 68 on. It stays below the 0.9 of a
            // finished build.
            async_->progress_ = std::min(0.85f, 0.9f * (1.f - 1.f / (1.f + 0.25f * async_->steps_)));
            return;
        }
        async_->progress_ = 0.9f;
        // Keep the finished scene waiting in `building_` until activation is allowed.
        readyToActivate_ = true;
    }
    if (readyToActivate_ && async_->allowSceneActivation) {
        readyToActivate_ = false;
        finishBuild();
        async_->progress_ = 1.f;
        async_->done_ = true;
        finishedAsync_ = std::move(async_);
    }
}

void World::applyPendingLoad() {
    if (pendingLoad_ < 0) return;
    const int index = pendingLoad_;
    // Cleared before loading, so a failed load is not repeated every frame, and a loadScene called
    // by an awake of the new scene is kept for the next step.
    pendingLoad_ = -1;
    async_.reset();
    if (building_) {
        unload(*building_);
        building_.reset();
    }
    try {
        loadSceneNow(index);
    } catch (const std::exception& e) {
        log::error(std::string("Scene ") + std::to_string(index) + " failed to load: " + e.what());
    }
}

// ---------------- frame ----------------

void World::addStopListener(std::string name, std::function<void(const Component&)> fn) {
    stopListeners_.emplace_back(std::move(name), std::move(fn));
}

void World::removeStopListener(std::string_view name) {
    std::erase_if(stopListeners_, [&](const auto& l) { return l.first == name; });
}

void World::stopped(const Component& c) {
    for (std::size_t i = 0; i < stopListeners_.size(); ++i) stopListeners_[i].second(c);
}

void World::addSystem(Phase phase, int order, std::string name, std::function<void()> fn) {
    System s{phase, order, std::move(name), std::move(fn)};
    // upper_bound places a new system after those with the same phase and order, so equals run in
    // the order they were added. Adding order 0 to 0 and 10 gives old 0, new 0, 10.
    auto it = std::upper_bound(systems_.begin(), systems_.end(), s, [](const System& a, const System& b) {
        return std::pair(int(a.phase), a.order) < std::pair(int(b.phase), b.order);
    });
    systems_.insert(it, std::move(s));
}

void World::removeSystem(std::string_view name) {
    std::erase_if(systems_, [&](const System& s) { return s.name == name; });
}

void World::addDestroyListener(std::function<void(GameObject&)> fn) { destroyListeners_.push_back(std::move(fn)); }

void World::runPhase(Phase p) {
    // A snapshot: systems added while the phase runs (a module made inside another's work) start next
    // frame, and a system that removes itself does not shift the rest.
    std::vector<System> run;
    for (const System& s : systems_)
        if (s.phase == p) run.push_back(s);
    for (System& s : run) {
        // Systems are matched by name, as the snapshot holds copies; the copy also keeps a
        // function alive while it removes its own system.
        if (std::none_of(systems_.begin(), systems_.end(), [&](const System& x) { return x.name == s.name; }))
            continue;  // removed by an earlier system this phase
        try {
            s.fn();
        } catch (const std::exception& e) {
            log::error(std::string("Exception in system ") + s.name + ": " + e.what());
        }
    }
}

// Calls call(c) for each started, active and enabled component of the list, in list order; one
// registered during the pass waits for the next. Most components of a scene are pooled and
// inactive, so the pass remembers which ones ran and, while nothing that decides it has
// changed since (GameObject::activityChanges), visits only those; after a change it goes back to
// testing each one, from where it is.
template <class Call>
void World::runEach(std::vector<Component*>& list, RunCache& cache, Call&& call) {
    // Component::isActiveAndEnabled, inline.
    auto runs = [](const Component* c) {
        return c->started_ && c->enabled_ && !c->destroyed_ && c->owner_ && c->owner_->activeInHierarchy();
    };
    const std::size_t n = list.size();
    const std::uint64_t version = GameObject::activityChanges();
    std::size_t from = 0;
    if (cache.version == version && cache.size == n) {
        for (std::size_t k = 0; k < cache.at.size(); ++k) {
            const std::size_t i = cache.at[k];
            Component* c = list[i];
            if (runs(c)) call(c);
            if (GameObject::activityChanges() != version) {
                // Something changed, so the remembered positions are no longer enough. With 3 and
                // 40 remembered, a change made by 3 sets from to 4, and the loop below tests
                // everything from 4 on. Since from is then at least 1, 0 means that the pass was
                // completed.
                from = i + 1;
                break;
            }
        }
        if (from == 0) return;
    }
    const bool whole = from == 0;
    std::vector<std::uint32_t> at;
    // n keeps components registered during the pass out of it, and the second test covers a list
    // that became shorter meanwhile.
    for (std::size_t i = from; i < n && i < list.size(); ++i) {
        Component* c = list[i];
        if (!runs(c)) continue;
        if (whole) at.push_back(static_cast<std::uint32_t>(i));
        call(c);
    }
    // Remembered only if the pass covered the whole list and nothing changed during it; otherwise
    // the positions could miss a component, and the next pass tests each one again.
    if (whole && GameObject::activityChanges() == version && list.size() == n) {
        cache.at = std::move(at);
        cache.version = version;
        cache.size = n;
    }
}

// The order of a frame: clock, scene loads, start, update, delayed calls, lateUpdate, with the
// systems' phases in between, and destruction last. Objects destroyed during the frame therefore
// stay allocated until all its callbacks have run.
void World::step(double realDelta) {
    World* prev = g_current;
    g_current = this;
    inStep_ = true;
    finishedAsync_.reset();
    clock_->advance(realDelta);
    applyPendingLoad();
    advanceAsync();

    // start() before the first update, in creation order.
    for (std::size_t i = 0; i < toStart_.size(); ++i) {
        Component* c = toStart_[i];
        if (!c || !c->alive() || c->started_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        // runEach tests started_, so its remembered positions must be given up here or the
        // component would miss its updates.
        GameObject::noteActivityChange();
        guard(*c, "start", [&] { c->start(); });
    }
    std::erase_if(toStart_, [](Component* c) { return !c->alive() || c->started_; });

    runPhase(Phase::BeforeUpdate);
    runEach(updaters_, updateRuns_, [&](Component* c) { guard(*c, "update", [&] { c->update(); }); });
    delayed_->tick();
    runPhase(Phase::AfterUpdate);
    runEach(lateUpdaters_, lateUpdateRuns_, [&](Component* c) { guard(*c, "lateUpdate", [&] { c->lateUpdate(); }); });
    runPhase(Phase::Late);
    flushDestroyed();
    inStep_ = false;
    // If no world was current before the step, this one stays current.
    if (prev) g_current = prev;
}

}  // namespace sb
