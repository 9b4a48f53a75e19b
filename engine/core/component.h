#pragma once
// Components: behaviour attached to game objects. Hooks, in the order the world calls them:
//   awake        once, when the component first exists on an active object (at creation, copy or scene load)
//   onEnable     each time it becomes active and enabled
//   start        once, before its first update (in creation order across the world)
//   update       every frame
//   lateUpdate   every frame, after every update, routine, delayed call, tween and animator
//   onTriggerEnter(other)  when its object's trigger starts to overlap another collider (physics)
//   onDisable    each time it stops being active and enabled (also before destroy)
//   onDestroy    once, when destroyed (object destroyed or its scene unloaded)
// An exception escaping a hook is logged as an error naming the component and hook; the frame goes on.
//
// Named operations: components list what buttons, animation events and delayed calls may call by name
// in `operations(Operations&)`. An operation takes no argument or one `Value`.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"

namespace sb {

class GameObject;
class Transform;
class Collider;

using Value = std::variant<std::monostate, int, float, std::string>;

class Operations {
public:
    void add(std::string name, std::function<void()> fn) {
        table_[std::move(name)] = [fn = std::move(fn)](const Value&) { fn(); };
    }
    void add(std::string name, std::function<void(const Value&)> fn) { table_[std::move(name)] = std::move(fn); }
    void addInt(std::string name, std::function<void(int)> fn) {
        table_[std::move(name)] = [fn = std::move(fn)](const Value& v) { fn(asInt(v)); };
    }
    void addFloat(std::string name, std::function<void(float)> fn) {
        table_[std::move(name)] = [fn = std::move(fn)](const Value& v) { fn(asFloat(v)); };
    }
    void addString(std::string name, std::function<void(const std::string&)> fn) {
        table_[std::move(name)] = [fn = std::move(fn)](const Value& v) { fn(asString(v)); };
    }
    const std::function<void(const Value&)>* find(std::string_view name) const {
        auto it = table_.find(std::string(name));
        return it == table_.end() ? nullptr : &it->second;
    }
    static int asInt(const Value& v);
    static float asFloat(const Value& v);
    static std::string asString(const Value& v);

private:
    std::unordered_map<std::string, std::function<void(const Value&)>> table_;
};

class Component : public Object {
public:
    Component() = default;
    Component(const Component& o) : Object(o), enabled_(o.enabled_) {}
    ~Component() override;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;

    // The registered type name (what scene files call it).
    virtual const char* typeName() const = 0;
    // Which per-frame hooks the type overrides, so the world walks only those each frame.
    // Types not made with ComponentOf count as overriding both.
    enum Hook : unsigned { kHookUpdate = 1u, kHookLateUpdate = 2u };
    virtual unsigned hooks() const { return kHookUpdate | kHookLateUpdate; }
    virtual std::unique_ptr<Component> clone() const = 0;
    virtual void reflect(Fields&) {}
    virtual void operations(Operations&) {}

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // Calls the named operation; false (and a logged error) when it has none of that name.
    bool call(std::string_view operation, const Value& arg = {});
    bool hasOperation(std::string_view operation);

    // Delayed call of an operation by name, in scaled time; cancelled when the object goes inactive
    // or is destroyed, like timed routines.
    void invoke(std::string_view operation, float delaySeconds);
    void cancelInvoke(std::string_view operation = {});
    bool isInvoking(std::string_view operation = {}) const;

    bool started() const { return started_; }

private:
    friend class GameObject;
    friend class World;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // onEnable delivered and no onDisable since
    bool destroyed_ = false;
    bool destroyedHookRun_ = false;
    std::unique_ptr<Operations> ops_;
    void markDeadInternal() { markDead(); }
};

// CRTP base: gives a component its copy and type name. `T::kTypeName` names the type.
template <class T>
class ComponentOf : public Component {
public:
    const char* typeName() const override { return T::kTypeName; }
    unsigned hooks() const override {
        unsigned h = 0;
        if constexpr (!std::is_same_v<decltype(&T::update), void (Component::*)()>) h |= kHookUpdate;
        if constexpr (!std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>) h |= kHookLateUpdate;
        return h;
    }
    std::unique_ptr<Component> clone() const override {
        return std::make_unique<T>(static_cast<const T&>(*this));
    }
};

}  // namespace sb
