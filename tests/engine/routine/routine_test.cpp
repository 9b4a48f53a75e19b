/*
 * Checks that coroutine routines and calls delayed by name run at the right moment. A test starts
 * work on a component, moves the world on by hand in fixed steps, then reads the counters and
 * times the component left behind. Starting a routine runs it at once up to its first wait, and
 * later steps resume it.
 */
#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "engine/core/world.h"
#include "engine/routine/routine.h"
#include "engine/time/clock.h"

namespace sb {
namespace {

constexpr double kStep = 1.0 / 60;

struct Waiter : ComponentOf<Waiter> {
    static constexpr const char* kTypeName = "Waiter";
    // -1 marks a wait that has not ended. Both times come from the unscaled clock, so the two
    // kinds of wait can be compared directly.
    double scaledDoneAt = -1, realDoneAt = -1;
    int steps = 0;
    int calls = 0;
    Routine scaled() {
        co_await WaitForSeconds{1.0};
        scaledDoneAt = world().clock().unscaledTime();
    }
    Routine real() {
        co_await WaitForSecondsRealtime{1.0};
        realDoneAt = world().clock().unscaledTime();
    }
    Routine child() {
        ++steps;
        co_await NextFrame{};
        ++steps;
    }
    Routine parent() {
        co_await child();
        steps += 10;
    }
    // The name given here is the one invoke(), isInvoking() and cancelInvoke() look for.
    void operations(Operations& ops) override { ops.add("Ping", [this] { ++calls; }); }
};

TEST(RoutineTest, ScaledWaitSlowsWithTimeScaleRealWaitDoesNot) {
    WorldScope w;
    auto& c = w->create("w").addComponent<Waiter>();
    w->clock().setTimeScale(0.5f);
    startRoutine(c, c.scaled());
    startRoutine(c, c.real());
    // At half speed one scaled second lasts 120 steps of 1/60 s, so 130 steps end both waits with
    // ten to spare.
    for (int i = 0; i < 130; ++i) w->step(kStep);
    EXPECT_NEAR(c.realDoneAt, 1.0, 1e-6);
    EXPECT_NEAR(c.scaledDoneAt, 2.0, 1e-6);
}

TEST(RoutineTest, NestedRoutineRunsToItsEndFirst) {
    WorldScope w;
    auto& c = w->create("w").addComponent<Waiter>();
    startRoutine(c, c.parent());
    EXPECT_EQ(c.steps, 1) << "runs at once up to the first wait";
    w->step(kStep);
    w->step(kStep);
    // The child goes from 1 to 2 before the parent adds its 10, which gives 12.
    EXPECT_EQ(c.steps, 12);
}

TEST(RoutineTest, DeactivationStopsRoutinesButNotDelayedCalls) {
    WorldScope w;
    auto& go = w->create("w");
    auto& c = go.addComponent<Waiter>();
    startRoutine(c, c.scaled());
    c.invoke("Ping", 0.5f);
    w->step(kStep);
    go.setActive(false);
    go.setActive(true);
    // 91 steps in all pass both the call due after 30 steps and the routine's wait of 60, so a
    // routine that survived would have set its time.
    for (int i = 0; i < 90; ++i) w->step(kStep);
    EXPECT_LT(c.scaledDoneAt, 0) << "a deactivated object's routines end";
    EXPECT_EQ(c.calls, 1);
}

TEST(RoutineTest, DelayedCallByNameAndCancel) {
    WorldScope w;
    auto& c = w->create("w").addComponent<Waiter>();
    c.invoke("Ping", 1.0f);
    for (int i = 0; i < 59; ++i) w->step(kStep);
    EXPECT_EQ(c.calls, 0);
    w->step(kStep);
    EXPECT_EQ(c.calls, 1) << "due on the 60th step of 1/60 s";
    c.invoke("Ping", 0.1f);
    EXPECT_TRUE(c.isInvoking("Ping"));
    c.cancelInvoke("Ping");
    // 20 steps are 0.33 s, well past the cancelled 0.1 s.
    for (int i = 0; i < 20; ++i) w->step(kStep);
    EXPECT_EQ(c.calls, 1);
    log::Capture cap;
    c.invoke("Nope", 0);
    w->step(kStep);
    EXPECT_TRUE(cap.containsAt(log::Level::Error, "No operation 'Nope'"));
}

}  // namespace
}  // namespace sb

namespace sb {
namespace {

struct SelfHider : ComponentOf<SelfHider> {
    static constexpr const char* kTypeName = "SelfHider";
    int after = 0;
    Routine hide() {
        co_await NextFrame{};
        gameObject().setActive(false);  // stops this very routine
        ++after;                        // still runs to the next suspension point safely
        co_await NextFrame{};
        ++after;
    }
};

TEST(RoutineTest, RoutineThatDeactivatesItsOwnObjectEndsSafely) {
    WorldScope w;
    auto& c = w->create("h").addComponent<SelfHider>();
    startRoutine(c, c.hide());
    for (int i = 0; i < 5; ++i) w->step(kStep);
    EXPECT_EQ(c.after, 1) << "stopped at its next wait";
    EXPECT_EQ(routines().count(), 0u);
}

}  // namespace
}  // namespace sb
