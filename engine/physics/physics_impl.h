#pragma once
// The physics world's inner state, shared by its source files: proxies, the Bullet world, and the
// steps. Private to engine/physics/physics*.cpp.
#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "engine/base/log.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"

namespace sb {

namespace physics_detail {

// Broadphase groups. Colliders without a rigid body never pair with each other, which keeps the
// thousands of static level colliders out of the pair cache.
constexpr int kGroupStatic = 1 << 6;   // colliders with no rigid body
constexpr int kGroupBody = 1 << 7;     // colliders of a rigid body (kinematic or not)
constexpr int kGroupDynamic = 1 << 8;  // Bullet bodies standing for non-kinematic rigid bodies

constexpr float kMaxQueryDistance = 1e5f;
constexpr btScalar kTouchSlop = btScalar(1e-5);  // a separation this small still counts as touching
constexpr float kInsideSlop = 1e-5f;             // a query origin this close to a surface is outside
constexpr float kTeleportSlop = 1e-5f;           // transform moves of non-kinematic bodies below this are ours

inline btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat quat(const btQuaternion& q) { return glm::normalize(Quat(q.w(), q.x(), q.y(), q.z())); }

inline bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool finite(const Quat& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

inline bool sameRotation(const Quat& a, const Quat& b) { return std::abs(glm::dot(a, b)) > 1.f - 1e-6f; }

}  // namespace physics_detail
using namespace physics_detail;  // a private header: the physics module's own files only

// ---------------------------------------------------------------------------------------------------
// Proxies: what the physics world keeps per collider and per rigid body. Bullet objects point back to
// them through their user pointer.

struct ProxyBase {
    enum class Kind : std::uint8_t { Collider, Body };
    explicit ProxyBase(Kind k) : kind(k) {}
    Kind kind;
};

struct ColliderProxy : ProxyBase {
    ColliderProxy() : ProxyBase(Kind::Collider) {}
    Physics::Impl* impl = nullptr;
    Collider* collider = nullptr;
    std::uint64_t order = 0;  // creation order of the collider
    std::size_t index = 0;
    std::unique_ptr<btConvexShape> shape;
    std::unique_ptr<btCollisionObject> object;
    ColliderShape desc;  // what the shape was built from
    Vec3 scale{-1};
    bool warnedNotFinite = false;
    bool tracked = false;  // in Impl::tracked

    btTransform pose = btTransform::getIdentity();       // where it is now
    btTransform stepPose = btTransform::getIdentity();   // where it was at the end of the last step
    btTransform sweepFrom = btTransform::getIdentity();  // start of this step's sweep
    bool hasStepPose = false;
    bool movedLastStep = false;
    bool sweeping = false;
    bool aabbSwept = false;
    bool forceSweep = false;
    bool teleported = false;

    // What decides the pairs it may form. `catBody` is the body its broadphase filter was made for.
    bool inWorld = false;
    bool waiting = false;        // in Impl::waiting, to enter the broadphase at the next flush
    std::size_t waitingIndex = 0;
    bool trigger = false;
    bool bodyDynamic = false;
    BodyProxy* catBody = nullptr;
    bool catHasBody = false;  // stays set when that body goes away, so the filter gets remade
};

struct BodyProxy : ProxyBase {
    BodyProxy() : ProxyBase(Kind::Body) {}
    Rigidbody* rb = nullptr;
    std::size_t index = 0;
    bool dynamic = false;
    bool dirty = true;
    std::vector<ColliderProxy*> colliders;  // this step's colliders of the body

    // The Bullet body of a non-kinematic rigid body and what it was built from.
    struct Part {
        const btCollisionShape* shape;
        btTransform local;
    };
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btSphereShape> placeholder;
    std::unique_ptr<btRigidBody> body;
    std::vector<Part> parts;
    float builtMass = 0;
    // The Bullet body's frame in the object's frame: the one collider's pose when there is a single
    // solid collider (Bullet sweeps only convex bodies), identity for a compound.
    btTransform local = btTransform::getIdentity();

