// Ray casts, sphere casts and overlaps against the colliders.
#include "engine/physics/physics_impl.h"

namespace sb {

// Null proxies and proxies of other kinds are refused before the cast, so callers may pass
// whatever the broadphase returns. The layer is turned into a single bit and tested against the
// mask, so a mask of 0 accepts nothing.
bool Physics::Impl::accepts(const ProxyBase* pb, std::uint32_t mask, bool triggers) const {
    if (!pb || pb->kind != ProxyBase::Kind::Collider) return false;
    const Collider& c = *asCollider(*pb).collider;
    if (c.isTrigger && !triggers) return false;
    return (LayerMask::bitOf(c.gameObject().layer) & mask) != 0;
}

bool Physics::Impl::hitsTriggers(QueryTriggers q) const {
    return q == QueryTriggers::Collide || (q == QueryTriggers::UseGlobal && owner.queriesHitTriggers);
}

// Hits at exactly the same fraction fall back to the proxies' `order`, so equal distances give a
// repeatable result.
void Physics::Impl::sortHits(std::vector<RawHit>& hits) {
    std::sort(hits.begin(), hits.end(), [](const RawHit& a, const RawHit& b) {
        if (a.fraction != b.fraction) return a.fraction < b.fraction;
        return a.proxy->order < b.proxy->order;
    });
}

RaycastHit Physics::Impl::makeHit(const RawHit& h, const btVector3& point, float distance) {
    RaycastHit out;
    out.point = vec(point);
    const btScalar len = h.normal.length();
    // A zero-length normal stays zero instead of being divided by its length.
    out.normal = len > 0 ? vec(h.normal / len) : Vec3(0);
    out.distance = distance;
    out.collider = Ref<Collider>(h.proxy->collider);
    return out;
}

std::vector<RaycastHit> Physics::Impl::ray(const Vec3& origin, const Vec3& direction, float maxDistance, std::uint32_t mask, QueryTriggers q, bool all) {
    std::vector<RaycastHit> out;
    const float len = glm::length(direction);
    // Written as `!(maxDistance > 0.f)` so that NaN is refused too. Infinity passes and is capped
    // by kMaxQueryDistance below.
    if (!finite(origin) || !std::isfinite(len) || len <= 0.f || !(maxDistance > 0.f)) return out;
    prepareQuery();
    const float dist = std::min(maxDistance, kMaxQueryDistance);
    // The direction may have any nonzero length: (0, 0, 5) becomes (0, 0, 1), so `maxDistance`
    // stays in world units.
    const Vec3 dir = direction / len;
    const btVector3 from = bt(origin), to = bt(origin + dir * dist);
    RayCollector cb(*this, mask, hitsTriggers(q));
    dynamics.rayTest(from, to, cb);
    // Colliders that contain the origin are dropped before the nearest hit is picked; otherwise
    // the one the ray starts in could hide the first real hit.
    std::erase_if(cb.hits, [&](const RawHit& h) { return containsPoint(*h.proxy->shape, h.proxy->pose, from); });
    sortHits(cb.hits);
    for (const RawHit& h : cb.hits) {
        // The fraction runs along the capped length: 0.25 of a 40 unit ray is a hit at distance
        // 10.
        out.push_back(makeHit(h, from.lerp(to, h.fraction), h.fraction * dist));
        if (!all) break;
    }
    return out;
}

std::optional<RaycastHit> Physics::Impl::sphere(const Vec3& origin, float radius, const Vec3& direction, float maxDistance, std::uint32_t mask, QueryTriggers q) {
    const float len = glm::length(direction);
    if (!finite(origin) || !std::isfinite(len) || len <= 0.f || !(maxDistance > 0.f) || !(radius >= 0.f))
        return std::nullopt;
    prepareQuery();
    const float dist = std::min(maxDistance, kMaxQueryDistance);
    const Vec3 dir = direction / len;
    // A radius of 0 is accepted but swept as a tiny ball.
    btSphereShape ball(std::max(radius, 1e-4f));
    const btTransform from(btQuaternion::getIdentity(), bt(origin));
    const btTransform to(btQuaternion::getIdentity(), bt(origin + dir * dist));
    SweepCollector cb(*this, mask, hitsTriggers(q));
    dynamics.convexSweepTest(&ball, from, to, cb, 0.f);
    // Like a ray that starts inside, a sphere that starts overlapping a collider does not hit it.
    std::erase_if(cb.hits, [&](const RawHit& h) {
        return touching(&ball, from, h.proxy->shape.get(), h.proxy->pose);
    });
    if (cb.hits.empty()) return std::nullopt;
    sortHits(cb.hits);
    const RawHit& h = cb.hits.front();
    // The distance is how far the sphere's centre travelled, not how far the contact point lies
    // from the origin.
    return makeHit(h, h.point, h.fraction * dist);
}

std::vector<Collider*> Physics::Impl::overlap(const Vec3& center, float radius, std::uint32_t mask, QueryTriggers q) {
    std::vector<Collider*> out;
    // An infinite radius passes the `>=` test, so it needs its own check.
    if (!finite(center) || !(radius >= 0.f) || !std::isfinite(radius)) return out;
    prepareQuery();
    btSphereShape ball(std::max(radius, 1e-4f));
    const btTransform at(btQuaternion::getIdentity(), bt(center));
    btVector3 lo, hi;
    ball.getAabb(at, lo, hi);
    struct Candidates final : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* p) override {
            list.push_back(p);
            return true;
        }
        std::vector<const btBroadphaseProxy*> list;
    } candidates;
    broadphase.aabbTest(lo, hi, candidates);
    const bool triggers = hitsTriggers(q);
    std::vector<const ColliderProxy*> hits;
    for (const btBroadphaseProxy* bp : candidates.list) {
        const ProxyBase* pb = proxyOf(bp);
        if (!accepts(pb, mask, triggers)) continue;
        const ColliderProxy& p = asCollider(*pb);
        // The broadphase compares boxes only, so the exact shapes decide here. A ball of radius 1
        // has a box corner about 1.73 from its centre, and a collider there is a candidate but no
        // hit.
        if (touching(&ball, at, p.shape.get(), p.pose)) hits.push_back(&p);
    }
    // Sorting by `order` keeps the result independent of how the broadphase walks its proxies.
    std::sort(hits.begin(), hits.end(), [](auto* a, auto* b) { return a->order < b->order; });
    for (auto* p : hits) out.push_back(p->collider);
    return out;
}

}  // namespace sb
