#pragma once
// Collider: the base of the shapes that take part in trigger contacts, solid contacts of falling bodies
// and scene queries (engine/physics/physics.h has the rules). A collider uses its object's tag and layer
// and its world transform: position, rotation and lossy scale; `center` is in the object's local space.
// It takes part while it is enabled and its object is active in the hierarchy.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace sb {

class Physics;
class Rigidbody;
struct ColliderProxy;

// An axis-aligned box in world space.
struct Bounds {
    Vec3 center{0};
    Vec3 extents{0};  // half the size on each axis

    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    Vec3 size() const { return extents * 2.f; }
    bool contains(const Vec3& p) const;
    bool intersects(const Bounds& o) const;
    static Bounds fromMinMax(const Vec3& lo, const Vec3& hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
};

// The unscaled local shape of a collider.
struct ColliderShape {
    enum class Kind : std::uint8_t { Box, Sphere, Capsule };
    Kind kind = Kind::Box;
    Vec3 center{0};  // local space
    Vec3 size{1};    // box: full size on each local axis
    float radius = 0.5f;
    float height = 2.f;  // capsule: end to end, caps included
    int direction = 1;   // capsule axis: 0 x, 1 y, 2 z
    bool operator==(const ColliderShape&) const = default;
};

namespace detail {
// A shape's dimensions after the lossy scale (absolute values), shared by bounds and the physics world.
struct ScaledShape {
    Vec3 halfExtents{0.5f};  // box
    float radius = 0.5f;     // sphere, capsule
    float halfSegment = 0;   // capsule: half the distance between the cap centres
    int axis = 1;            // capsule
};
ScaledShape scaleShape(const ColliderShape& shape, const Vec3& absScale);

// Per-instance engine state that a component copy must not share.
template <class T>
struct ProxySlot {
    T* ptr = nullptr;
    ProxySlot() = default;
    ProxySlot(const ProxySlot&) {}
    ProxySlot& operator=(const ProxySlot&) { return *this; }
};
}  // namespace detail

class Collider : public Component {
public:
    bool isTrigger = false;
    Vec3 center{0};

    // The enabled rigid body on this object or its nearest ancestor that has one; null when none.
    Rigidbody* attachedRigidbody() const;
    // The object's tag and layer (what contact handlers dispatch on).
    const std::string& tag() const;
    bool compareTag(std::string_view t) const;
    int layer() const;
    // World-space box around the collider at its transform's current pose.
    Bounds bounds() const;
    virtual ColliderShape shape() const = 0;

    // Colliders enter and leave the physics world here; a subclass overriding these must call them.
    void onEnable() override;
    void onDisable() override;

protected:
    Collider() = default;
    Collider(const Collider&) = default;
    void reflectCommon(Fields& f);

private:
    friend class Physics;
    friend class Rigidbody;
    detail::ProxySlot<ColliderProxy> proxy_;
};

}  // namespace sb
