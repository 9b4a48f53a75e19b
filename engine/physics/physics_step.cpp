// The physics step: poses in, bodies stepped, contacts found, trigger and collision events out.
#include "engine/physics/physics_impl.h"

namespace sb {

void Physics::Impl::step() {
    const float dt = world.clock().deltaTime();

    for (auto& b : bodies) {
        // The lists are emptied here and refilled by the scan loop below, so a collider that
        // changed body ends up under its current one.
        b->colliders.clear();
        const bool dyn = !b->rb->isKinematic;
        if (dyn != b->dynamic) {
            b->dynamic = dyn;
            b->dirty = true;
        }
    }
    for (std::size_t i = 0; i < scan.size(); ++i) {
        const Scan& e = scan[i];
        if (!categoryCurrent(e)) refreshCategory(i);
        if (!unchanged(e)) syncPose(i, true);
        if (BodyProxy* b = e.body) b->colliders.push_back(e.proxy);
    }
    flushWaiting();

    bool anyDynamic = false;
    for (auto& b : bodies) {
        if (!b->dynamic) {
            if (b->body) {
                // A body made kinematic stops; it starts from rest if it is released again.
                destroyBulletBody(*b);
                b->rb->velocity = b->rb->angularVelocity = Vec3(0);
            }
            b->written = false;
            // Forces queued while the body is kinematic are dropped each step, so they can't all
            // fire at once when it is released.
            b->rb->pendingVelocity_ = b->rb->pendingForce_ = b->rb->pendingAccel_ = Vec3(0);
            continue;
        }
        anyDynamic = true;
        ensureBulletBody(*b);
        prepareBody(*b, dt);
    }
    // With a step time of 0 the bodies stay put, but the contact search below still runs, so
    // colliders moved by code can still start touching.
    if (anyDynamic && dt > 0.f) {
        // Zero substeps makes Bullet advance by exactly `dt` in one step, with no fixed-step
        // accumulator.
        dynamics.stepSimulation(dt, 0, dt);
        for (auto& b : bodies) {
            if (!b->dynamic || !b->body) continue;
            writeBack(*b);
            // The bodies have just moved, so their colliders' poses are synced again before the
            // contact tests read them.
            for (ColliderProxy* p : b->colliders) syncPose(p->index, true);
        }
        flushWaiting();
    }

    // Only colliders that moved now or at the last step (or were flagged) can start or stop a sweep.
    const float maxSweep = owner.maxSweepDistance;
    for (ColliderProxy* ptr : tracked) {
        ColliderProxy& p = *ptr;
        // A collider without a stored step pose counts as not moved, so one that has just appeared
        // sweeps from nowhere.
        const bool moved = p.hasStepPose && !(p.pose == p.stepPose);
        bool sweep = false;
        if (moved && !p.teleported) {
            const float dist = (p.pose.getOrigin() - p.stepPose.getOrigin()).length();
            // An unforced sweep needs movement in two steps running and a distance within the
            // limit. A collider at rest that jumps 5 units is not swept; if it moves 1 more in the
            // next step, it is, provided the limit is at least 1. `forceSweep` skips both
            // conditions, but a teleport rules out any sweep.
            sweep = p.forceSweep || (p.movedLastStep && dist <= maxSweep);
        }
        p.sweeping = sweep;
        if (sweep) p.sweepFrom = p.stepPose;
        // A box that was swept earlier is updated even without a new sweep. This has to come
        // before the pairs are calculated, since they are found from the boxes.
        if (sweep || p.aabbSwept) updateAabb(p, sweep);
        p.movedLastStep = moved;
        p.teleported = p.forceSweep = false;
    }

    broadphase.calculateOverlappingPairs(&dispatcher);

    found.clear();
    btBroadphasePairArray& pairs = broadphase.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        const ProxyBase* a = proxyOf(pairs[i].m_pProxy0);
        const ProxyBase* b = proxyOf(pairs[i].m_pProxy1);
        if (!a || !b || a->kind != ProxyBase::Kind::Collider || b->kind != ProxyBase::Kind::Collider) continue;
        auto& x = const_cast<ColliderProxy&>(asCollider(*a));
        auto& y = const_cast<ColliderProxy&>(asCollider(*b));
        if (!colliderPairAllowed(x, y)) continue;
        bool touch = touching(x, y);
        // Tested only when the end poses miss, to catch a collider that passed right through
        // another within the step.
        if (!touch && (x.sweeping || y.sweeping)) touch = sweptTouch(x, y);
        // Ordering the two by address gives a pair one form whichever side the broadphase lists
        // first, so `unique` and the comparison with the last step work.
        if (touch) found.emplace_back(std::min(&x, &y), std::max(&x, &y));
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());

