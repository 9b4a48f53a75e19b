// Rigid bodies: the Bullet bodies that stand for non-kinematic rigid bodies, and their sync.
#include "engine/physics/physics_impl.h"

namespace sb {

// Keeps one Bullet body in step with each non-kinematic rigid body, carrying state in before a
// step and out after it. ensureBulletBody has to run before prepareBody and writeBack, since both
// dereference b.body. All of them share the proxy's written values: a component field that still
// equals what was last written is taken as untouched by the game, so Bullet's own value wins.
// b.local links the two frames, multiplied in on the way to Bullet and inverted on the way back.
void Physics::Impl::destroyBulletBody(BodyProxy& b) {
    if (b.body) dynamics.removeRigidBody(b.body.get());
    b.body.reset();
    b.compound.reset();
    b.placeholder.reset();
    b.parts.clear();
}

btTransform Physics::Impl::objectPose(const Rigidbody& rb) {
    return btTransform(bt(glm::normalize(rb.transform().rotation())), bt(rb.transform().position()));
}

void Physics::Impl::ensureBulletBody(BodyProxy& b) {
    Rigidbody& rb = *b.rb;
    const btTransform pose = objectPose(rb);
    const btTransform inv = pose.inverse();
    std::vector<BodyProxy::Part> parts;
    // Part poses are relative to the object: with no rotation, an object at x=10 and a collider at
    // x=12 give a local x of 2.
    for (ColliderProxy* p : b.colliders)
        if (!p->trigger) parts.push_back({p->shape.get(), inv * p->pose});
    // Bullet treats zero mass as static, so zero and negative masses become 1e-4, and a non-finite
    // one becomes 1.
    const float mass = std::max(std::isfinite(rb.mass) ? rb.mass : 1.f, 1e-4f);
    bool same = b.body && !b.dirty && parts.size() == b.parts.size() && mass == b.builtMass;
    for (std::size_t i = 0; same && i < parts.size(); ++i) {
        const auto& x = parts[i];
        const auto& y = b.parts[i];
        // The dot product is taken absolute because q and -q are the same rotation. 1e-8 is a
        // squared length, so parts may drift by 1e-4 before a rebuild.
        same = x.shape == y.shape && (x.local.getOrigin() - y.local.getOrigin()).length2() < 1e-8f &&
               std::abs(x.local.getRotation().dot(y.local.getRotation())) > 1.f - 1e-6f;
    }
    if (same) return;

    Vec3 lin = rb.velocity, ang = glm::radians(rb.angularVelocity);
    if (b.body && rb.velocity == b.writtenVel) lin = vec(b.body->getLinearVelocity());
    if (b.body && rb.angularVelocity == b.writtenAngVel) ang = vec(b.body->getAngularVelocity());
    // Frees the old body and clears b.parts, so the velocities are read before it and the new
    // parts stored after it.
    destroyBulletBody(b);
    b.parts = std::move(parts);
    b.builtMass = mass;
    btCollisionShape* shape = nullptr;
    b.local = btTransform::getIdentity();
    if (b.parts.empty()) {
        b.placeholder = std::make_unique<btSphereShape>(0.05f);
        shape = b.placeholder.get();
    } else if (b.parts.size() == 1) {
        shape = const_cast<btCollisionShape*>(b.parts[0].shape);
        b.local = b.parts[0].local;
    } else {
        b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.parts.size()));
        for (auto& part : b.parts)
            b.compound->addChildShape(part.local, const_cast<btCollisionShape*>(part.shape));
        shape = b.compound.get();
    }
    btVector3 inertia(0, 0, 0);
    shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = pose * b.local;
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(static_cast<ProxyBase*>(&b));
    // Set before the body is added, because addRigidBody otherwise gives it the world's gravity.
    b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    const int mask = b.parts.empty() ? 0 : (kGroupStatic | kGroupBody | kGroupDynamic);
    dynamics.addRigidBody(b.body.get(), kGroupDynamic, mask);
    b.body->forceActivationState(DISABLE_DEACTIVATION);
    b.body->setLinearVelocity(bt(lin));
    b.body->setAngularVelocity(bt(ang));
    if (b.parts.size() == 1) {
        // Bullet's own sweep against solid colliders, for a body that moves more than its size in a step.
        btVector3 lo, hi;
        shape->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 size = hi - lo;
        // A box of 1 x 0.2 x 2 gives r = 0.1, so sweeping starts beyond 0.1 of motion per step,
        // with a sphere of radius 0.08.
        const float r = 0.5f * std::min({size.x(), size.y(), size.z()});
        b.body->setCcdMotionThreshold(r);
        b.body->setCcdSweptSphereRadius(0.8f * r);
    }
    // Records the current pose as written, so prepareBody does not take the fresh body for a
    // teleported one.
    b.written = true;
    b.writtenPos = rb.transform().position();
    b.writtenRot = rb.transform().rotation();
    b.dirty = false;
}

