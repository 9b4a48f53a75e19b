/*
 * Keeps an object's cached activity, its scene pointer and its component list consistent. An
 * activity change first updates the object's own flag, then recomputes the cached state down the
 * whole subtree, and finally tells the world if the object's effective state flipped. The
 * functions in `detail` give the typed field slots their way into an object.
 */
#include "engine/core/game_object.h"

#include <algorithm>

#include "engine/core/scene.h"
#include "engine/core/world.h"

namespace sb {

GameObject::GameObject(std::string n) : name(std::move(n)), transform_(*this) {}

// Left to member destruction, components_ would go before the children, because members are
// destroyed in reverse order of declaration; the explicit clears reverse that.
GameObject::~GameObject() {
    // Children go first (they are owned by the transform); components after.
    transform_.children_.clear();
    components_.clear();
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    const bool was = activeInHierarchy_;
    activeSelf_ = active;
    if (!active) ++deactivations_;
    const Transform* p = transform_.parent();
    // A root has no parent to ask, so being in a scene stands in for an active parent. Under an
    // inactive parent, setActive(false) changes the object's own flag and the counters, but the
    // world is not told, since the effective state was false before and after.
    refreshActiveInHierarchy(p ? p->gameObject().activeInHierarchy_ : scene_ != nullptr);
    if (was != activeInHierarchy_) World::current().activationChanged(*this, was);
}

// A child switched off by its own flag stays inactive when the parent comes back, while a pending
// destroy turns off the whole subtree. The change counter rises once per object visited, even
// where the result is the same.
void GameObject::refreshActiveInHierarchy(bool parentActive) {
    ++activityChanges_;
    activeInHierarchy_ = parentActive && activeSelf_ && !pendingDestroy_;
    for (auto& c : transform_.children_) c->refreshActiveInHierarchy(activeInHierarchy_);
}

void GameObject::setSceneRecursive(Scene* s) {
    scene_ = s;
    for (auto& c : transform_.children_) c->setSceneRecursive(s);
}

Component& GameObject::attach(std::unique_ptr<Component> c) {
    // The owner is set before the world hears of the component, and the reference is taken before
    // the move empties `c`. It stays valid when the vector grows, as the component itself does not
    // move.
    c->owner_ = this;
    Component& ref = *c;
    components_.push_back(std::move(c));
    World::current().componentAttached(ref);
    return ref;
}

Component* GameObject::getComponentByTypeName(std::string_view typeName) const {
    for (auto& c : components_)
        if (!c->destroyed_ && typeName == c->typeName()) return c.get();
    return nullptr;
}

int GameObject::componentIndex(const Component& c) const {
    for (std::size_t i = 0; i < components_.size(); ++i)
        if (components_[i].get() == &c) return static_cast<int>(i);
    return -1;
}

Component* GameObject::findComponent(bool (*match)(Component*)) const {
    // `match` is also called on components already marked destroyed; they are rejected afterwards.
    for (auto& c : components_)
        if (match(c.get()) && !c->destroyed_) return c.get();
    return nullptr;
}

namespace detail {
Transform& transformOf(GameObject& go) { return go.transform(); }
int componentIndexOf(const GameObject& go, const Component& c) { return go.componentIndex(c); }
std::size_t componentCount(const GameObject& go) { return go.components().size(); }
// Unchecked: callers compare the index with componentCount first.
Component* componentAt(const GameObject& go, std::size_t i) { return go.components()[i].get(); }
Component* findComponent(const GameObject& go, bool (*match)(Component*)) { return go.findComponent(match); }
}  // namespace detail

}  // namespace sb
