/*
 * Runs coroutines step by step on the world's clock. Starting one takes the handle out of its
 * Routine, lists it as an entry and resumes it at once; each co_await that suspends leaves a wait
 * in the promise, which `tick` polls every frame to decide whether to resume. Ending, by
 * finishing, failing or being stopped, goes through `destroyEntry`, which empties the entry's
 * handle but leaves the entry in place. Only `tick` erases entries, after its loop, so indexes
 * stay valid while routines start and stop one another.
 */
#include "engine/routine/routine.h"

#include <algorithm>

#include "engine/base/log.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"

namespace sb {

namespace detail {
// Runs inside the coroutine just before it suspends. The start time must come from the same clock
// that `ready` compares with later, scaled or unscaled.
void beginWait(Routine::promise_type& p, Wait w) {
    p.wait = std::move(w);
    World& world = World::current();
    if (std::holds_alternative<WaitForSecondsRealtime>(p.wait)) p.waitStart = world.clock().unscaledTime();
    else p.waitStart = world.clock().time();
    p.waitFrame = world.clock().frameCount();
}
}  // namespace detail

Routines::Routines(World& w) : world_(w) {
    // After the world's delayed calls, before the tweens and animators (order 200, 300).
    world_.addSystem(Phase::AfterUpdate, 0, "routines", [this] { tick(); });
    world_.addStopListener("routines", [this](const Component& c) { stopAll(c); });
}

Routines::~Routines() {
    // Both callbacks hold `this`, so they are unregistered before anything is torn down.
    world_.removeSystem("routines");
    world_.removeStopListener("routines");
    for (auto& e : entries_)
        if (e.h) e.h.destroy();
    // A doomed handle was emptied in its entry when it was put here, so the loop above has not
    // destroyed it already.
    for (auto h : doomed_) h.destroy();
}

RoutineId Routines::start(Component& owner, Routine r) {
    auto h = r.release();
    // Ids count up from 1, which leaves 0 to mean that nothing was started.
    if (!h) return 0;
    if (!owner.gameObject().activeInHierarchy()) {
        log::error(std::string("Routine not started: '") + owner.gameObject().name + "' is inactive");
        // After `release` no Routine owns the frame, so this early exit has to free it.
        h.destroy();
        return 0;
    }
    h.promise().owner = &owner;
    const RoutineId id = next_++;
    entries_.push_back({id, &owner, owner.lifetime(), h});
    // Run at once up to the first wait. The entry vector may grow meanwhile: find it again by id.
    Entry copy = entries_.back();
    resume(copy);
    return id;
}

std::shared_ptr<bool> Routines::startChild(Component* owner, Routine r) {
    auto h = r.release();
    // The flag is shared and fetched before the first resume, because a child that finishes at
    // once has its frame destroyed before this function returns.
    auto done = h.promise().done;
    h.promise().owner = owner;
    const RoutineId id = next_++;
    entries_.push_back({id, owner, owner ? owner->lifetime() : nullptr, h});
    Entry copy = entries_.back();
    resume(copy);
    return done;
}

void Routines::resume(Entry& e) {
    auto h = e.h;
    h.promise().wait = std::monostate{};
    // Resumes nest: a routine that starts or awaits another resumes it from within its own step.
    // The outer handle is put back afterwards, and the stack remembers all the levels.
    auto outer = std::exchange(running_, h);
    resumingStack_.push_back(h);
    h.resume();
    resumingStack_.pop_back();
    running_ = outer;
    if (auto it = std::find(doomed_.begin(), doomed_.end(), h); it != doomed_.end()) {
        // Stopped while it ran: free it now that it has suspended.
        doomed_.erase(it);
        h.destroy();
        return;
    }
    // An exception ends its own routine and is logged here, so the rest of the tick goes on. The
    // done flag lets a parent awaiting this child continue.
    if (h.promise().error) {
        try {
            std::rethrow_exception(h.promise().error);
        } catch (const std::exception& ex) {
            log::error(std::string("Exception in routine of ") + (e.owner ? e.owner->typeName() : "?") + ": " + ex.what());
        } catch (...) {
            log::error("Exception in routine");
        }
        h.promise().error = nullptr;
        *h.promise().done = true;
    }
    if (h.done() || *h.promise().done) {
        // Looked up by id because `e` is a copy and the step may have reallocated `entries_`.
        for (auto& x : entries_)
            if (x.id == e.id) {
                destroyEntry(x);
                break;
            }
    }
}

void Routines::destroyEntry(Entry& e) {
    if (e.h) {
        *e.h.promise().done = true;
        // A frame that is still executing, at whatever nesting level, cannot be freed yet;
        // `resume` destroys it once control is back.
        if (e.h == running_ || isResuming(e.h)) doomed_.push_back(e.h);
        else e.h.destroy();
        e.h = {};
    }
}

bool Routines::isResuming(std::coroutine_handle<Routine::promise_type> h) const {
    return std::find(resumingStack_.begin(), resumingStack_.end(), h) != resumingStack_.end();
}

bool Routines::ready(Entry& e) const {
    auto& p = e.h.promise();
    const Clock& c = world_.clock();
    // A 0.5 s wait begun at 2.0 is over at 2.5. NextFrame begun in frame 10 is not ready in that
    // frame's tick, only from frame 11. An empty WaitUntil condition is never ready, an empty
    // WaitWhile is ready at once.
    return std::visit(
        [&](auto& w) -> bool {
            using W = std::decay_t<decltype(w)>;
            if constexpr (std::is_same_v<W, std::monostate>) return true;
            else if constexpr (std::is_same_v<W, WaitForSeconds>) return c.time() + kTimeEpsilon >= p.waitStart + w.seconds;
            else if constexpr (std::is_same_v<W, WaitForSecondsRealtime>)
                return c.unscaledTime() + kTimeEpsilon >= p.waitStart + w.seconds;
            else if constexpr (std::is_same_v<W, NextFrame>) return c.frameCount() > p.waitFrame;
            else if constexpr (std::is_same_v<W, WaitUntil>) return w.condition && w.condition();
            else if constexpr (std::is_same_v<W, WaitWhile>) return !w.condition || !w.condition();
            else return *w.done;
        },
        p.wait);
}

void Routines::tick() {
    // On a snapshot, so a routine started now waits for the next frame.
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n && i < entries_.size(); ++i) {
        // A copy, since resuming may append entries and move the vector's storage.
        Entry e = entries_[i];
        if (!e.h) continue;
        // The lifetime is tested first because `owner` may dangle once it is no longer alive. An
        // entry without a lifetime has no owner and is never dropped here.
        const bool ownerGone = e.ownerLife && (!e.ownerLife->alive || !e.owner->gameObject().activeInHierarchy() ||
                                               e.owner->gameObject().destroyed());
        if (ownerGone) {
            destroyEntry(entries_[i]);
            continue;
        }
        if (ready(e)) resume(e);
    }
    std::erase_if(entries_, [](const Entry& e) { return !e.h; });
}

