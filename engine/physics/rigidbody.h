#pragma once
// Rigidbody: makes its object (and the colliders on it and its children) a body of the physics world.
// - Kinematic (`isKinematic` true): follows its transform, moved by code or tweens; it pushes nothing and
//   nothing pushes it, but its colliders touch triggers (and triggers touch them).
// - Non-kinematic: moved by the physics step: gravity (when `useGravity`), `velocity`, forces and drag,
//   and solid contacts with the non-trigger colliders of other objects. Its pose is written back to the
//   transform every step. Code that sets the transform moves the body there (keeping its velocity).
// Switch between the two at any time by setting `isKinematic`; the next step applies it. A body made
// kinematic stops (its velocity is zeroed), so it starts from rest when it is released again. The velocity
// of a kinematic body is not computed from its motion.
// The body's colliders: those on its object and on children that have no rigid body of their own.
// Mass, drag and constraints are read every step; with one solid collider the body turns about that
// collider's centre, with several about the object's origin.
// Units: mass in kilograms, velocity in units per second, angular velocity in degrees per second,
// drag in 1/s (velocity shrinks by `drag` × step time each step).
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/physics/collider.h"

namespace sb {

struct BodyProxy;

// Bits of `Rigidbody::constraints` (world axes).
enum RigidbodyConstraints : int {
    kFreezeNone = 0,
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezePosition = 14,
    kFreezeRotation = 112,
    kFreezeAll = 126,
};

enum class ForceMode {
    Force,           // newtons, over the step time, divided by mass
    Acceleration,    // units/s², over the step time
    Impulse,         // newton-seconds, at once, divided by mass
    VelocityChange,  // units/s, at once
};

class Rigidbody final : public ComponentOf<Rigidbody> {
public:
    static constexpr const char* kTypeName = "Rigidbody";

    float mass = 1.f;           // kg (at least 1e-4)
    float drag = 0.f;           // 1/s
    float angularDrag = 0.05f;  // 1/s
    bool useGravity = true;
    bool isKinematic = false;
    int constraints = kFreezeNone;  // RigidbodyConstraints bits
    Vec3 velocity{0};               // units/s; read back after each step while non-kinematic
    Vec3 angularVelocity{0};        // degrees/s, world axes

    bool freezeRotation() const { return (constraints & kFreezeRotation) == kFreezeRotation; }
    void setFreezeRotation(bool on) {
        constraints = on ? (constraints | kFreezeRotation) : (constraints & ~kFreezeRotation);
    }

    // Applied at the next physics step (non-kinematic bodies only; dropped for kinematic ones).
    void addForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    // Moves the transform now; the next step sweeps the body's colliders from where they were, so the
    // triggers on the way are touched even when the body was at rest.
    void movePosition(const Vec3& position);
    void moveRotation(const Quat& rotation);

    Vec3 position() const;
    Quat rotation() const;

    void reflect(Fields& f) override;
    void onEnable() override;
    void onDisable() override;

private:
    friend class Physics;
    void sweepNextStep();
    detail::ProxySlot<BodyProxy> proxy_;
    Vec3 pendingVelocity_{0};   // velocity change from impulses and velocity changes
    Vec3 pendingForce_{0};      // force (N) and mass-free acceleration, applied over the next step
    Vec3 pendingAccel_{0};
};

}  // namespace sb
