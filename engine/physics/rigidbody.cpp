/*
 * Sorts forces by mode into sums that wait for the next physics step, reads the pose straight from
 * the transform, and reflects the settings but not the velocities.
 */
#include "engine/physics/rigidbody.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"

namespace sb {

void Rigidbody::addForce(const Vec3& force, ForceMode mode) {
    // One NaN or infinity would stay in the running sums.
    if (!std::isfinite(force.x) || !std::isfinite(force.y) || !std::isfinite(force.z)) return;
    switch (mode) {
        case ForceMode::Force: pendingForce_ += force; break;
        case ForceMode::Acceleration: pendingAccel_ += force; break;
        // Impulse 10 on mass 2 adds 5 units/s; the floor prevents division by zero.
        case ForceMode::Impulse: pendingVelocity_ += force / std::max(mass, 1e-4f); break;
        case ForceMode::VelocityChange: pendingVelocity_ += force; break;
    }
}

Vec3 Rigidbody::position() const { return transform().position(); }
Quat Rigidbody::rotation() const { return transform().rotation(); }

void Rigidbody::reflect(Fields& f) {
    f.field("mass", mass);
    f.field("drag", drag);
    f.field("angularDrag", angularDrag);
    f.field("useGravity", useGravity);
    f.field("isKinematic", isKinematic);
    f.field("constraints", constraints);
}

}  // namespace sb