    // What the last step wrote to the component, to tell our writes from the game's.
    bool written = false;
    Vec3 writtenPos{0};
    Quat writtenRot{1, 0, 0, 0};
    Vec3 writtenVel{0};
    Vec3 writtenAngVel{0};
};

namespace physics_detail {

inline const ProxyBase* proxyOf(const btCollisionObject* o) {
    return o ? static_cast<const ProxyBase*>(o->getUserPointer()) : nullptr;
}
inline const ProxyBase* proxyOf(const btBroadphaseProxy* p) {
    return p ? proxyOf(static_cast<const btCollisionObject*>(p->m_clientObject)) : nullptr;
}
inline const ColliderProxy& asCollider(const ProxyBase& p) { return static_cast<const ColliderProxy&>(p); }
inline const BodyProxy& asBody(const ProxyBase& p) { return static_cast<const BodyProxy&>(p); }

inline bool colliderPairAllowed(const ColliderProxy& x, const ColliderProxy& y) {
    return (x.trigger || y.trigger) && (x.catHasBody || y.catHasBody) && x.catBody != y.catBody;
}

inline bool pairAllowed(const ProxyBase& a, const ProxyBase& b) {
    if (a.kind == ProxyBase::Kind::Collider && b.kind == ProxyBase::Kind::Collider)
        return colliderPairAllowed(asCollider(a), asCollider(b));
    if (a.kind == ProxyBase::Kind::Body && b.kind == ProxyBase::Kind::Body) return true;
    const BodyProxy& d = asBody(a.kind == ProxyBase::Kind::Body ? a : b);
    const ColliderProxy& c = asCollider(a.kind == ProxyBase::Kind::Body ? b : a);
    // A non-kinematic body meets solid colliders of other objects; those of other non-kinematic bodies
    // are met through those bodies.
    return !c.trigger && c.catBody != &d && !c.bodyDynamic;
}

struct PairFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const ProxyBase* a = proxyOf(p0);
        const ProxyBase* b = proxyOf(p1);
        if (!a || !b) return true;
        return pairAllowed(*a, *b);
    }
};

// Collider pairs are ours (trigger contacts); Bullet only solves pairs with a non-kinematic body.
inline void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    const ProxyBase* a = proxyOf(pair.m_pProxy0);
    const ProxyBase* b = proxyOf(pair.m_pProxy1);
    if (a && b && a->kind == ProxyBase::Kind::Collider && b->kind == ProxyBase::Kind::Collider) return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// Keeps the deepest contact point an algorithm reports, without touching any manifold.
struct TouchResult final : btManifoldResult {
    TouchResult(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) : btManifoldResult(a, b) {}
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override {
        any = true;
        minDepth = std::min(minDepth, depth);
    }
    bool any = false;
    btScalar minDepth = BT_LARGE_FLOAT;
};

inline std::unique_ptr<btConvexShape> makeShape(const ColliderShape& desc, const Vec3& absScale) {
    const detail::ScaledShape s = detail::scaleShape(desc, absScale);
    switch (desc.kind) {
        case ColliderShape::Kind::Box: {
            auto box = std::make_unique<btBoxShape>(bt(s.halfExtents));
            // Bullet rounds box corners by the margin; keep it small next to thin triggers.
            const float smallest = std::min({s.halfExtents.x, s.halfExtents.y, s.halfExtents.z});
            box->setMargin(std::min(0.04f, 0.25f * smallest));
            return box;
        }
        case ColliderShape::Kind::Sphere:
            return std::make_unique<btSphereShape>(s.radius);
        case ColliderShape::Kind::Capsule:
            switch (s.axis) {
                case 0: return std::make_unique<btCapsuleShapeX>(s.radius, 2.f * s.halfSegment);
                case 2: return std::make_unique<btCapsuleShapeZ>(s.radius, 2.f * s.halfSegment);
                default: return std::make_unique<btCapsuleShape>(s.radius, 2.f * s.halfSegment);
            }
    }
    return nullptr;
}

// Whether a world point lies inside a shape (by more than kInsideSlop).
inline bool containsPoint(const btConvexShape& shape, const btTransform& pose, const btVector3& point) {
    const btVector3 l = pose.invXform(point);
    switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const btVector3 h = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
            return std::abs(l.x()) < h.x() - kInsideSlop && std::abs(l.y()) < h.y() - kInsideSlop &&
                   std::abs(l.z()) < h.z() - kInsideSlop;
        }
        case SPHERE_SHAPE_PROXYTYPE:
            return l.length() < static_cast<const btSphereShape&>(shape).getRadius() - kInsideSlop;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& c = static_cast<const btCapsuleShape&>(shape);
            const int axis = c.getUpAxis();
            btVector3 onSegment(0, 0, 0);
            onSegment[axis] = std::clamp(l[axis], -c.getHalfHeight(), c.getHalfHeight());
            return (l - onSegment).length() < c.getRadius() - kInsideSlop;
        }
        default:
            return false;
    }
}

}  // namespace physics_detail

