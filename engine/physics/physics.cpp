/*
 * Connects the public Physics interface and the component hooks to Impl, which does the stepping
 * and queries. Enabling a collider or body registers it with the current world's Physics, and its
 * proxy_ then links it to that registration. The world calls step() each frame through the system
 * added in the constructor.
 */
#include "engine/physics/physics.h"

#include "engine/physics/physics_impl.h"

namespace sb {


// ---------------------------------------------------------------------------------------------------

Physics::Physics(World& world) : world_(world), impl_(std::make_unique<Impl>(*this, world)) {
    // The callback holds this, so the destructor must remove the system under the same name.
    world_.addSystem(Phase::BeforeUpdate, 100, "physics", [this] { step(); });
}

namespace {
// The last physics `physics()` found, and its world: the game asks several times a frame, and the
// world's lookup by type costs more than a sweep's setup.
Physics* gLastPhysics = nullptr;
const World* gLastWorld = nullptr;
}  // namespace

Physics::~Physics() {
    // A later world could be allocated at the same address, and physics() would then return this
    // destroyed object.
    if (gLastPhysics == this) {
        gLastPhysics = nullptr;
        gLastWorld = nullptr;
    }
    world_.removeSystem("physics");
    impl_.reset();
}

void Physics::step() { impl_->step(); }

void Physics::add(Collider& c) { impl_->addCollider(c); }
void Physics::remove(Collider& c) {
    // A null proxy means the collider is not registered, so there is nothing to remove.
    if (c.proxy_.ptr) impl_->removeCollider(c.proxy_.ptr);
}
void Physics::add(Rigidbody& rb) { impl_->addBody(rb); }
void Physics::remove(Rigidbody& rb) {
    if (rb.proxy_.ptr) impl_->removeBody(rb.proxy_.ptr);
}

void Physics::syncTransforms() { impl_->syncAll(true); }

void Physics::markTeleported(GameObject& root) {
    // Colliders without a proxy are skipped, so one enabled after this call is not marked.
    for (Collider* c : root.getComponentsInChildren<Collider>(true))
        if (ColliderProxy* p = c->proxy_.ptr) {
            p->teleported = true;
            p->impl->track(*p);
        }
}

bool Physics::inContact(const Collider& a, const Collider& b) const {
    ColliderProxy* x = a.proxy_.ptr;
    ColliderProxy* y = b.proxy_.ptr;
    if (!x || !y) return false;
    // Contacts are kept sorted as pairs with the lower proxy address first. Building the key the
    // same way makes the argument order irrelevant and lets the binary search work.
    const Impl::Pair key(std::min(x, y), std::max(x, y));
    return std::binary_search(impl_->contacts.begin(), impl_->contacts.end(), key);
}

std::size_t Physics::colliderCount() const { return impl_->colliders.size(); }
std::size_t Physics::bodyCount() const { return impl_->bodies.size(); }
std::size_t Physics::contactCount() const { return impl_->contacts.size(); }

std::optional<RaycastHit> Physics::raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                                           std::uint32_t layerMask, QueryTriggers triggers) {
    auto hits = impl_->ray(origin, direction, maxDistance, layerMask, triggers, false);
    if (hits.empty()) return std::nullopt;
    return hits.front();
}

std::vector<RaycastHit> Physics::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                            std::uint32_t layerMask, QueryTriggers triggers) {
    return impl_->ray(origin, direction, maxDistance, layerMask, triggers, true);
}

std::optional<RaycastHit> Physics::sphereCast(const Vec3& origin, float radius, const Vec3& direction,
                                              float maxDistance, std::uint32_t layerMask, QueryTriggers triggers) {
    return impl_->sphere(origin, radius, direction, maxDistance, layerMask, triggers);
}

std::vector<Collider*> Physics::overlapSphere(const Vec3& center, float radius, std::uint32_t layerMask,
                                              QueryTriggers triggers) {
    return impl_->overlap(center, radius, layerMask, triggers);
}

Physics& physics() {
    World& w = world();
    // The cache holds one world; when the current world changes, the lookup runs again and
    // replaces both pointers.
    if (gLastPhysics && gLastWorld == &w) return *gLastPhysics;
    gLastPhysics = &w.ext<Physics>();
    gLastWorld = &w;
    return *gLastPhysics;
}

// ---------------------------------------------------------------------------------------------------
// Component hooks that reach into the physics world.

void Collider::onEnable() { physics().add(*this); }

void Collider::onDisable() {
    // Goes through the proxy's own Impl rather than physics(), so the collider leaves the Physics
    // it was registered with even if another world is current by then.
    if (ColliderProxy* p = proxy_.ptr) p->impl->owner.remove(*this);
}

void Rigidbody::onEnable() { physics().add(*this); }

void Rigidbody::onDisable() {
    if (Physics* p = world().findExt<Physics>()) p->remove(*this);
    // Cleared even when no Physics was found, so no stale proxy pointer is left behind.
    proxy_.ptr = nullptr;
}

void Rigidbody::sweepNextStep() {
    // Children that belong to a nearer enabled body are left out, since this body's move should
    // not force a sweep on them.
    for (Collider* c : gameObject().getComponentsInChildren<Collider>())
        if (ColliderProxy* p = c->proxy_.ptr; p && c->attachedRigidbody() == this) {
            p->forceSweep = true;
            p->impl->track(*p);
        }
}

void Rigidbody::movePosition(const Vec3& position) {
    // The transform changes at once; the flags set next only affect how the coming step treats the
    // move. Without them a body that was at rest would count only where it ends up, missing
    // triggers on the way.
    transform().setPosition(position);
    sweepNextStep();
}

void Rigidbody::moveRotation(const Quat& rotation) {
    transform().setRotation(rotation);
    sweepNextStep();
}

void registerPhysicsComponents() {
    ComponentRegistry::add<BoxCollider>();
    ComponentRegistry::add<SphereCollider>();
    ComponentRegistry::add<CapsuleCollider>();
    ComponentRegistry::add<Rigidbody>();
}

}  // namespace sb
