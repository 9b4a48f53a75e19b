/*
 * Turns a typed field into one of the erased slots that a Fields receiver understands.
 * Fields::field looks at the field's type at compile time, wraps the field in the matching adapter
 * and passes that adapter to reference(), asset(), records() or one of their siblings. Adapters
 * hold a C++ reference to the field, so whatever the receiver writes lands directly in the
 * component. The one built by field() lives on its stack, so a receiver must finish with it before
 * returning. List adapters make a further adapter per element on request.
 */
#pragma once
// Typed slots behind Fields::field<T>(name, value): references, lists of references, assets, records.
// game_object.h includes this for every component's reflect(); it reaches objects through the few
// functions below, so it needs no more of GameObject than its name.
#include <cstddef>
#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/core/component.h"

namespace sb {

class GameObject;
class Transform;

namespace detail {
Transform& transformOf(GameObject& go);
// The index counts positions in the object's full component list, destroyed ones included, so
// componentIndexOf, componentCount and componentAt agree with each other.
int componentIndexOf(const GameObject& go, const Component& c);
std::size_t componentCount(const GameObject& go);
Component* componentAt(const GameObject& go, std::size_t i);
// The first live component that `match` accepts (GameObject::getComponent with an erased type test).
Component* findComponent(const GameObject& go, bool (*match)(Component*));

// The traits here are false in general; a partial specialisation recognises one wrapper and
// exposes what is inside as `type`. For std::vector<Ref<Transform>>, IsRefVec is true and its type
// is Transform.
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type { using type = T; };
template <class T>
struct IsRefVec : std::false_type {};
template <class T>
struct IsRefVec<std::vector<Ref<T>>> : std::true_type { using type = T; };
template <class T>
struct IsAsset : std::false_type {};
template <class T>
struct IsAsset<AssetRef<T>> : std::true_type { using type = T; };
template <class T>
struct IsAssetVec : std::false_type {};
template <class T>
struct IsAssetVec<std::vector<AssetRef<T>>> : std::true_type { using type = T; };
template <class T>
struct IsVec : std::false_type {};
// Matches a vector of anything, std::vector<int> included, which is why field() also asks that the
// element be a Record before treating the list as records.
template <class T>
struct IsVec<std::vector<T>> : std::true_type { using type = T; };
template <class T>
concept Record = requires(T t, Fields& f) { t.reflect(f); };
}  // namespace detail

// Adapter for a single Ref<T>, where T is GameObject, Transform or a component type; the `if
// constexpr` branches settle which of the three at compile time.
template <class T>
class RefAccessT final : public RefAccess {
public:
    explicit RefAccessT(Ref<T>& r) : ref_(r) {}
    GameObject* targetObject() const override {
        T* p = ref_.raw();
        // raw() skips the liveness check, so it is made here, before p is dereferenced: a
        // destroyed target yields null instead of a read through a stale pointer.
        if (!p || !ref_.rawLife() || !ref_.rawLife()->alive) return nullptr;
        if constexpr (std::is_same_v<T, GameObject>) return p;
        else return &p->gameObject();
    }
    int targetComponentIndex() const override {
        if constexpr (std::is_base_of_v<Component, T>) {
            GameObject* go = targetObject();
            // Using raw() is fine at this point because a non-null targetObject() has just shown
            // that the target is alive.
            return go ? detail::componentIndexOf(*go, *ref_.raw()) : -1;
        }
        return -1;
    }
    // A null `go` empties the slot and still counts as success; false is returned just for a
    // component slot whose object has no match, and that slot ends up null.
    bool assign(GameObject* go, int componentIndex) override {
        if (!go) { ref_ = nullptr; return true; }
        if constexpr (std::is_same_v<T, GameObject>) {
            ref_ = go;
            return true;
        } else if constexpr (std::is_same_v<T, Transform>) {
            ref_ = &detail::transformOf(*go);
            return true;
        } else {
            T* c = nullptr;
            // The index is a preference. With index 5 on an object of three components the range
            // test fails, and with a component of another type the cast gives null; both fall
            // through to the search by type below.
            if (componentIndex >= 0 && static_cast<std::size_t>(componentIndex) < detail::componentCount(*go))
                c = dynamic_cast<T*>(detail::componentAt(*go, static_cast<std::size_t>(componentIndex)));
            // The lambda captures nothing, so it converts to the plain function pointer
            // findComponent takes. The result comes back as Component*, hence the second cast.
            if (!c)
                c = dynamic_cast<T*>(detail::findComponent(*go, [](Component* x) { return dynamic_cast<T*>(x) != nullptr; }));
            ref_ = c;
            return c != nullptr;
        }
    }
    void clear() override { ref_ = nullptr; }
    const char* kind() const override {
        if constexpr (std::is_same_v<T, GameObject>) return "object";
        else if constexpr (std::is_same_v<T, Transform>) return "transform";
        else return "component";
    }

private:
    Ref<T>& ref_;
};

template <class T>
class RefListAccessT final : public RefListAccess {
public:
    explicit RefListAccessT(std::vector<Ref<T>>& v) : v_(v) {}
    std::size_t size() const override { return v_.size(); }
    void resize(std::size_t n) override { v_.resize(n); }
    // The index is not checked and must be below size(). The returned adapter refers to the
    // element itself, so a resize() that reallocates the vector leaves it dangling.
    std::unique_ptr<RefAccess> at(std::size_t i) override { return std::make_unique<RefAccessT<T>>(v_[i]); }

private:
    std::vector<Ref<T>>& v_;
};

template <class T>
class AssetAccessT final : public AssetAccess {
public:
    explicit AssetAccessT(AssetRef<T>& a) : a_(a) {}
    const std::type_info& type() const override { return typeid(T); }
    const std::string& path() const override { return a_.path; }
    // The cast from void is unchecked: the caller has to make sure that `asset` really holds the
    // type reported by type(). The path is stored even with a null asset, leaving an AssetRef that
    // tests false but still knows its path.
    void set(std::shared_ptr<void> asset, const std::string& path) override {
        a_.ptr = std::static_pointer_cast<T>(asset);
        a_.path = path;
    }

private:
    AssetRef<T>& a_;
};

template <class T>
class AssetListAccessT final : public AssetListAccess {
public:
    explicit AssetListAccessT(std::vector<AssetRef<T>>& v) : v_(v) {}
    std::size_t size() const override { return v_.size(); }
    void resize(std::size_t n) override { v_.resize(n); }
    std::unique_ptr<AssetAccess> at(std::size_t i) override { return std::make_unique<AssetAccessT<T>>(v_[i]); }

private:
    std::vector<AssetRef<T>>& v_;
};

template <class T>
class RecordListAccessT final : public RecordListAccess {
public:
    explicit RecordListAccessT(std::vector<T>& v) : v_(v) {}
    std::size_t size() const override { return v_.size(); }
    // Growing the list default-constructs the new records, so a record type needs a default
    // constructor.
    void resize(std::size_t n) override { v_.resize(n); }
    void reflectAt(std::size_t i, Fields& f) override { v_[i].reflect(f); }

private:
    std::vector<T>& v_;
};

// Branches are tried from top to bottom. A Ref<Transform> goes to reference(), a struct with
// reflect() to record(), a std::vector of such structs to records(), and the rest, such as float
// or std::vector<float>, to value(). Enums also end there and travel as int. The value() overloads
// take non-const references, so a type without its own overload, such as short, does not compile.
template <class T>
void Fields::field(std::string_view name, T& v) {
    if constexpr (detail::IsRef<T>::value) {
        RefAccessT<typename detail::IsRef<T>::type> a(v);
        reference(name, a);
    } else if constexpr (detail::IsRefVec<T>::value) {
        RefListAccessT<typename detail::IsRefVec<T>::type> a(v);
        references(name, a);
    } else if constexpr (detail::IsAsset<T>::value) {
        AssetAccessT<typename detail::IsAsset<T>::type> a(v);
        asset(name, a);
    } else if constexpr (detail::IsAssetVec<T>::value) {
        AssetListAccessT<typename detail::IsAssetVec<T>::type> a(v);
        assets(name, a);
    } else if constexpr (detail::Record<T>) {
        record(name, [&v](Fields& f) { v.reflect(f); });
    } else if constexpr (detail::IsVec<T>::value && detail::Record<typename detail::IsVec<T>::type>) {
        RecordListAccessT<typename detail::IsVec<T>::type> a(v);
        records(name, a);
    } else {
        value(name, v);
    }
}

}  // namespace sb
