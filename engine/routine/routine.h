#pragma once
// Timed routines (C++20 coroutines) and delayed calls by name.
//
//   sb::Routine Door::open() {
//       co_await sb::WaitForSeconds{0.5f};      // scaled time: slows down with the time scale
//       co_await sb::WaitForSecondsRealtime{1};  // unscaled (clamped) time
//       co_await sb::NextFrame{};
//       co_await sb::WaitUntil{[&] { return ready; }};
//       co_await child();                        // runs the child routine to its end first
//   }
//   startRoutine(*this, open());
//
// A started routine runs at once up to its first wait, then resumes in the frame phase after update()
// once its wait is over (waits compare with kTimeEpsilon: 60 steps of 1/60 s are 1 s).
// Routines belong to a component: they stop when its object goes inactive or it is destroyed
// (disabling the component alone does not stop them). Delayed calls (`Component::invoke`) run in scaled
// time and stop only when the component is destroyed or they are cancelled.
// A routine body must not capture locals by reference beyond its frame; member coroutines are the rule.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/object.h"

namespace sb {

class Component;
class World;

struct WaitForSeconds {
    double seconds;
};
struct WaitForSecondsRealtime {
    double seconds;
};
struct NextFrame {};
struct WaitUntil {
    std::function<bool()> condition;
};
struct WaitWhile {
    std::function<bool()> condition;
};

class Routine;

namespace detail {
struct WaitChild {
    std::shared_ptr<bool> done;
};
using Wait = std::variant<std::monostate, WaitForSeconds, WaitForSecondsRealtime, NextFrame, WaitUntil, WaitWhile,
                          WaitChild>;
}  // namespace detail

class Routine {
public:
    struct promise_type {
        detail::Wait wait;
        double waitStart = 0;
        std::int64_t waitFrame = 0;
        std::shared_ptr<bool> done = std::make_shared<bool>(false);
        Component* owner = nullptr;  // set when started
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            *done = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        template <class W>
        auto await_transform(W w);
        auto await_transform(Routine child);
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    std::coroutine_handle<promise_type> release() { return std::exchange(h_, {}); }

private:
    explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
    std::coroutine_handle<promise_type> h_;
};

using RoutineId = std::uint64_t;

// Per-world scheduler of routines and delayed calls.
class Routines {
public:
    explicit Routines(World& w);
    ~Routines();

    RoutineId start(Component& owner, Routine r);
    void stop(RoutineId id);
    void stopAll(const Component& owner);
    bool running(RoutineId id) const;
    std::size_t count() const;

    void invoke(Component& owner, std::string operation, double delay);
    void cancelInvoke(const Component& owner, std::string_view operation);  // empty: all of owner
    bool isInvoking(const Component& owner, std::string_view operation) const;

    void tick();  // the world's "routines" system
    // Internal: start a child routine of the same owner, returning its done flag.
    std::shared_ptr<bool> startChild(Component* owner, Routine r);

private:
    struct Entry {
        RoutineId id;
        Component* owner;
        std::shared_ptr<Lifetime> ownerLife;
        std::coroutine_handle<Routine::promise_type> h;
    };
    bool ready(Entry& e) const;
    void resume(Entry& e);
    void destroyEntry(Entry& e);

    World& world_;
    // The coroutine being resumed: stopping it from inside (its object deactivated by its own step)
    // must wait until it has suspended, or its frame would be freed under it.
    std::coroutine_handle<Routine::promise_type> running_;
    std::vector<std::coroutine_handle<Routine::promise_type>> doomed_;
    std::vector<std::coroutine_handle<Routine::promise_type>> resumingStack_;  // nested starts resume inside
    bool isResuming(std::coroutine_handle<Routine::promise_type> h) const;
    std::vector<Entry> entries_;
    RoutineId next_ = 1;
};

// The scheduler of the current world.
Routines& routines();
RoutineId startRoutine(Component& owner, Routine r);
void stopRoutine(RoutineId id);
void stopAllRoutines(const Component& owner);

// ---- awaitables ----
namespace detail {
struct Suspend {
    bool ready = false;
    bool await_ready() const noexcept { return ready; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};
void beginWait(Routine::promise_type& p, Wait w);
}  // namespace detail

template <class W>
auto Routine::promise_type::await_transform(W w) {
    detail::beginWait(*this, detail::Wait(std::move(w)));
    return detail::Suspend{};
}

inline auto Routine::promise_type::await_transform(Routine child) {
    auto done = routines().startChild(owner, std::move(child));
    if (*done) return detail::Suspend{true};
    detail::beginWait(*this, detail::Wait(detail::WaitChild{done}));
    return detail::Suspend{};
}

}  // namespace sb