// ---------------------------------------------------------------------------------------------------

struct Physics::Impl {
    Impl(Physics& o, World& w) : owner(o), world(w) {
        dispatcher.setNearCallback(&nearCallback);
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        dynamics.setForceUpdateAllAabbs(false);
        dynamics.setGravity(btVector3(0, 0, 0));  // gravity is set per body
        scratchShape = std::make_unique<btSphereShape>(0.01f);
        scratchA.setCollisionShape(scratchShape.get());
        scratchB.setCollisionShape(scratchShape.get());
        scratchManifold = dispatcher.getNewManifold(&scratchA, &scratchB);
        scratchManifold->setContactBreakingThreshold(0.001f);
    }

    ~Impl() {
        for (auto& b : bodies) {
            destroyBulletBody(*b);
            b->rb->proxy_.ptr = nullptr;
        }
        for (auto& p : colliders) {
            if (p->inWorld) dynamics.removeCollisionObject(p->object.get());
            p->collider->proxy_.ptr = nullptr;
        }
        dispatcher.releaseManifold(scratchManifold);
    }

    Physics& owner;
    World& world;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    std::unique_ptr<btSphereShape> scratchShape;
    btCollisionObject scratchA, scratchB;
    btPersistentManifold* scratchManifold = nullptr;

    enum class ShapeType : std::uint8_t { Box, Sphere, Capsule, Other };

    // What the every-step scan of all colliders reads, kept together (parallel to `colliders`): most
    // colliders never move, and the scan should cost little more than reading their transforms' counts.
    struct Scan {
        const Transform* transform = nullptr;
        Collider* collider = nullptr;
        ColliderProxy* proxy = nullptr;
        std::uint64_t seenCount = 0;  // the transform's change count when `seen` was read
        const Transform* parent = nullptr;
        BodyProxy* body = nullptr;  // its rigid body, looked up again when bodies or its parent change
        std::uint64_t bodyEpoch = 0;
        BodyProxy* catBody = nullptr;  // mirrors of the proxy's category
        std::uint8_t cat = 0xFF;
        bool seenValid = false;
        ShapeType type = ShapeType::Other;
        ColliderShape desc;  // as last read
        Mat4 seen{0};        // read only when the change count moved
    };
    static std::uint8_t categoryBits(bool trigger, bool hasBody, bool dynamic) {
        return std::uint8_t((trigger ? 1 : 0) | (hasBody ? 2 : 0) | (dynamic ? 4 : 0));
    }

    // The every-step checks, kept small and inline: nearly every collider passes both.
    bool categoryCurrent(const Scan& e) const {
        if (e.bodyEpoch != bodyEpoch || e.parent != e.transform->parent()) return false;
        const bool dyn = e.body && e.body->dynamic;
        return categoryBits(e.collider->isTrigger, e.body != nullptr, dyn) == e.cat && e.body == e.catBody;
    }
    static bool poseUnchanged(const Scan& e) {
        return e.seenValid && e.transform->changeCount() == e.seenCount;
    }
    static bool unchanged(const Scan& e) {
        if (!poseUnchanged(e)) return false;
        const Collider& c = *e.collider;
        switch (e.type) {
            case ShapeType::Box:
                return c.center == e.desc.center && static_cast<const BoxCollider&>(c).size == e.desc.size;
            case ShapeType::Sphere:
                return c.center == e.desc.center && static_cast<const SphereCollider&>(c).radius == e.desc.radius;
            case ShapeType::Capsule: {
                const auto& k = static_cast<const CapsuleCollider&>(c);
                return c.center == e.desc.center && k.radius == e.desc.radius && k.height == e.desc.height &&
                       k.direction == e.desc.direction;
            }
            case ShapeType::Other:
                break;
        }
        return c.shape() == e.desc;
    }
    static ShapeType typeOf(const Collider& c) {
        if (dynamic_cast<const BoxCollider*>(&c)) return ShapeType::Box;
        if (dynamic_cast<const SphereCollider*>(&c)) return ShapeType::Sphere;
        if (dynamic_cast<const CapsuleCollider*>(&c)) return ShapeType::Capsule;
        return ShapeType::Other;
    }

