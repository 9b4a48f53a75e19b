/*
 * Tests sequences, which place tweens, pauses and callbacks on one timeline and run them as a
 * single unit. Each test builds a sequence through chained calls, advances the world by fixed
 * steps of 1/60 s and then checks positions, callback logs or counts. The tests also cover how
 * parts compete with loose tweens for the same property, and what completing, killing or looping
 * does to the parts. A part belongs to its sequence once added and must not have started before
 * that. Step counts are chosen to fall on or just beside part boundaries, so changing a duration
 * means recounting them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"

namespace sb {
namespace {

constexpr double kStep = 1.0 / 60;

class SequenceTest : public ::testing::Test {
protected:
    WorldScope w;
    void steps(int n) {
        for (int i = 0; i < n; ++i) w->step(kStep);
    }
    Transform& object(const char* name = "o") { return w->create(name).transform(); }
};

TEST_F(SequenceTest, PartsRunAtTheirTimesAndChainFromWhereThePreviousEnded) {
    Transform& t = object();
    std::vector<std::string> log;
    auto seq = tween::sequence();
    // The first move fills 0 to 0.5 s with the scale beside it, the interval runs to 0.75, the
    // callback sits there and the second move ends at 1.25. The callback inserted at 0.1 does not
    // move the end.
    seq.append(tween::moveZ(t, 1.f, 0.5f).ease(Ease::Linear).onComplete([&] { log.push_back("first"); }))
        .join(tween::scale(t, 2.f, 0.25f).ease(Ease::Linear))
        .appendInterval(0.25f)
        .appendCallback([&] { log.push_back("callback"); })
        .append(tween::moveZ(t, 1.f, 0.5f).relative().ease(Ease::Linear))
        .insertCallback(0.1f, [&] { log.push_back("early"); })
        .onComplete([&] { log.push_back("done"); });
    EXPECT_FLOAT_EQ(seq.length(), 1.25f);
    steps(15);  // 0.25 s
    EXPECT_NEAR(t.position().z, 0.5f, 1e-5);
    EXPECT_EQ(t.localScale(), Vec3(2)) << "joined at the start of the first move";
    // Although added last, the inserted callback runs first: order follows time on the line, not
    // the order of the calls.
    EXPECT_EQ(log, (std::vector<std::string>{"early"}));
    steps(30);  // 0.75 s: the interval is over
    EXPECT_EQ(t.position().z, 1.f);
    EXPECT_EQ(log, (std::vector<std::string>{"early", "first", "callback"}));
    steps(15);  // 1 s: halfway through the relative move, which starts from z = 1
    EXPECT_NEAR(t.position().z, 1.5f, 1e-5);
    steps(15);
    EXPECT_EQ(t.position().z, 2.f);
    EXPECT_EQ(log.back(), "done");
    EXPECT_EQ(tween::count(), 0);
}

TEST_F(SequenceTest, CompletingASequenceRunsItsRemainingPartsOnce) {
    Transform& t = object();
    int callbacks = 0, completions = 0;
    tween::sequence()
        .append(tween::moveX(t, 1.f, 1.f).onComplete([&] { ++completions; }))
        .appendCallback([&] { ++callbacks; })
        .append(tween::moveY(t, 2.f, 1.f).onComplete([&] { ++completions; }))
        .onComplete([&] { ++completions; });
    steps(10);
    // The whole sequence counts as one tween, while its two parts and the sequence itself each
    // report completion, giving 3 below.
    EXPECT_EQ(tween::completeAll(), 1);
    EXPECT_EQ(t.position(), Vec3(1, 2, 0));
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(completions, 3);
    // Two more seconds would bring any leftover part or callback to its end a second time.
    steps(120);
    EXPECT_EQ(completions, 3);
}

TEST_F(SequenceTest, KillingATargetKillsTheSequencesThatMoveIt) {
    Transform& runner = object("runner");
    Transform& other = object("other");
    bool resumed = false;
    tween::sequence()
        .append(tween::moveZ(runner, 1.f, 0.5f))
        .append(tween::moveX(other, 1.f, 0.5f))
        .appendCallback([&] { resumed = true; });
    steps(10);
    EXPECT_TRUE(tween::isTweening(runner));
    // The kill hits the sequence as a whole, so the count is 1 and the move of the other object,
    // still waiting its turn, never begins.
    EXPECT_EQ(tween::kill(runner), 1);
    steps(60);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(other.position().x, 0.f);
}

TEST_F(SequenceTest, ANewerTweenMutesOnlyThePartItTakesOver) {
    Transform& t = object();
    int partCompleted = 0;
    bool done = false;
    tween::sequence()
        .append(tween::moveX(t, 10.f, 1.f).ease(Ease::Linear).onComplete([&] { ++partCompleted; }))
        .join(tween::moveY(t, 1.f, 1.f).ease(Ease::Linear))
        .onComplete([&] { done = true; });
    steps(30);
    // The loose tween ends after 15 of the next 30 steps. In the remaining 15 the muted part would
    // pull x back towards 10 if it were still writing, while y has to go on to 1.
    tween::moveX(t, -1.f, 0.25f).ease(Ease::Linear);
    steps(30);
    EXPECT_EQ(t.position(), Vec3(-1, 1, 0));
    EXPECT_EQ(partCompleted, 0);
    EXPECT_TRUE(done);
}

TEST_F(SequenceTest, PartOfASequenceTakesOverFromALooseTweenWhenReached) {
    Transform& t = object();
    bool looseKilled = false;
    tween::moveX(t, 10.f, 2.f).ease(Ease::Linear).onKill([&] { looseKilled = true; });
    tween::sequence().appendInterval(0.5f).append(tween::moveX(t, 0.f, 0.5f).ease(Ease::Linear));
    // The interval is 30 steps long. After 29 the loose tween still owns x; two more steps cross
    // the boundary, and the part takes x as it starts.
    steps(29);
    EXPECT_FALSE(looseKilled);
    steps(2);
    EXPECT_TRUE(looseKilled);
    steps(29);
    EXPECT_EQ(t.position().x, 0.f);
}

TEST_F(SequenceTest, LoopingSequencesReplayTheirParts) {
    Transform& t = object();
    int callbacks = 0;
    tween::sequence()
        .append(tween::moveX(t, 1.f, 0.5f).ease(Ease::Linear))
        .appendCallback([&] { ++callbacks; })
        .loops(3, LoopType::Restart);
    // One loop is 30 steps, so this is 15 steps into the second, with x halfway again and the
    // callback at the loop's end run once.
    steps(45);  // 0.75 s: a quarter into the second loop
    EXPECT_NEAR(t.position().x, 0.5f, 1e-5);
    EXPECT_EQ(callbacks, 1);
    steps(45);
    EXPECT_EQ(t.position().x, 1.f);
    EXPECT_EQ(callbacks, 3);

    // Two parts one after the other on the same channel: the second does not mute the first for later loops.
    Transform& chain = object("chain");
    tween::sequence()
        .append(tween::moveX(chain, 1.f, 0.5f).ease(Ease::Linear))
        .append(tween::moveX(chain, 3.f, 0.5f).ease(Ease::Linear))
        .loops(2, LoopType::Restart);
    steps(75);  // 1.25 s: a quarter into the second loop
    // The first part has to start again from 0 in the second loop, not from the 3 where the
    // previous loop left the object.
    EXPECT_NEAR(chain.position().x, 0.5f, 1e-5);
    steps(45);
    EXPECT_EQ(chain.position().x, 3.f);

    Transform& y = object("yoyo");
    tween::sequence().append(tween::moveX(y, 1.f, 0.5f).ease(Ease::Linear)).loops(2, LoopType::Yoyo);
    steps(45);
    EXPECT_NEAR(y.position().x, 0.5f, 1e-5) << "played backwards";
    steps(15);
    EXPECT_EQ(y.position().x, 0.f);
}

TEST_F(SequenceTest, RejectedPartsAreReportedAndLeftAlone) {
    // The capture has to exist before the calls whose warnings it is to see.
    log::Capture logs;
    Transform& t = object();
    TweenRef running = tween::moveX(t, 1.f, 1.f);
    steps(1);
    auto seq = tween::sequence();
    // A tween that has already stepped is refused but keeps running by itself, so x still reaches
    // 1 at the end.
    seq.append(running);
    EXPECT_TRUE(logs.containsAt(log::Level::Warning, "already started"));
    TweenRef part = tween::moveY(t, 1.f, 1.f);
    seq.append(part);
    // The part stays with the sequence that took it first, and this second sequence gets nothing.
    tween::sequence().append(part);
    EXPECT_TRUE(logs.containsAt(log::Level::Warning, "already in a sequence"));
    // Killing a single part only logs a warning. The handle stays active and the part still brings
    // y to 1.
    part.kill();
    EXPECT_TRUE(logs.containsAt(log::Level::Warning, "ends with its sequence"));
    EXPECT_TRUE(part.active());
    steps(60);
    EXPECT_EQ(t.position(), Vec3(1, 1, 0));
}

}  // namespace
}  // namespace sb
