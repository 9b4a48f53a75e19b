#pragma once
// Physics: trigger contacts, rigid bodies and scene queries, on Bullet.
//
// Components (registered by `registerPhysicsComponents()` under these names): BoxCollider, SphereCollider,
// CapsuleCollider (fields `isTrigger`, `center`, `size` / `radius`, `height`, `direction`) and Rigidbody.
// A collider takes part while it is enabled and its object is active; it uses its object's tag, layer and
// world transform, re-read every step, so objects moved by tweens or by setting transforms count.
//
// The step. Once per frame, in Phase::BeforeUpdate (order 100, before update()), with the scaled frame
// time (`Clock::deltaTime`; nothing moves on its own at time scale 0):
//   1. collider poses and shapes are read from their transforms;
//   2. non-kinematic rigid bodies move (gravity, velocity, forces, drag, solid contacts) and their poses
//      are written back to their transforms;
//   3. contacts are found; 4. trigger-enter events are delivered.
// There is no clock of its own and no wall-clock time: the same inputs give the same events and poses.
//
// Trigger contacts. Two colliders are in contact when their shapes overlap (touching counts) and
//   - at least one of them is a trigger, and
//   - at least one of them has a Rigidbody (kinematic or not) on its object or an ancestor, and
//   - they do not belong to the same Rigidbody.
// So two triggers that both lack a rigid body never touch: the runner carries a kinematic rigid body, the triggers of the level pieces carry none.
// Two solid (non-trigger) colliders make no event; they only push non-kinematic bodies apart.
//
// Events. When a contact starts, `onTriggerEnter(other)` runs on every enabled component of each
// collider's object (and of its rigid body's object when that is another object), each getting the other
// collider. Disabled components are not called.
// An object with two colliders touching one trigger makes two contacts, each with its own events.
// A contact that goes on fires nothing more; after the pair separates, overlapping again fires again.
// A collider enabled, or whose object is activated, while it overlaps starts a new contact (and fires);
// disabling or deactivating ends its contacts without an event. Events of a step are delivered in
// creation order of the colliders (the pair's earlier collider first, then by the later one); within
// an event the earlier collider's object hears first. Before each call both colliders are checked: once
// either is disabled, deactivated or destroyed by a handler, the rest of that event is dropped.
// Handlers may move, create, activate, deactivate or destroy anything; such changes count from the next step.
//
// Continuous detection. A collider in continuous motion (it also moved in the previous step, or it was
// moved by `Rigidbody::movePosition`) that moved at most `maxSweepDistance` is swept from its pose at the
// previous step to its current one (translation and rotation, by conservative advancement), so a fast
// object cannot cross a thin trigger between two steps unnoticed: a contact that starts and ends within
// one step still fires once. A collider that was at rest, was just enabled, jumped further than
// `maxSweepDistance` or was passed to `markTeleported` only counts where it ends up: a runner put back
// at a checkpoint does not touch the triggers in between.
//
// Rigid bodies (rigidbody.h). Kinematic bodies follow their transforms. A non-kinematic body is a Bullet
// rigid body made of its solid colliders; it collides with the solid colliders of everything else (static
// objects and kinematic bodies as immovable, other non-kinematic bodies as bodies). A non-kinematic body
// whose colliders are all triggers (the runner when it falls) falls freely through everything and still
// touches triggers on its way; a runner that must stand on the ground while non-kinematic needs a solid
// collider as well. A body with a single solid collider is also swept by Bullet against solid colliders,
// so a fast fall does not pass through a thin roof. Gravity defaults to (0, -9.81, 0). There are no
// collision events between solid colliders and no layer-based collision filtering.
//
// Costs. Every step reads the transform's change count and the fields of every enabled collider, to
// notice moves and edits; only colliders that moved are re-read and re-placed. Colliders enabled in a
// frame enter Bullet's broadphase together, at the next step or query (whichever comes first), so a
// level placing hundreds of them pays one batch, not one tree search each. Colliders without a rigid
// body never pair with each other, so thousands of static level pieces add little beyond that read.
//
// Queries see the current transforms (poses are re-read first while `autoSyncTransforms` is on; the
// shape fields of a collider at rest are re-read at the next step, or by `syncTransforms()`).
// They ignore triggers unless asked: QueryTriggers::Collide, or `queriesHitTriggers` for UseGlobal.
// A ray or sphere that starts inside a collider does not hit that collider. Masks are bit masks of
// layers (`1 << layer`, engine/physics/layer_mask.h); raycasts default to every layer but "Ignore Raycast".
// Hits at equal distance come in creation order of their colliders. Distances are capped at 1e5 units.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"

