// Timing, loops, take-over, kill and complete, destroyed targets.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/base/log.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"

namespace sb {
namespace {

constexpr double kStep = 1.0 / 60;

// The world is stepped by hand, so time passes only in steps() and a result depends on the number
// of steps, not on the speed of the machine.
class TweenTest : public ::testing::Test {
protected:
    WorldScope w;
    void steps(int n) {
        for (int i = 0; i < n; ++i) w->step(kStep);
    }
    Transform& object(const char* name = "o") { return w->create(name).transform(); }
};

// Starts a tween from inside a frame, the way game code does.
struct Starter : ComponentOf<Starter> {
    static constexpr const char* kTypeName = "Starter";
    bool go = false;
    void update() override {
        if (!go) return;
        // Cleared before the tween is made, so setting the flag once gives one tween, however many
        // frames follow.
        go = false;
        tween::moveX(transform(), 1.f, 1.f).ease(Ease::Linear);
    }
};

TEST_F(TweenTest, OneSecondTweenEndsOnTheSixtiethStepAtExactlyItsEndValue) {
    Transform& t = object();
    t.setPosition({0.1f, 0.2f, 0.3f});
    const Vec3 end(0.3f, -7.1f, 2.5f);
    int completions = 0;
    tween::move(t, end, 1.f).ease(Ease::InOutCubic).onComplete([&] { ++completions; });
    // 1/60 has no exact binary form, so sixty added steps can miss one second by a rounding error.
    // The checks on both sides of step 60 make sure the tween ends neither a step early nor a step
    // late.
    steps(59);
    EXPECT_NE(t.position(), end);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(tween::isTweening(t));
    steps(1);
    EXPECT_EQ(t.position(), end);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(tween::count(), 0);
    // Extra steps after the end would show a completion that is reported twice.
    steps(5);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, TweenMadeDuringAFrameBeginsInTheNextOne) {
    Transform& t = object();
    auto& s = t.gameObject().addComponent<Starter>();
    steps(1);
    s.go = true;
    steps(1);  // made in this frame's update, after which the tween system runs
    EXPECT_EQ(t.position().x, 0.f);
    steps(1);
    EXPECT_NEAR(t.position().x, 1.0 / 60, 1e-6);
    // The frame that made the tween does not count, so one step above and these 59 make up the
    // full second.
    steps(59);
    EXPECT_EQ(t.position().x, 1.f);
}

TEST_F(TweenTest, ScaledTweensSlowWithTheTimeScaleRealTimeOnesDoNot) {
    Transform& a = object("scaled");
    Transform& b = object("real");
    bool scaledDone = false, realDone = false;
    tween::moveX(a, 1.f, 1.f).ease(Ease::Linear).onComplete([&] { scaledDone = true; });
    tween::moveX(b, 1.f, 1.f).ease(Ease::Linear).realTime().onComplete([&] { realDone = true; });
    // At half scale, 60 steps are a full second for the real-time tween but only half a second for
    // the scaled one.
    w->clock().setTimeScale(0.5f);
    steps(60);
    EXPECT_TRUE(realDone);
    EXPECT_FALSE(scaledDone);
    EXPECT_NEAR(a.position().x, 0.5f, 1e-5);
    steps(60);
    EXPECT_TRUE(scaledDone);
    EXPECT_EQ(a.position().x, 1.f);

    // A stopped clock (the pause button) holds scaled tweens where they are.
    tween::moveX(a, 0.f, 1.f);
    // The tween was made before the clock stopped and is given 30 steps, yet must not move x at
    // all.
    w->clock().setTimeScale(0);
    steps(30);
    EXPECT_EQ(a.position().x, 1.f);
}

TEST_F(TweenTest, DelayCarriesItsOvershootAndStartValuesAreReadWhenItEnds) {
    Transform& t = object();
    int started = 0;
    tween::moveX(t, 2.f, 0.5f).ease(Ease::Linear).delay(0.105f).onStart([&] { ++started; });
    steps(6);  // 0.1 s: still waiting; someone else moves the object meanwhile
    EXPECT_EQ(started, 0);
    t.setPosition({1, 0, 0});
    steps(1);  // 0.1167 s: 0.0117 s past the delay, from x = 1
    EXPECT_EQ(started, 1);
    // The end value is 2 and the start, read when the delay ends, is 1. The 0.0117 s left over
    // from the seventh step are 2.3% of the 0.5 s duration, so x is about 1.023. Had the start
    // been read on creation, x would be near 0.05.
    EXPECT_NEAR(t.position().x, 1 + (1.0 / 60 * 7 - 0.105) / 0.5, 1e-5);
}

struct LoopCase {
    LoopType type;
    // Step 40 is 10 steps into a 30-step loop: Restart is at 1/3 again, Yoyo has come back to 2/3
    // and Incremental has added 1/3 to the 1 already gained.
    float at40;  // 0.667 s: a third into the second loop
    float atEnd;
};

TEST_F(TweenTest, LoopsRestartYoyoAndIncrement) {
    const LoopCase cases[] = {
        {LoopType::Restart, 1.f / 3, 1.f},
        {LoopType::Yoyo, 2.f / 3, 0.f},  // an even count of yoyo loops ends where it started
        {LoopType::Incremental, 4.f / 3, 2.f},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Transform& t = object();
        // The trailing underscore keeps this counter from hiding the fixture's steps(), which is
        // called below.
        int steps_ = 0, completions = 0;
        tween::moveX(t, 1.f, 0.5f)
            .ease(Ease::Linear)
            .loops(2, c.type)
            .onStepComplete([&] { ++steps_; })
            .onComplete([&] { ++completions; });
        steps(15);
        EXPECT_NEAR(t.position().x, 0.5f, 1e-5);
        steps(25);
        EXPECT_NEAR(t.position().x, c.at40, 1e-5);
        EXPECT_EQ(steps_, 1);
        steps(20);
        EXPECT_EQ(t.position().x, c.atEnd);
        // The last loop counts as a step too, so two loops give two step completions but one
        // completion of the tween.
        EXPECT_EQ(steps_, 2);
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(TweenTest, CompletingAnEndlessLoopStopsAtTheEndOfItsCurrentLoop) {
    Transform& t = object();
    int completions = 0;
    tween::moveX(t, 1.f, 0.5f).ease(Ease::Linear).loops(-1, LoopType::Yoyo).onComplete([&] { ++completions; });
    steps(600);
    EXPECT_TRUE(tween::isTweening(t));
    steps(40);  // 10.667 s: in loop 21 (odd, going back)
    // An endless tween has no last loop to jump to. 640 steps at 30 per loop is 21 full loops and
    // a third, and loop 21, counted from 0, runs back towards 0, so that is where it stops.
    EXPECT_EQ(tween::completeAll(), 1);
    EXPECT_EQ(t.position().x, 0.f);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, NewerTweenOnTheSamePropertyWins) {
    Transform& t = object();
    int oldCompleted = 0, oldKilled = 0;
    tween::moveX(t, 10.f, 1.f).ease(Ease::Linear).onComplete([&] { ++oldCompleted; }).onKill([&] { ++oldKilled; });
    steps(30);
    tween::moveX(t, -10.f, 1.f).ease(Ease::Linear);
    // The take-over happens when the newer tween starts, not when it is made, so one step is
    // needed before the old one counts as killed.
    steps(1);
    EXPECT_EQ(oldKilled, 1);
    EXPECT_EQ(tween::count(), 1);
    steps(59);
    EXPECT_EQ(t.position().x, -10.f);
    // The older tween would have completed long before this point, so a zero count means it is
    // really gone.
    steps(60);
    EXPECT_EQ(oldCompleted, 0) << "a taken-over tween never completes";
}

TEST_F(TweenTest, ALegCutShortEveryTwoSecondsCoversTwoFifthsOfTheWay) {
    // The moving pole: a new 5 s leg every 2 s, each from where the last one left the pole.
    Transform& pole = object("pole");
    tween::moveX(pole, 10.f, 5.f).ease(Ease::Linear);
    steps(120);
    EXPECT_NEAR(pole.position().x, 4.f, 1e-4);
    tween::moveX(pole, 0.f, 5.f).ease(Ease::Linear);
    // The older leg makes one more step, in which the newer one starts from where it is.
    const float turn = 10.f * 121 / 300;
    steps(120);
    EXPECT_NEAR(pole.position().x, turn * (1 - 0.4f), 1e-4);
    EXPECT_EQ(tween::count(), 1);
}

TEST_F(TweenTest, TakeOverIsPerChannel) {
    Transform& t = object();
    int fullCompleted = 0;
    tween::move(t, {1, 1, 1}, 1.f).ease(Ease::Linear).onComplete([&] { ++fullCompleted; });
    steps(30);
    tween::moveY(t, -5.f, 0.5f).ease(Ease::Linear);  // takes y only
    tween::scaleZ(t, 3.f, 0.5f).ease(Ease::Linear);  // another channel altogether
    steps(30);
    // The move to (1, 1, 1) lost only y. It finishes x and z on the same step on which the newer
    // tween brings y to -5.
    EXPECT_EQ(t.position(), Vec3(1, -5, 1));
    EXPECT_EQ(t.localScale(), Vec3(1, 1, 3));
    EXPECT_EQ(fullCompleted, 1) << "still held x and z, so it completed";

    // Separate axes of one object run side by side (the fatal hit: y up and z back together).
    tween::moveY(t, 0.f, 1.f);
    tween::moveZ(t, 0.f, 1.f);
    steps(60);
    EXPECT_EQ(t.position(), Vec3(1, 0, 0));
}

TEST_F(TweenTest, ADelayedTweenTakesOverOnlyWhenItStarts) {
    Transform& t = object();
    tween::moveX(t, 1.f, 1.f).ease(Ease::Linear);
    tween::moveX(t, 5.f, 1.f).ease(Ease::Linear).delay(0.5f);
    steps(30);
    EXPECT_NEAR(t.position().x, 0.5f, 1e-5) << "the older one still moves during the delay";
    // The delay takes 30 steps and the move 60, so the delayed tween ends here, on step 90. The
    // older one lost x at step 30 and cannot pull it back to 1.
    steps(60);
    EXPECT_EQ(t.position().x, 5.f);
}

TEST_F(TweenTest, GetterSetterTweensAreKeyedByTargetAndProperty) {
    auto& camera = w->create("camera");
    auto& other = w->create("other");
    float fov = 80, volume = 0, otherFov = 80;
    int firstKilled = 0;
    // The key is the target together with the property name: "volume" on the same camera and
    // "fieldOfView" on the other object are left alone when this tween is replaced.
    tween::to(camera, "fieldOfView", [&] { return fov; }, [&](float v) { fov = v; }, 50.f, 1.f)
        .ease(Ease::Linear)
        .onKill([&] { ++firstKilled; });
    // This form writes straight into the variable during later steps, so the variable has to
    // outlive the tween.
    tween::to(camera, "volume", volume, 1.f, 2.f).ease(Ease::Linear);
    tween::to(other, "fieldOfView", otherFov, 50.f, 1.f).ease(Ease::Linear);
    steps(30);
    EXPECT_NEAR(fov, 65.f, 1e-4);
    // Same target and name as the first tween, so it takes over at 65, where that one stands, and
    // goes on to 70.
    tween::to(camera, "fieldOfView", fov, 70.f, 0.5f).ease(Ease::Linear);
    steps(30);
    EXPECT_EQ(firstKilled, 1);
    EXPECT_EQ(fov, 70.f);
    EXPECT_EQ(otherFov, 50.f);
    EXPECT_NEAR(volume, 0.5f, 1e-5);

    Color c{0, 0, 0, 0};
    tween::to(camera, "color", [&] { return c; }, [&](const Color& v) { c = v; }, Color{1, 0.5f, 0.25f, 1}, 0.2f);
    steps(12);
    EXPECT_EQ(c, (Color{1, 0.5f, 0.25f, 1}));
}

TEST_F(TweenTest, CompleteAllRunsEveryCompletionOnceAndKeepsTweensTheyStart) {
    Transform& a = object("a");
    Transform& b = object("b");
    Transform& c = object("c");
    int doneA = 0, doneB = 0, doneC = 0, killA = 0;
    // The completion starts a new tween while completeAll is still at work. That tween must
    // survive the call and must not be counted or completed by it, which the second completeAll
    // below confirms.
    tween::moveX(a, 3.f, 1.f).onComplete([&] {
        ++doneA;
        tween::moveZ(a, 9.f, 1.f);  // the next step of a chain
    }).onKill([&] { ++killA; });
    tween::moveX(b, 4.f, 1.f).delay(5.f).onComplete([&] { ++doneB; });
    steps(10);
    tween::scale(c, 2.f, 1.f).onComplete([&] { ++doneC; });  // made this frame, never stepped

    EXPECT_EQ(tween::completeAll(), 3);
    EXPECT_EQ(a.position().x, 3.f);
    EXPECT_EQ(b.position().x, 4.f) << "completes although its delay was not over";
    EXPECT_EQ(c.localScale(), Vec3(2));
    EXPECT_EQ(doneA + doneB + doneC, 3);
    // onKill also runs when a tween ends by completing, so it marks the end of a tween however it
    // was reached.
    EXPECT_EQ(killA, 1);
    EXPECT_EQ(tween::completeAll(), 1) << "only the chained tween is left";
    EXPECT_EQ(a.position().z, 9.f);
    steps(10);
    EXPECT_EQ(doneA + doneB + doneC, 3);
}

TEST_F(TweenTest, KillingATargetStopsOnlyItsTweensWithoutCompletion) {
    Transform& a = object("a");
    Transform& b = object("b");
    int completedA = 0, killedA = 0, completedB = 0;
    tween::moveX(a, 1.f, 1.f).onComplete([&] { ++completedA; }).onKill([&] { ++killedA; });
    tween::rotate(a, {0, 90, 0}, 1.f).onComplete([&] { ++completedA; });
    tween::moveX(b, 1.f, 1.f).onComplete([&] { ++completedB; });
    steps(30);
    const float x = a.position().x;
    // The count covers the move and the rotation. Only the move has an onKill callback, hence
    // killedA is 1 below.
    EXPECT_EQ(tween::kill(a.gameObject()), 2) << "the game object and its transform are one target";
    steps(60);
    EXPECT_EQ(a.position().x, x);
    EXPECT_EQ(completedA, 0);
    EXPECT_EQ(killedA, 1);
    EXPECT_EQ(completedB, 1);

    tween::moveX(a, 5.f, 1.f).onComplete([&] { ++completedA; });
    // With true as the second argument the tween is completed on its way out: x jumps to 5 and
    // onComplete runs.
    EXPECT_EQ(tween::kill(a, true), 1);
    EXPECT_EQ(a.position().x, 5.f);
    EXPECT_EQ(completedA, 1);
}

TEST_F(TweenTest, KillAllFromACallbackDuringTheStepIsSafe) {
    Transform& a = object("a");
    Transform& b = object("b");
    int completedB = 0;
    // The fall of the runner: a landing check (a completion) posts an event that kills every tween.
    tween::moveX(a, 1.f, 0.5f).onComplete([&] { tween::killAll(); });
    tween::moveX(b, 1.f, 0.5f).onComplete([&] { ++completedB; });
    tween::moveY(b, 1.f, 2.f);
    steps(30);
    EXPECT_EQ(completedB, 0) << "b updates after a in the same frame and was killed first";
    EXPECT_EQ(tween::count(), 0);
    // Nothing is checked after these steps; they only have to run without trouble once the list
    // was emptied from inside a step.
    steps(5);
}

TEST_F(TweenTest, TweenOnADestroyedObjectEndsSilently) {
    Transform& t = object("doomed");
    auto& fovOwner = w->create("camera");
    float fov = 60;
    int callbacks = 0;
    auto count = [&] { ++callbacks; };
    tween::move(t, {1, 1, 1}, 1.f).onUpdate(count).onComplete(count).onKill(count);
    tween::to(fovOwner, "fieldOfView", fov, 30.f, 1.f).onComplete(count).onKill(count);
    // Still in its delay when the owner goes, so it shows that a tween which never started is
    // dropped as well.
    auto linked = tween::to(fovOwner, "unused", fov, 10.f, 1.f).delay(5.f);
    steps(10);
    // The ten steps have already run onUpdate, so the counter goes back to 0 and from here on
    // counts only what happens after the destruction.
    callbacks = 0;
    w->destroy(t.gameObject());
    w->destroy(fovOwner);
    // The tweens are checked for one step after their objects were destroyed, and even onKill must
    // stay silent then.
    steps(1);
    EXPECT_EQ(tween::count(), 0);
    EXPECT_FALSE(linked.active());
    EXPECT_EQ(tween::completeAll(), 0);
    steps(60);
    EXPECT_EQ(callbacks, 0);
}

TEST_F(TweenTest, LinkedTweenEndsWithItsOwnerAndIsKilledThroughIt) {
    auto& owner = w->create("owner");
    auto& other = w->create("other");
    Transform& t = object("moved");
    int completed = 0;
    // The tween moves one object but is tied to the life of another. It counts as a tween of the
    // owner, and when the owner goes it ends although its own target still exists.
    tween::moveX(t, 1.f, 1.f).link(owner).onComplete([&] { ++completed; });
    EXPECT_TRUE(tween::isTweening(owner));
    EXPECT_EQ(tween::kill(other), 0);
    w->destroy(owner);
    steps(61);
    EXPECT_EQ(completed, 0);
    // No step ran before the owner was destroyed, so the object has not moved at all.
    EXPECT_EQ(t.position().x, 0.f);
}

TEST_F(TweenTest, ExceptionsAreContained) {
    log::Capture logs;
    auto& o = w->create("o");
    int completed = 0;
    // The setter throws as soon as a value is written. The error is logged, the tween is dropped
    // without completing, and the other tween in the same step is not disturbed.
    tween::to(o, "broken", std::function<float()>([] { return 0.f; }),
              std::function<void(float)>([](float) { throw std::runtime_error("setter failed"); }), 1.f, 1.f)
        .onComplete([&] { ++completed; });
    tween::moveX(o.transform(), 1.f, 0.5f).onUpdate([] { throw std::runtime_error("callback failed"); }).onComplete([&] {
        ++completed;
    });
    steps(60);
    // The move throws from onUpdate and still completes after 30 steps; the broken tween adds
    // nothing, so the count is 1 and not 2.
    EXPECT_EQ(completed, 1) << "a failing setter ends its tween; a failing callback does not";
    EXPECT_TRUE(logs.containsAt(log::Level::Error, "setter failed"));
    EXPECT_TRUE(logs.containsAt(log::Level::Error, "callback failed"));
}

TEST_F(TweenTest, RelativeFromSpeedBasedAndBadTimes) {
    Transform& t = object();
    t.setPosition({1, 1, 1});
    // With relative() the vector is an offset from the start, so (1, 1, 1) ends at (1, 2, 1).
    tween::move(t, {0, 1, 0}, 0.5f).relative();
    steps(30);
    EXPECT_EQ(t.position(), Vec3(1, 2, 1));

    // from() swaps the ends: x jumps to 5 and runs back to the 1 it had. One step covers 4/60 of a
    // unit, so it reads about 4.93.
    tween::moveX(t, 5.f, 1.f).from().ease(Ease::Linear);
    steps(1);
    EXPECT_NEAR(t.position().x, 5 - 4.0 / 60, 1e-5) << "from 5 back to where it was";
    steps(59);
    EXPECT_EQ(t.position().x, 1.f);

    bool done = false;
    // With speedBased() the last number is units per second instead of seconds. From 1 to 4 at 2
    // per second takes 1.5 s, or 90 steps, so it is not done at 89.
    tween::moveX(t, 4.f, 2.f).speedBased().ease(Ease::Linear).onComplete([&] { done = true; });  // 3 units at 2/s
    steps(89);
    EXPECT_FALSE(done);
    steps(1);
    EXPECT_TRUE(done);

    log::Capture logs;
    // Both warnings are raised by these calls themselves, before any step runs.
    tween::moveX(t, 0.f, -1.f).delay(std::nanf(""));
    EXPECT_TRUE(logs.containsAt(log::Level::Warning, "duration"));
    EXPECT_TRUE(logs.containsAt(log::Level::Warning, "delay"));
    steps(1);
    EXPECT_EQ(t.position().x, 0.f) << "bad times count as 0: done at the first step";
}

TEST_F(TweenTest, HandlesStayUsableAfterTheTweenEnded) {
    Transform& t = object();
    TweenRef r = tween::moveX(t, 1.f, 0.1f);
    EXPECT_TRUE(r.active());
    steps(6);
    EXPECT_FALSE(r.active());
    // The tween has ended, so the whole chain has to do nothing. FAIL() in the callback would
    // report it if the complete() below still reached a live tween.
    r.ease(Ease::InBack).delay(1).onComplete([] { FAIL(); }).kill();
    r.complete();
    EXPECT_EQ(r.duration(), 0.f);
    // A handle that never held a tween accepts calls too and converts to false.
    TweenRef empty;
    empty.kill();
    EXPECT_FALSE(empty);
}

TEST_F(TweenTest, PausedTweensWaitAndCurveEasesMapOntoTheCurveLength) {
    Transform& t = object();
    // Keys over 0..2: a 1 s tween reads the curve at twice its own time.
    const AnimationCurve curve = AnimationCurve::easeInOut(0, 0, 2, 1);
    TweenRef r = tween::moveX(t, 1.f, 1.f).ease(curve).pause();
    // The pause is set before the first step, so these 30 steps use up none of the tween's time
    // and the full second still lies ahead after play().
    steps(30);
    EXPECT_EQ(t.position().x, 0.f);
    r.play();
    steps(15);
    // 15 steps are 0.25 s of the tween and 0.5 on the curve, a quarter of its length, so x is
    // 0.15625.
    EXPECT_FLOAT_EQ(t.position().x, curve.evaluate(0.5f));
    steps(45);
    EXPECT_EQ(t.position().x, 1.f);
}

}  // namespace
}  // namespace sb