    std::vector<std::unique_ptr<ColliderProxy>> colliders;
    std::vector<Scan> scan;
    std::vector<ColliderProxy*> tracked;  // moved this step or the last one, or flagged
    std::vector<ColliderProxy*> waiting;  // made or re-filtered since the last flush, not in the broadphase yet
    std::vector<std::unique_ptr<BodyProxy>> bodies;
    std::uint64_t bodyEpoch = 1;
    using Pair = std::pair<ColliderProxy*, ColliderProxy*>;
    std::vector<Pair> contacts;  // sorted; pairs in contact at the last step
    std::vector<Pair> found;

    // ---- registration ----

    void addCollider(Collider& c) {
        if (c.proxy_.ptr) return;
        auto p = std::make_unique<ColliderProxy>();
        p->impl = this;
        p->collider = &c;
        p->order = c.instanceId();
        p->index = colliders.size();
        p->object = std::make_unique<btCollisionObject>();
        p->object->setUserPointer(static_cast<ProxyBase*>(p.get()));
        c.proxy_.ptr = p.get();
        Scan entry;
        entry.transform = &c.transform();
        entry.collider = &c;
        entry.proxy = p.get();
        entry.type = typeOf(c);
        colliders.push_back(std::move(p));
        scan.push_back(entry);
        const std::size_t i = scan.size() - 1;
        syncPose(i, true);  // shape and pose first, so it enters the broadphase where it is
        refreshCategory(i);
    }

    void track(ColliderProxy& p) {
        if (p.tracked) return;
        p.tracked = true;
        tracked.push_back(&p);
    }

    void removeCollider(ColliderProxy* p) {
        std::erase_if(contacts, [&](const Pair& q) { return q.first == p || q.second == p; });
        dropFromBodies(p->shape.get());
        if (p->inWorld) dynamics.removeCollisionObject(p->object.get());
        stopWaiting(*p);
        p->collider->proxy_.ptr = nullptr;
        if (p->tracked) std::erase(tracked, p);
        const std::size_t i = p->index;
        if (i + 1 != colliders.size()) {
            std::swap(colliders[i], colliders.back());
            std::swap(scan[i], scan.back());
            colliders[i]->index = i;
        }
        colliders.pop_back();
        scan.pop_back();
    }

    void addBody(Rigidbody& rb) {
        if (rb.proxy_.ptr) return;
        auto b = std::make_unique<BodyProxy>();
        b->rb = &rb;
        b->index = bodies.size();
        b->dynamic = !rb.isKinematic;
        rb.proxy_.ptr = b.get();
        bodies.push_back(std::move(b));
        ++bodyEpoch;
    }

    void removeBody(BodyProxy* b) {
        destroyBulletBody(*b);
        for (auto& e : scan) {
            if (e.body == b) e.body = nullptr;
            if (e.catBody == b) e.catBody = nullptr;
        }
        for (auto& p : colliders)
            if (p->catBody == b) p->catBody = nullptr;
        b->rb->proxy_.ptr = nullptr;
        const std::size_t i = b->index;
        if (i + 1 != bodies.size()) {
            std::swap(bodies[i], bodies.back());
            bodies[i]->index = i;
        }
        bodies.pop_back();
        ++bodyEpoch;
    }

    // A collider shape about to go away must leave any Bullet body built with it.
    void dropFromBodies(const btCollisionShape* shape) {
        if (!shape) return;
        for (auto& b : bodies)
            for (auto& part : b->parts)
                if (part.shape == shape) {
                    destroyBulletBody(*b);  // remade at the next step, from the velocity written back
                    b->dirty = true;
                    break;
                }
    }

    // ---- colliders ----

