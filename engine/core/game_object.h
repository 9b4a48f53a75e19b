#pragma once
// Game objects: a name, a tag, a layer (0..31), activation, an owned transform and ordered components.
// activeInHierarchy is cached and kept up to date by setActive and setParent.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields_typed.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace sb {

class Scene;

class GameObject : public Object {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene* scene() const { return scene_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);
    // Counts every setActive(false) that changed something, process-wide: lets a cache of "still
    // active" objects tell when it may be stale.
    static std::uint64_t deactivationCount() { return deactivations_; }
    // Counts every change that may start or stop a component's update: activity of an object,
    // a component enabled, disabled, started, destroyed or registered, an object moved to another
    // parent. Process-wide.
    static std::uint64_t activityChanges() { return activityChanges_; }
    static void noteActivityChange() { ++activityChanges_; }
    bool compareTag(std::string_view t) const { return tag == t; }
    bool destroyed() const { return pendingDestroy_ || !alive(); }

    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    Component& addComponent(std::unique_ptr<Component> c) { return attach(std::move(c)); }

    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
        return out;
    }
    // Depth first, self first, children in order. Inactive objects are skipped unless asked for.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (auto& child : transform_.children_)
            if (auto* t = child->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) {
        std::vector<T*> out;
        collectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* getComponentInParent() {
        for (Transform* t = &transform_; t; t = t->parent())
            if (auto* c = t->gameObject().getComponent<T>()) return c;
        return nullptr;
    }
    Component* getComponentByTypeName(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    int componentIndex(const Component& c) const;
    // The first live component `match` accepts (getComponent with the type test erased).
    Component* findComponent(bool (*match)(Component*)) const;

private:
    friend class Transform;
    friend class Scene;
    friend class World;
    friend class Component;
    Component& attach(std::unique_ptr<Component> c);
    void refreshActiveInHierarchy(bool parentActive);
    void setSceneRecursive(Scene* s);
    void markDeadInternal() { markDead(); }
    template <class T>
    void collectInChildren(std::vector<T*>& out, bool includeInactive) {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
        for (auto& child : transform_.children_) child->collectInChildren<T>(out, includeInactive);
    }

    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    Scene* scene_ = nullptr;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // true once placed in a scene with active ancestors
    bool pendingDestroy_ = false;
    static inline std::uint64_t deactivations_ = 0;
    static inline std::uint64_t activityChanges_ = 0;
};

}  // namespace sb