namespace sb {

class World;
class GameObject;
class Transform;

enum class QueryTriggers { UseGlobal, Ignore, Collide };

struct RaycastHit {
    Vec3 point{0};   // world point on the collider's surface
    Vec3 normal{0};  // world surface normal there, facing the query
    float distance = 0;  // along the query direction from its origin (sphere casts: of the sphere's centre)
    Ref<Collider> collider;

    Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
    GameObject* gameObject() const { return collider ? &collider->gameObject() : nullptr; }
    Transform* transform() const { return collider ? &collider->transform() : nullptr; }
};

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

class Physics {
public:
    explicit Physics(World& world);
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // ---- settings ----
    Vec3 gravity() const { return gravity_; }
    void setGravity(const Vec3& g) { gravity_ = g; }
    bool queriesHitTriggers = false;  // what QueryTriggers::UseGlobal means
    bool autoSyncTransforms = true;   // queries re-read moved transforms first
    float maxSweepDistance = 2.f;     // units per step; further moves are jumps (not swept)

    // ---- queries ----
    std::optional<RaycastHit> raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                                      std::uint32_t layerMask = LayerMask::kDefaultRaycastLayers,
                                      QueryTriggers triggers = QueryTriggers::UseGlobal);
    // Every collider on the ray, nearest first.
    std::vector<RaycastHit> raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                                       std::uint32_t layerMask = LayerMask::kDefaultRaycastLayers,
                                       QueryTriggers triggers = QueryTriggers::UseGlobal);
    // A sphere of `radius` moved from `origin` along `direction`; the first collider it touches.
    std::optional<RaycastHit> sphereCast(const Vec3& origin, float radius, const Vec3& direction,
                                         float maxDistance = kInfinity,
                                         std::uint32_t layerMask = LayerMask::kDefaultRaycastLayers,
                                         QueryTriggers triggers = QueryTriggers::UseGlobal);
    // Colliders overlapping (or touching) the sphere, in creation order.
    std::vector<Collider*> overlapSphere(const Vec3& center, float radius,
                                         std::uint32_t layerMask = LayerMask::kAllLayers,
                                         QueryTriggers triggers = QueryTriggers::UseGlobal);

    // Re-reads every collider's transform now (queries do it themselves while autoSyncTransforms is on).
    void syncTransforms();
    // The next step takes the colliders of `root` and its children where they are, with no sweep.
    void markTeleported(GameObject& root);

    // Whether two colliders were in contact at the last step.
    bool inContact(const Collider& a, const Collider& b) const;

    // One physics step; the world runs it every frame (see above).
    void step();

    std::size_t colliderCount() const;
    std::size_t bodyCount() const;
    std::size_t contactCount() const;

    struct Impl;

private:
    friend class Collider;
    friend class Rigidbody;
    void add(Collider& c);
    void remove(Collider& c);
    void add(Rigidbody& rb);
    void remove(Rigidbody& rb);

    World& world_;
    Vec3 gravity_{0.f, -9.81f, 0.f};
    std::unique_ptr<Impl> impl_;
};

// The physics of the current world (made on first use).
Physics& physics();

void registerPhysicsComponents();

}  // namespace sb