    BodyProxy* findBody(const Collider& c) const {
        for (const Transform* t = &c.transform(); t; t = t->parent())
            for (auto& comp : t->gameObject().components())
                if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->proxy_.ptr) return rb->proxy_.ptr;
        return nullptr;
    }

    // Puts the collider in the broadphase with the groups its kind calls for (again, when that changed).
    void refreshCategory(std::size_t i) {
        Scan& e = scan[i];
        const Transform* parent = e.transform->parent();
        if (e.bodyEpoch != bodyEpoch || e.parent != parent) {
            e.body = findBody(*e.collider);
            e.bodyEpoch = bodyEpoch;
            e.parent = parent;
        }
        const bool trigger = e.collider->isTrigger;
        const bool dyn = e.body && e.body->dynamic;
        const std::uint8_t cat = categoryBits(trigger, e.body != nullptr, dyn);
        if (cat == e.cat && e.body == e.catBody) return;
        ColliderProxy& p = *e.proxy;
        if (p.catBody) p.catBody->dirty = true;
        if (e.body) e.body->dirty = true;
        p.trigger = trigger;
        p.bodyDynamic = dyn;
        p.catBody = e.catBody = e.body;
        p.catHasBody = e.body != nullptr;
        e.cat = cat;
        if (!p.shape) {
            p.desc = e.collider->shape();
            p.scale = glm::abs(e.transform->lossyScale());
            p.shape = makeShape(p.desc, p.scale);
            p.object->setCollisionShape(p.shape.get());
        }
        reinsert(p);
    }

    // Takes the collider out of the broadphase; it goes back in, with its new filter, at the next flush.
    void reinsert(ColliderProxy& p) {
        if (p.inWorld) dynamics.removeCollisionObject(p.object.get());
        p.inWorld = false;
        p.aabbSwept = false;
        if (p.waiting) return;
        p.waiting = true;
        p.waitingIndex = waiting.size();
        waiting.push_back(&p);
    }

    void stopWaiting(ColliderProxy& p) {
        if (!p.waiting) return;
        waiting[p.waitingIndex] = waiting.back();
        waiting[p.waitingIndex]->waitingIndex = p.waitingIndex;
        waiting.pop_back();
        p.waiting = false;
    }

    void insert(ColliderProxy& p) {
        int group, mask;
        if (!p.catHasBody) {
            group = kGroupStatic;
            mask = kGroupBody | (p.trigger ? 0 : kGroupDynamic);
        } else {
            group = kGroupBody;
            mask = kGroupStatic | kGroupBody | (!p.trigger && !p.bodyDynamic ? kGroupDynamic : 0);
        }
        p.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                    (p.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
        p.object->setWorldTransform(p.pose);
        dynamics.addCollisionObject(p.object.get(), group, mask);
        p.object->forceActivationState(ISLAND_SLEEPING);
        p.inWorld = true;
        p.waiting = false;
    }

    // Puts the waiting colliders into the broadphase; every step and every query starts with it, so a
    // collider made this frame is seen as soon as anything looks. A level's placement adds hundreds
    // at once, mostly in a row along the route, and Bullet's tree grows one leaf deeper per leaf
    // added next to the last one. So a batch is sorted along its longest axis and goes in in
    // bit-reversed order (the middle, the quarters, the eighths...): the tree stays shallow for the
    // inserts and every later query, and also when Bullet moves the batch, in reverse order, from
    // its tree of new proxies into its tree of resting ones.
    void flushWaiting() {
        if (waiting.empty()) return;
        if (waiting.size() > 2) {
            btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
            for (const ColliderProxy* p : waiting) {
                lo.setMin(p->pose.getOrigin());
                hi.setMax(p->pose.getOrigin());
            }
            const int axis = (hi - lo).maxAxis();
            std::sort(waiting.begin(), waiting.end(), [axis](const ColliderProxy* a, const ColliderProxy* b) {
                const btScalar x = a->pose.getOrigin()[axis], y = b->pose.getOrigin()[axis];
                return x != y ? x < y : a->order < b->order;
            });
            int bits = 0;
            while ((std::size_t(1) << bits) < waiting.size()) ++bits;
            ordered.clear();
            for (std::size_t i = 0; i < (std::size_t(1) << bits); ++i) {
                std::size_t r = 0;
                for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
                if (r < waiting.size()) ordered.push_back(waiting[r]);
            }
            waiting.swap(ordered);
        }
        if (waiting.size() < kBatch) {
            for (ColliderProxy* p : waiting) insert(*p);
        } else {
            // A batch finds its pairs in one pass over the trees instead of one tree search per
            // collider. Moving proxies keep Bullet's default (a search only when one leaves its
            // fattened box), which costs less per step than a pass every step.
            broadphase.m_deferedcollide = true;
            for (ColliderProxy* p : waiting) insert(*p);
            broadphase.calculateOverlappingPairs(&dispatcher);
            broadphase.m_deferedcollide = false;
        }
        waiting.clear();
    }
    static constexpr std::size_t kBatch = 32;
    std::vector<ColliderProxy*> ordered;  // flushWaiting's scratch list

    // Reads the collider's transform (and, with `withShape`, its shape fields); true when its pose changed.
    bool syncPose(std::size_t i, bool withShape) {
        Scan& e = scan[i];
        const std::uint64_t count = e.transform->changeCount();
        bool samePose = e.seenValid && count == e.seenCount;
        if (!samePose) {
            // Writes that change nothing move the count too; they must not count as moves.
            const Mat4& m = e.transform->localToWorld();
            samePose = e.seenValid && std::memcmp(&m, &e.seen, sizeof(Mat4)) == 0;
            e.seen = m;
            e.seenCount = count;
            e.seenValid = true;
        }
        if (samePose) {
            if (!withShape) return false;
            const ColliderShape desc = e.collider->shape();
            if (desc == e.desc) return false;
            e.desc = desc;
        } else if (withShape) {
            e.desc = e.collider->shape();
        }
        return applyPose(*e.proxy, e.desc, *e.transform);
    }

    bool applyPose(ColliderProxy& p, const ColliderShape& desc, const Transform& t) {
        const Vec3 scale = glm::abs(t.lossyScale());
        const Vec3 origin = t.transformPoint(desc.center);
        const Quat rot = t.rotation();
        if (!finite(origin) || !finite(rot) || !finite(scale)) {
            if (!p.warnedNotFinite)
                log::warning("Collider on '" + t.gameObject().name + "' has a non-finite transform; it stays where it was");
            p.warnedNotFinite = true;
            return false;
        }
        track(p);
        p.pose = btTransform(bt(glm::normalize(rot)), bt(origin));
        if (desc != p.desc || scale != p.scale || !p.shape) {
            p.desc = desc;
            p.scale = scale;
            auto shape = makeShape(desc, scale);
            dropFromBodies(p.shape.get());
            p.object->setCollisionShape(shape.get());
            p.shape = std::move(shape);
            // Bullet caches an algorithm per pair for the shape types; solid colliders may have one.
            if (!p.trigger && p.inWorld) {
                reinsert(p);
                return true;
            }
        }
        p.object->setWorldTransform(p.pose);
        updateAabb(p, false);
        return true;
    }

    void updateAabb(ColliderProxy& p, bool swept) {
        if (!p.inWorld) return;
        btVector3 lo, hi;
        p.shape->getAabb(p.pose, lo, hi);
        if (swept) {
            btVector3 lo0, hi0;
            p.shape->getAabb(p.sweepFrom, lo0, hi0);
            lo.setMin(lo0);
            hi.setMax(hi0);
        }
        broadphase.setAabb(p.object->getBroadphaseHandle(), lo, hi, &dispatcher);
        p.aabbSwept = swept;
    }

    // Queries skip the shape fields of resting colliders (reading every collider costs twice as much);
    // new and moving ones are read in full, the rest at the next step.
    void syncAll(bool withShape) {
        for (std::size_t i = 0; i < scan.size(); ++i) {
            const Scan& e = scan[i];
            if (withShape ? unchanged(e) : poseUnchanged(e)) continue;
            syncPose(i, withShape);
        }
        if (!withShape)
            for (std::size_t k = 0; k < tracked.size(); ++k) syncPose(tracked[k]->index, true);
        flushWaiting();
    }

    // What every query does first: the colliders made since the last step go into the broadphase
    // whatever `autoSyncTransforms` says.
    void prepareQuery() {
        if (owner.autoSyncTransforms) syncAll(false);
        else flushWaiting();
    }

    // ---- narrowphase ----

    // Whether two shapes overlap or touch. The wrappers carry scratch objects: Bullet makes no contacts
    // for two resting (sleeping) objects, which most colliders are.
    bool touching(const btConvexShape* sa, const btTransform& ta, const btConvexShape* sb, const btTransform& tb) {
        btCollisionObjectWrapper wa(nullptr, sa, &scratchA, ta, -1, -1);
        btCollisionObjectWrapper wb(nullptr, sb, &scratchB, tb, -1, -1);
        btCollisionAlgorithm* algo = dispatcher.findAlgorithm(&wa, &wb, scratchManifold, BT_CONTACT_POINT_ALGORITHMS);
        if (!algo) return false;
        TouchResult result(&wa, &wb);
        result.setPersistentManifold(scratchManifold);
        algo->processCollision(&wa, &wb, dynamics.getDispatchInfo(), &result);
        algo->~btCollisionAlgorithm();
        dispatcher.freeCollisionAlgorithm(algo);
        scratchManifold->clearManifold();
        return result.any && result.minDepth <= kTouchSlop;
    }

    bool touching(const ColliderProxy& a, const ColliderProxy& b) {
        return touching(a.shape.get(), a.pose, b.shape.get(), b.pose);
    }

    // Whether the two met while moving from their poses at the last step to their poses now.
    bool sweptTouch(const ColliderProxy& a, const ColliderProxy& b) {
        const btTransform& a0 = a.sweeping ? a.sweepFrom : a.pose;
        const btTransform& b0 = b.sweeping ? b.sweepFrom : b.pose;
        simplex.reset();
        btContinuousConvexCollision cast(a.shape.get(), b.shape.get(), &simplex, &epa);
        btConvexCast::CastResult r;
        if (!cast.calcTimeOfImpact(a0, a.pose, b0, b.pose, r)) return false;
        return r.m_fraction >= 0 && r.m_fraction <= 1;
    }

    // ---- rigid bodies ----

    void destroyBulletBody(BodyProxy& b);

    static btTransform objectPose(const Rigidbody& rb);

    // Makes (or remakes) the Bullet body when its solid colliders or mass changed.
    void ensureBulletBody(BodyProxy& b);

    void prepareBody(BodyProxy& b, float dt);

    void writeBack(BodyProxy& b);

    // ---- the step ----

    void step();

    struct Event {
        Ref<Collider> a, b;  // a was created first
        std::uint64_t oa, ob;
    };

    void dispatch(const std::vector<Pair>& started);

    // ---- queries ----

    bool accepts(const ProxyBase* pb, std::uint32_t mask, bool triggers) const;

    bool hitsTriggers(QueryTriggers q) const;

    struct RawHit {
        const ColliderProxy* proxy;
        btScalar fraction;
        btVector3 normal;
        btVector3 point;
    };

    struct RayCollector final : btCollisionWorld::RayResultCallback {
        RayCollector(const Impl& i, std::uint32_t m, bool t) : impl(i), mask(m), triggers(t) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return impl.accepts(proxyOf(proxy), mask, triggers);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                                   : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            hits.push_back({&asCollider(*proxyOf(r.m_collisionObject)), r.m_hitFraction, n, btVector3(0, 0, 0)});
            m_collisionObject = r.m_collisionObject;
            return m_closestHitFraction;  // keep going: every hit is wanted
        }
        const Impl& impl;
        std::uint32_t mask;
        bool triggers;
        std::vector<RawHit> hits;
    };

    struct SweepCollector final : btCollisionWorld::ConvexResultCallback {
        SweepCollector(const Impl& i, std::uint32_t m, bool t) : impl(i), mask(m), triggers(t) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return impl.accepts(proxyOf(proxy), mask, triggers);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
            const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                                   : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            hits.push_back({&asCollider(*proxyOf(r.m_hitCollisionObject)), r.m_hitFraction, n, r.m_hitPointLocal});
            return m_closestHitFraction;
        }
        const Impl& impl;
        std::uint32_t mask;
        bool triggers;
        std::vector<RawHit> hits;
    };

    static void sortHits(std::vector<RawHit>& hits);

    static RaycastHit makeHit(const RawHit& h, const btVector3& point, float distance);

    std::vector<RaycastHit> ray(const Vec3& origin, const Vec3& direction, float maxDistance, std::uint32_t mask, QueryTriggers q, bool all);

    std::optional<RaycastHit> sphere(const Vec3& origin, float radius, const Vec3& direction, float maxDistance, std::uint32_t mask, QueryTriggers q);

    std::vector<Collider*> overlap(const Vec3& center, float radius, std::uint32_t mask, QueryTriggers q);
};

}  // namespace sb
