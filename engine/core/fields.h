#pragma once
// Named field binding. A component lists its editable fields in `reflect(Fields&)`, once, by the names
// the scene files use. The same listing serves the scene loader (JSON -> fields), template copies
// (references inside the copied tree are redirected to the copy) and dumps.
// Every reference field (Ref<...>) must be listed, or a copy keeps pointing into its template.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace sb {

class GameObject;
class Transform;
class Component;

// Type-erased access to one reference slot.
class RefAccess {
public:
    virtual ~RefAccess() = default;
    // The object the slot points to (the owner of a component or transform), or null.
    virtual GameObject* targetObject() const = 0;
    // Index of the referenced component in its object, -1 for object and transform references.
    virtual int targetComponentIndex() const = 0;
    // Points the slot at `go` (its transform or a component of it). For component slots, `componentIndex`
    // picks the component when >= 0, else the first component of the slot's type. Returns false when
    // the object has no such component.
    virtual bool assign(GameObject* go, int componentIndex) = 0;
    virtual void clear() = 0;
    virtual const char* kind() const = 0;  // "object", "transform" or "component"
};

class RefListAccess {
public:
    virtual ~RefListAccess() = default;
    virtual std::size_t size() const = 0;
    virtual void resize(std::size_t n) = 0;
    virtual std::unique_ptr<RefAccess> at(std::size_t i) = 0;
};

// Assets that are not scene objects (materials, clips, sprites, meshes, animator controllers, ...):
// shared, immutable once loaded, addressed by their asset path.
template <class T>
struct AssetRef {
    std::shared_ptr<T> ptr;
    std::string path;
    T* get() const { return ptr.get(); }
    T* operator->() const { return ptr.get(); }
    explicit operator bool() const { return ptr != nullptr; }
};

class AssetAccess {
public:
    virtual ~AssetAccess() = default;
    virtual const std::type_info& type() const = 0;
    virtual const std::string& path() const = 0;
    virtual void set(std::shared_ptr<void> asset, const std::string& path) = 0;
};

class AssetListAccess {
public:
    virtual ~AssetListAccess() = default;
    virtual std::size_t size() const = 0;
    virtual void resize(std::size_t n) = 0;
    virtual std::unique_ptr<AssetAccess> at(std::size_t i) = 0;
};

class Fields;

// A list of records (plain structs with `void reflect(Fields&)`).
class RecordListAccess {
public:
    virtual ~RecordListAccess() = default;
    virtual std::size_t size() const = 0;
    virtual void resize(std::size_t n) = 0;
    virtual void reflectAt(std::size_t i, Fields& f) = 0;
};

class Fields {
public:
    virtual ~Fields() = default;

    virtual void value(std::string_view name, bool& v) = 0;
    virtual void value(std::string_view name, int& v) = 0;
    virtual void value(std::string_view name, float& v) = 0;
    virtual void value(std::string_view name, double& v) = 0;
    virtual void value(std::string_view name, std::string& v) = 0;
    virtual void value(std::string_view name, Vec2& v) = 0;
    virtual void value(std::string_view name, Vec3& v) = 0;
    virtual void value(std::string_view name, Vec4& v) = 0;
    virtual void value(std::string_view name, Color& v) = 0;
    virtual void value(std::string_view name, std::vector<int>& v) = 0;
    virtual void value(std::string_view name, std::vector<float>& v) = 0;
    virtual void value(std::string_view name, std::vector<std::string>& v) = 0;
    virtual void value(std::string_view name, std::vector<Vec3>& v) = 0;
    virtual void reference(std::string_view name, RefAccess& r) = 0;
    virtual void references(std::string_view name, RefListAccess& r) = 0;
    virtual void asset(std::string_view name, AssetAccess& a) = 0;
    virtual void assets(std::string_view name, AssetListAccess& list) = 0;
    virtual void record(std::string_view name, const std::function<void(Fields&)>& reflect) = 0;
    virtual void records(std::string_view name, RecordListAccess& list) = 0;

    // Conveniences that route typed fields to the erased slots above.
    template <class E>
        requires std::is_enum_v<E>
    void value(std::string_view name, E& e) {
        int v = static_cast<int>(e);
        value(name, v);
        e = static_cast<E>(v);
    }
    template <class T>
    void field(std::string_view name, T& v);
};

}  // namespace sb