void Physics::Impl::prepareBody(BodyProxy& b, float dt) {
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    const Transform& t = rb.transform();
    const Vec3 pos = t.position();
    const Quat rot = t.rotation();
    if (!b.written || glm::length(pos - b.writtenPos) > kTeleportSlop || !sameRotation(rot, b.writtenRot)) {
        // Moved by the game: the body goes there and keeps its velocity.
        const btTransform tr = btTransform(bt(glm::normalize(rot)), bt(pos)) * b.local;
        body.setWorldTransform(tr);
        body.setInterpolationWorldTransform(tr);
    }
    const float mass = b.builtMass;
    Vec3 v = rb.velocity == b.writtenVel ? vec(body.getLinearVelocity()) : rb.velocity;
    Vec3 w = rb.angularVelocity == b.writtenAngVel ? vec(body.getAngularVelocity()) : glm::radians(rb.angularVelocity);
    // A force of 10 on mass 2 over 0.02 s adds 0.1; pending velocity is added whole.
    v += rb.pendingVelocity_ + (rb.pendingForce_ / mass + rb.pendingAccel_) * dt;
    rb.pendingVelocity_ = rb.pendingForce_ = rb.pendingAccel_ = Vec3(0);
    // Clamped at zero so strong drag stops the body instead of reversing it: drag 60 at 0.02 s
    // would give -0.2.
    v *= std::max(0.f, 1.f - std::max(0.f, rb.drag) * dt);
    w *= std::max(0.f, 1.f - std::max(0.f, rb.angularDrag) * dt);
    const int c = rb.constraints;
    const btVector3 lin(c & kFreezePositionX ? 0 : 1, c & kFreezePositionY ? 0 : 1, c & kFreezePositionZ ? 0 : 1);
    const btVector3 ang(c & kFreezeRotationX ? 0 : 1, c & kFreezeRotationY ? 0 : 1, c & kFreezeRotationZ ? 0 : 1);
    body.setLinearFactor(lin);
    body.setAngularFactor(ang);
    // The factors only scale what Bullet applies later, so velocity already held on a frozen axis
    // is zeroed here.
    body.setLinearVelocity(bt(v) * lin);
    body.setAngularVelocity(bt(w) * ang);
    body.setGravity(rb.useGravity ? bt(owner.gravity()) : btVector3(0, 0, 0));
    body.activate(true);
}

void Physics::Impl::writeBack(BodyProxy& b) {
    Rigidbody& rb = *b.rb;
    Transform& t = rb.transform();
    const btTransform tr = b.body->getWorldTransform() * b.local.inverse();
    t.setPosition(vec(tr.getOrigin()));
    if (!rb.freezeRotation()) t.setRotation(quat(tr.getRotation()));
    // Read back from the transform, not from tr, so rounding in the setters cannot look like a
    // move by the game.
    b.writtenPos = t.position();
    b.writtenRot = t.rotation();
    rb.velocity = vec(b.body->getLinearVelocity());
    rb.angularVelocity = glm::degrees(vec(b.body->getAngularVelocity()));
    b.writtenVel = rb.velocity;
    b.writtenAngVel = rb.angularVelocity;
    b.written = true;
}

}  // namespace sb
