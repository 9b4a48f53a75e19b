/*
 * Tests the camera shake and the slow motion against a world clock stepped by hand, where 60 steps
 * make one second of real time. The shake tests compare the camera's rotation with the one saved
 * before the call. The slow-motion tests start a routine, step a counted number of frames and read
 * the time scale, real time and audio pitch around the expected end. A step before the call lets
 * the components start first.
 */
#include <gtest/gtest.h>

#include "camera_fixture.h"
#include "engine/audio/audio_source.h"
#include "engine/routine/routine.h"

namespace {

class Shake : public ::testing::Test, public CameraFixture {};

TEST_F(Shake, EachFormShakesAndEndsOnItsStartRotation) {
    step();
    for (const char* op : {"Shake", "ShakeVantruot", "ShakeMin", "ShakeMax"}) {
        SCOPED_TRACE(op);
        camT().setEulerAngles({25, 3, 0});
        const sb::Quat start = camT().rotation();
        ASSERT_TRUE(shake->call(op));
        EXPECT_LT(degreesFrom(sb::eulerToQuat(shake->origin), {25, 3, 0}), 1e-2f);
        float most = 0;
        // Samples 29 frames, just under half a second, so the peak is taken while the shake still
        // runs. The two steps after the loop carry it past its end at 31 frames.
        for (int i = 0; i < 29; ++i) {
            step();
            most = std::max(most, degreesFrom(camT().rotation(), {25, 3, 0}));
        }
        EXPECT_GT(most, 0.2f) << "it shook";
        EXPECT_LE(most, 3.f * 1.8f) << "by about 3 degrees";
        step(2);
        // Exact equality on purpose: the end has to put the saved rotation back, not ease close to
        // it.
        EXPECT_EQ(camT().rotation(), start);
    }
}

// A shake during a mode's turn snaps back to the rotation at its own start when it ends.
TEST_F(Shake, DuringATurnSnapsBackToTheStart) {
    step();
    const sb::Quat start = camT().rotation();
    smooth->gocCamDuDay();  // 1 s linear turn to (10, 0, 0)
    shake->Shake();
    bool snapped = false;
    // Looks after each frame because the turn is still running and may move the camera off the
    // start again. The 40 frames are about 0.67 s, less than the 1 s turn.
    for (int i = 0; i < 40 && !snapped; ++i) {
        step();
        snapped = camT().rotation() == start;
    }
    EXPECT_TRUE(snapped);
}

class Slow : public ::testing::Test, public CameraFixture {};

// A scaled wait used to watch game time under the slow motion.
struct Waiter : sb::ComponentOf<Waiter> {
    static constexpr const char* kTypeName = "Waiter";
    // Stays negative until the wait ends, which lets a test tell "not yet" from a real time.
    double doneAtReal = -1;
    sb::Routine wait(double s) {
        co_await sb::WaitForSeconds{s};
        doneAtReal = sb::world().clock().unscaledTime();
    }
};

TEST_F(Slow, NoAudioLastsOneRealSecondWhileScaledWaitsSlowDown) {
    auto& music = sb::world().create("Music").addComponent<sb::AudioSource>();
    music.setPitch(1.f);
    auto& waiter = sb::world().create("W").addComponent<Waiter>();
    step();
    const double game0 = clock().time(), real0 = clock().unscaledTime();
    slow->SlowNoAudio(1, 0.4f);
    sb::startRoutine(waiter, waiter.wait(0.2));
    EXPECT_FLOAT_EQ(clock().timeScale(), 0.4f);
    // 20 frames are 0.33 s of real time but only 0.13 s of game time at 0.4, so the 0.2 s wait is
    // still pending.
    step(20);
    EXPECT_LT(waiter.doneAtReal, 0) << "0.2 s of real time is not 0.2 s of game time";
    // Brings the total to 59 frames, one short of a real second. The single step that follows must
    // be the one that restores the scale.
    step(39);
    EXPECT_FLOAT_EQ(clock().timeScale(), 0.4f);
    step();
    EXPECT_EQ(clock().timeScale(), 1.f);
    EXPECT_NEAR(clock().time() - game0, 0.4, 1e-6);
    EXPECT_NEAR(clock().unscaledTime() - real0, 1.0, 1e-6);
    EXPECT_NEAR(waiter.doneAtReal - real0, 0.5, 1e-6) << "0.2 s of game time at 0.4 is 0.5 s of real time";
    EXPECT_FLOAT_EQ(music.pitch(), 1.f);
}

TEST_F(Slow, OverlapsEndWhenTheFirstEndsAndStayAtOne) {
    step();
    slow->SlowNoAudio(1, 0.4f);
    step(30);
    slow->SlowNoAudio(1, 0.5f);
    EXPECT_FLOAT_EQ(clock().timeScale(), 0.5f);
    step(30);
    EXPECT_EQ(clock().timeScale(), 1.f) << "the first one restores 1 at 1 s";
    step(15);
    EXPECT_EQ(clock().timeScale(), 1.f);
    // 75 frames in, the first slow motion is gone and the second, begun at frame 30, still counts
    // although the scale is already 1.
    EXPECT_EQ(slow->running(), 1);
    step(16);  // its bookkeeping ends the frame after its wait
    EXPECT_EQ(clock().timeScale(), 1.f);
    EXPECT_EQ(slow->running(), 0);
}

// A slow motion still waiting when its object goes away (a reload, a reset) must not leave the world slowed.
TEST_F(Slow, CutShortStillRestoresNormalSpeed) {
    step();
    slow->SlowNoAudio(1, 0.4f);
    step(10);
    cam->setActive(false);
    EXPECT_EQ(clock().timeScale(), 1.f);
}

TEST_F(Slow, ContinuedRunAfterASlowFailEndsAtOne) {
    step();
    slow->SlowNoAudio(1, 0.4f);  // the fail
    step(20);
    clock().setTimeScale(1.f);  // the continue resumes the run
    step(20);
    slow->SlowNoAudio(1, 0.4f);  // and a second fail before the first slow motion ended
    // The second call comes at frame 40, so its second ends at frame 100 and its count drops at
    // 101. The first one ends at frame 60, in between.
    step(61);
    EXPECT_EQ(clock().timeScale(), 1.f);
    EXPECT_EQ(slow->running(), 0);
}

TEST_F(Slow, AudioFormScalesEveryPitchAndRestoresIt) {
    auto& a = sb::world().create("A").addComponent<sb::AudioSource>();
    auto& b = sb::world().create("B").addComponent<sb::AudioSource>();
    auto& gone = sb::world().create("C");
    gone.addComponent<sb::AudioSource>();
    b.setPitch(0.8f);
    slow->slowMotionTimeScale = 0.5f;
    step();  // SlowMotion starts and records the sources
    ASSERT_EQ(slow->audioSources.size(), 3u);
    // The destroyed source was already recorded, so Slow has to cope with an entry whose object is
    // gone.
    sb::world().destroy(gone);
    step();
    slow->Slow(1);
    EXPECT_TRUE(slow->slowMotionEnabled);
    EXPECT_FLOAT_EQ(clock().timeScale(), 0.5f);
    EXPECT_FLOAT_EQ(a.pitch(), 0.5f);
    // The pitch is multiplied, not replaced: 0.8 x 0.5 = 0.4. Restoring must then give 0.8 again,
    // not 1.
    EXPECT_FLOAT_EQ(b.pitch(), 0.4f);
    const double real0 = clock().unscaledTime();
    while (clock().timeScale() != 1.f && clock().unscaledTime() - real0 < 5) step();
    EXPECT_NEAR(clock().unscaledTime() - real0, 2.0, 1e-6) << "1 s of scaled time at 0.5";
    EXPECT_EQ(clock().timeScale(), 1.f);
    EXPECT_FLOAT_EQ(a.pitch(), 1.f);
    EXPECT_FLOAT_EQ(b.pitch(), 0.8f);
    EXPECT_TRUE(slow->slowMotionEnabled) << "never cleared";
}

}  // namespace
