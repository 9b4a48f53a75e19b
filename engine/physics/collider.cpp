/*
 * Turns collider fields and transforms into world-space sizes and boxes. Each shape() copies a
 * component's raw fields into a ColliderShape. scaleShape() cleans those values and applies the
 * absolute scale, and bounds() then adds the world rotation and position. Cleaning happens only in
 * scaleShape(), so shape() may return negative, zero or non-finite values.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"

namespace sb {

namespace {
// Degenerate sizes would break the collision algorithms; the smallest collider is a tenth of a millimetre.
constexpr float kMinExtent = 1e-4f;

// std::max(NaN, kMinExtent) returns NaN, so non-finite fields must be replaced before the clamps
// below.
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

bool Bounds::contains(const Vec3& p) const {
    const Vec3 d = glm::abs(p - center);
    return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}

bool Bounds::intersects(const Bounds& o) const {
    const Vec3 d = glm::abs(o.center - center);
    // Boxes overlap when the centre distance on each axis is at most the sum of half sizes;
    // extents 1 and 0.5 still touch at distance 1.5.
    const Vec3 e = extents + o.extents;
    return d.x <= e.x && d.y <= e.y && d.z <= e.z;
}

namespace detail {
// Fills only the members the shape's kind uses; the rest keep their defaults, so read the result
// together with the kind.
ScaledShape scaleShape(const ColliderShape& shape, const Vec3& absScale) {
    ScaledShape out;
    switch (shape.kind) {
        case ColliderShape::Kind::Box:
            for (int i = 0; i < 3; ++i)
                out.halfExtents[i] = std::max(std::abs(finiteOr(shape.size[i], 0.f)) * 0.5f * absScale[i], kMinExtent);
            break;
        case ColliderShape::Kind::Sphere: {
            // A sphere stays round under uneven scale by taking the largest axis: radius 0.5 at
            // scale (1, 2, 3) becomes 1.5.
            const float s = std::max({absScale.x, absScale.y, absScale.z});
            out.radius = std::max(std::abs(finiteOr(shape.radius, 0.f)) * s, kMinExtent);
            break;
        }
        case ColliderShape::Kind::Capsule: {
            // Clamped because the axis indexes absScale here and a rotation column in bounds().
            out.axis = std::clamp(shape.direction, 0, 2);
            const float along = absScale[out.axis];
            const float across = std::max(absScale[(out.axis + 1) % 3], absScale[(out.axis + 2) % 3]);
            out.radius = std::max(std::abs(finiteOr(shape.radius, 0.f)) * across, kMinExtent);
            const float height = std::abs(finiteOr(shape.height, 0.f)) * along;
            // Uses the scaled radius, so it must follow it. Height 2 and radius 0.5 give 0.5; a
            // height below the diameter gives 0, leaving a sphere.
            out.halfSegment = std::max(0.f, height * 0.5f - out.radius);
            break;
        }
    }
    return out;
}
}  // namespace detail

void Collider::reflectCommon(Fields& f) {
    f.field("isTrigger", isTrigger);
    f.field("center", center);
}

const std::string& Collider::tag() const { return gameObject().tag; }
bool Collider::compareTag(std::string_view t) const { return gameObject().tag == t; }
int Collider::layer() const { return gameObject().layer; }

Rigidbody* Collider::attachedRigidbody() const {
    // A disabled or inactive body is passed over and the walk continues to the parents. Nothing is
    // cached, so reparenting shows on the next call.
    for (const Transform* t = &transform(); t; t = t->parent())
        for (auto& c : t->gameObject().components())
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

Bounds Collider::bounds() const {
    const ColliderShape s = shape();
    const Transform& t = transform();
    const detail::ScaledShape d = detail::scaleShape(s, glm::abs(t.lossyScale()));
    const glm::mat3 r = glm::mat3_cast(t.rotation());
    const Vec3 c = t.transformPoint(s.center);
    Vec3 e{0};
    switch (s.kind) {
        case ColliderShape::Kind::Box:
            // Sums each rotated half axis's reach along the world axes. Half extents (2, 1, 1)
            // turned 45 degrees about y reach (2 + 1) * 0.707 = 2.12 on x.
            for (int i = 0; i < 3; ++i) e += glm::abs(r[i]) * d.halfExtents[i];
            break;
        case ColliderShape::Kind::Sphere:
            e = Vec3(d.radius);
            break;
        case ColliderShape::Kind::Capsule:
            // The segment's reach depends on rotation, the caps' does not, so the radius is added
            // equally on every axis.
            e = glm::abs(r[d.axis]) * d.halfSegment + Vec3(d.radius);
            break;
    }
    return {c, e};
}

void BoxCollider::reflect(Fields& f) {
    reflectCommon(f);
    f.field("size", size);
}
ColliderShape BoxCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Box;
    s.center = center;
    s.size = size;
    return s;
}

void SphereCollider::reflect(Fields& f) {
    reflectCommon(f);
    f.field("radius", radius);
}
ColliderShape SphereCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Sphere;
    s.center = center;
    s.radius = radius;
    return s;
}

void CapsuleCollider::reflect(Fields& f) {
    reflectCommon(f);
    f.field("radius", radius);
    f.field("height", height);
    f.field("direction", direction);
}
ColliderShape CapsuleCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    s.center = center;
    s.radius = radius;
    s.height = height;
    s.direction = direction;
    return s;
}

}  // namespace sb
