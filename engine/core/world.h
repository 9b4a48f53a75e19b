#pragma once
// The world: every live object and component, the loaded scenes and the frame loop.
// One frame (`step(dt)`), in order:
//   1. the clock advances (dt clamped; scaled by the time scale)
//   2. a requested scene load is applied; background loads advance one step
//   3. components not yet started get start(), in creation order
//   4. systems of phase BeforeUpdate (physics: rigid bodies, trigger-enter events)
//   5. update() of every active and enabled component, in creation order
//   6. delayed calls, then systems of phase AfterUpdate (timed routines, tweens, animators)
//   7. lateUpdate()
//   8. systems of phase Late (camera-dependent work, audio)
//   9. objects destroyed this frame are removed
// Rendering is the host's business after the step.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/delayed_calls.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace sb {

class Clock;

enum class Phase { BeforeUpdate, AfterUpdate, Late };

class World {
public:
    World();
    ~World();
    // The process ends right after this world: its WorldScope runs every object's teardown hooks as
    // a normal end would, then leaves the objects and modules in memory for the exit to take back
    // (freeing them one by one costs a headless run more than its whole last second of play).
    void leaveMemoryToExit() { leaveMemory_ = true; }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Clock& clock() { return *clock_; }

    // ---- objects ----
    // New object at the root of the active scene (or under `parent`).
    GameObject& create(std::string name = "GameObject", Transform* parent = nullptr);
    GameObject& createIn(Scene& scene, std::string name = "GameObject");
    // Deep copy of a template: children in order, components copied field by field, references into the
    // copied tree redirected to the copy. The copy is placed under `parent` (or at the root of the active
    // scene), keeping the template's local pose.
    GameObject& instantiate(const GameObject& original, Transform* parent = nullptr);
    GameObject& instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                            Transform* parent = nullptr);
    // The same, at the root of a given scene (the template scene, for templates made of templates).
    GameObject& instantiateInScene(const GameObject& original, Scene& scene);
    // Destroyed at the end of the frame (onDisable/onDestroy then). `destroyed()` is true and the object
    // leaves the active set at once; references to it read null from the end of the frame.
    void destroy(GameObject& go);
    void destroy(Component& c);
    void destroyImmediate(GameObject& go);
    void keepAlive(GameObject& root);  // moves a root object to the scene that is never unloaded

    GameObject* findWithTag(std::string_view tag) const;  // first active object
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    GameObject* find(std::string_view name) const;  // first active object with that name
    template <class T>
    T* findComponent() const {
        for (auto* c : components_)
            if (auto* t = dynamic_cast<T*>(c); t && t->isActiveAndEnabled()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> findComponents(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto* c : components_)
            if (auto* t = dynamic_cast<T*>(c); t && !c->destroyed_ && (includeInactive || t->isActiveAndEnabled()))
                out.push_back(t);
        return out;
    }
    const std::vector<Component*>& allComponents() const { return components_; }
    std::size_t objectCount() const { return objectCount_; }
    // Every object of every scene, templates included, in creation order (destroyed ones until the end of the frame).
    const std::vector<GameObject*>& allObjects() const { return allObjects_; }

    // ---- scenes ----
    void registerScene(int index, std::string name, SceneBuilder builder);
    int sceneCount() const { return static_cast<int>(builders_.size()); }
    void loadScene(int index);             // applied at the start of the next frame
    AsyncLoad& loadSceneAsync(int index);  // see scene.h
    void loadSceneNow(int index);          // immediately (hosts and tests)
    Scene* activeScene() const { return active_.get(); }
    Scene& keepAliveScene() { return *keepAlive_; }
    // Never woken, never unloaded: holds templates (prefabs) that the game copies.
    Scene& templateScene() { return *templates_; }
    // The scene that new root objects go to (the one being built during a build).
    Scene& targetScene();
    bool sceneLoadPending() const;

    // ---- frame ----
    void step(double realDeltaSeconds);
    // Systems run in (phase, order) order; modules register theirs when their per-world state is made.
    // Orders in use: input 0, ui 10, ads 20, physics 100 (BeforeUpdate); routines 0, tweens 200,
    // animators 300, particles 400 (AfterUpdate); audio 100, ui 1000 (Late).
    void addSystem(Phase phase, int order, std::string name, std::function<void()> fn);
    void removeSystem(std::string_view name);
    // Called before objects are removed and when the world ends (systems drop their state).
    void addDestroyListener(std::function<void(GameObject&)> fn);
    // Called for every component of an object that goes inactive or is destroyed, and for a component
    // destroyed alone: modules running timed work for components (routines) stop it there.
    void addStopListener(std::string name, std::function<void(const Component&)> fn);
    void removeStopListener(std::string_view name);
    // Delayed calls by name (Component::invoke), run after update().
    DelayedCalls& delayedCalls() { return *delayed_; }

    // Runs a hook with error containment.
    template <class F>
    void guard(const Component& c, const char* hook, F&& f);

    // Internal: component lifecycle (used by GameObject and Component).
    void componentAttached(Component& c);
    void activationChanged(GameObject& go, bool wasActive);
    void enabledChanged(Component& c);

    static World& current();

    // Per-world state of an engine module (made on first use with `T(World&)`, dropped with the world).
    template <class T>
    T& ext() {
        auto it = exts_.find(std::type_index(typeid(T)));
        if (it != exts_.end()) return *static_cast<T*>(it->second.get());
        auto p = std::make_shared<T>(*this);
        T& ref = *p;
        exts_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(p)));
        extOrder_.push_back(std::type_index(typeid(T)));
        return ref;
    }
    template <class T>
    T* findExt() const {
        auto it = exts_.find(std::type_index(typeid(T)));
        return it == exts_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    struct System {
        Phase phase;
        int order;
        std::string name;
        std::function<void()> fn;
    };
    void runPhase(Phase p);
    void wake(GameObject& go);
    void wakeComponent(Component& c);
    void enableComponent(Component& c);
    void disableComponent(Component& c);
    void destroyComponent(Component& c);
    void markDestroyed(GameObject& go);
    void flushDestroyed();
    void unload(Scene& s);
    void applyPendingLoad();
    void advanceAsync();
    void beginScene(int index);
    void finishBuild();
    void reportException(const Component& c, const char* hook, const char* what);
    void sync(GameObject& go);
    void syncComponent(Component& c);
    void destroyTree(GameObject& go);
    GameObject& copyTree(const GameObject& src, std::unordered_map<const GameObject*, GameObject*>& map);
    void removeOwned(GameObject& go);
    void freeDestroyed(const std::vector<GameObject*>& batch);
    std::vector<std::unique_ptr<GameObject>>& ownerList(GameObject& go);
    void compactDead();
    GameObject& instantiateAt(const GameObject& original, Transform* parent, Scene* scene);

    std::unique_ptr<Clock> clock_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> exts_;
    std::vector<std::type_index> extOrder_;
    std::vector<Component*> components_;  // creation order; null slots compacted each frame
    std::vector<Component*> updaters_;    // those that override update(), in creation order
    std::vector<Component*> lateUpdaters_;
    // Which of a list's components ran in the last pass, while nothing has changed since.
    struct RunCache {
        std::vector<std::uint32_t> at;
        std::uint64_t version = ~std::uint64_t{0};
        std::size_t size = 0;
    };
    RunCache updateRuns_, lateUpdateRuns_;
    template <class Call>
    void runEach(std::vector<Component*>& list, RunCache& cache, Call&& call);
    void registerComponent(Component* c);
    std::vector<Component*> toStart_;
    std::vector<GameObject*> allObjects_;
    std::size_t objectCount_ = 0;
    std::vector<GameObject*> pendingDestroy_;
    std::vector<Component*> pendingComponentDestroy_;
    std::vector<System> systems_;
    std::vector<std::function<void(GameObject&)>> destroyListeners_;
    std::vector<std::pair<std::string, std::function<void(const Component&)>>> stopListeners_;
    void stopped(const Component& c);
    std::unique_ptr<DelayedCalls> delayed_;

    std::vector<std::pair<std::string, SceneBuilder>> builders_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> keepAlive_;
    std::unique_ptr<Scene> templates_;
    std::unique_ptr<Scene> building_;  // background or immediate build in progress
    std::unique_ptr<AsyncLoad> async_;
    std::unique_ptr<AsyncLoad> finishedAsync_;  // kept one frame so callers can read isDone()
    bool readyToActivate_ = false;
    int pendingLoad_ = -1;
    bool inStep_ = false;
    bool dirtyComponents_ = false;
    bool leaveMemory_ = false;
    friend class WorldScope;
    void runTeardownHooks();
};

// The world the game runs in. Tests make their own with `WorldScope`.
World& world();

// Installs a fresh world for its lifetime (restoring the previous one after).
class WorldScope {
public:
    WorldScope();
    ~WorldScope();
    World& operator*() { return *w_; }
    World* operator->() { return w_.get(); }

private:
    std::unique_ptr<World> w_;
    World* previous_;
};

template <class F>
void World::guard(const Component& c, const char* hook, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        reportException(c, hook, e.what());
    }
}

}  // namespace sb