    std::vector<Pair> started;
    // Both lists must be sorted. With old contacts {A, B} and found {B, C}, only C has started; A
    // simply disappears, without an event.
    std::set_difference(found.begin(), found.end(), contacts.begin(), contacts.end(), std::back_inserter(started));
    contacts.swap(found);

    // The predicate also stores the pose the next step compares against. A collider that moved or
    // has a swept box stays tracked for another step, so that those flags can settle.
    std::erase_if(tracked, [](ColliderProxy* p) {
        p->stepPose = p->pose;
        p->hasStepPose = true;
        p->tracked = p->movedLastStep || p->aabbSwept;
        return !p->tracked;
    });

    // Callbacks come last, when contacts and step poses are already up to date for this step.
    dispatch(started);
}

void Physics::Impl::dispatch(const std::vector<Pair>& started) {
    if (started.empty()) return;
    // Callbacks can destroy colliders of later events, so the events hold Refs that are checked
    // again before use. The order values are copied for sorting.
    std::vector<Event> events;
    events.reserve(started.size());
    for (auto [x, y] : started) {
        // Pairs arrive in address order, which can vary between runs; `order` makes the callback
        // sequence repeatable.
        if (x->order > y->order) std::swap(x, y);
        events.push_back({Ref<Collider>(x->collider), Ref<Collider>(y->collider), x->order, y->order});
    }
    std::sort(events.begin(), events.end(),
              [](const Event& l, const Event& r) { return std::pair(l.oa, l.ob) < std::pair(r.oa, r.ob); });

    struct Target {
        Ref<GameObject> object;
        bool firstSide;
    };
    std::vector<Target> targets;
    std::vector<Ref<Component>> receivers;
    for (auto& e : events) {
        // Asked again before each target and each receiver, because any callback may destroy or
        // disable either collider, which ends the rest of this event.
        auto live = [&] {
            const Collider* a = e.a.get();
            const Collider* b = e.b.get();
            return a && b && a->proxy_.ptr && b->proxy_.ptr && a->isActiveAndEnabled() && b->isActiveAndEnabled();
        };
        if (!live()) continue;
        targets.clear();
        for (int side = 0; side < 2; ++side) {
            Collider& c = side == 0 ? *e.a.get() : *e.b.get();
            targets.push_back({Ref<GameObject>(&c.gameObject()), side == 0});
            // A collider on a child object also notifies its body's object. When both are the same
            // object, it is told only once.
            if (Rigidbody* rb = c.attachedRigidbody(); rb && &rb->gameObject() != &c.gameObject())
                targets.push_back({Ref<GameObject>(&rb->gameObject()), side == 0});
        }
        for (auto& target : targets) {
            if (!live()) break;
            GameObject* go = target.object.get();
            if (!go) continue;
            receivers.clear();
            // The components are copied first, since a callback may add or remove some while this
            // loop runs.
            for (auto& comp : go->components()) receivers.emplace_back(comp.get());
            for (auto& r : receivers) {
                if (!live()) break;
                Component* comp = r.get();
                if (!comp || !comp->isActiveAndEnabled()) continue;
                Collider& other = target.firstSide ? *e.b.get() : *e.a.get();
                world.guard(*comp, "onTriggerEnter", [&] { comp->onTriggerEnter(other); });
            }
        }
    }
}

}  // namespace sb