void Routines::stop(RoutineId id) {
    for (auto& e : entries_)
        if (e.id == id) destroyEntry(e);
}

void Routines::stopAll(const Component& owner) {
    // Children are stopped as well, since they are listed under their parent's owner.
    for (auto& e : entries_)
        if (e.owner == &owner) destroyEntry(e);
}

bool Routines::running(RoutineId id) const {
    for (auto& e : entries_)
        if (e.id == id && e.h) return true;
    return false;
}

std::size_t Routines::count() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](auto& e) { return bool(e.h); }));
}

void Routines::invoke(Component& owner, std::string operation, double delay) {
    // Delayed calls live in the world's own queue, so `stopAll` and `count` do not touch them.
    world_.delayedCalls().invoke(owner, std::move(operation), delay);
}

void Routines::cancelInvoke(const Component& owner, std::string_view operation) {
    world_.delayedCalls().cancel(owner, operation);
}

bool Routines::isInvoking(const Component& owner, std::string_view operation) const {
    return world_.delayedCalls().pending(owner, operation);
}

Routines& routines() { return World::current().ext<Routines>(); }
RoutineId startRoutine(Component& owner, Routine r) { return routines().start(owner, std::move(r)); }
void stopRoutine(RoutineId id) { routines().stop(id); }
void stopAllRoutines(const Component& owner) { routines().stopAll(owner); }

}  // namespace sb
