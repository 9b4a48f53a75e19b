// The slides, the wall run and the skateboard, followed through time on a runner built in code.
#include <gtest/gtest.h>

#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "game/core/tag_define.h"
#include "game/level/set_target.h"
#include "game/run/run_stats.h"
#include "runner_fixture.h"

namespace {

struct Slides : ::testing::Test, RunnerFixture {
    sb::log::Capture log;

    // A slide trigger with its start and end anchors and duration.
    sb::GameObject& slideTrigger(std::string_view tag, float startZ, float endZ, float time) {
        auto& t = triggerObject(std::string(tag), {{0, 0, startZ}, {0, 0, endZ}});
        auto& st = t.addComponent<SetTarget>();
        st.targetStart = &t.transform().child(0);
        st.targetEnd = &t.transform().child(1);
        st.timeJump = time;
        return t;
    }
    // Frames from now until `seconds` after the contact (the contact is this frame).
    int framesTo(double seconds) const { return static_cast<int>(std::lround(seconds * 60)); }
};

// Narrow slide of 0.5 s: "truotmang" 1 at the start, 2 (the get-up) after 0.3 s, 0 when the move ends
// at 0.6 s with the run going on, and 0 again from the timer at 0.8 s; steering held to +-0.25 until
// the end, then +-0.35 again.
TEST_F(Slides, NarrowSlideFollowsItsAnimatorAndSteeringLimitsThroughTime) {
    live();
    auto& t = slideTrigger(TagDefine::TruotMang, 0.1f, 0.6f, 0.5f);
    trigger->dispatch(t);
    struct At {
        double seconds;
        int truotmang;
        float limit;
        bool running;
    } table[] = {
        {0.02, 1, 0.25f, false}, {0.28, 1, 0.25f, false}, {0.32, 2, 0.25f, false},
        {0.57, 2, 0.25f, false}, {0.63, 0, 0.35f, true},  {0.85, 0, 0.35f, true},
    };
    int frame = 0;
    for (const auto& a : table) {
        step(framesTo(a.seconds) - frame);
        frame = framesTo(a.seconds);
        EXPECT_EQ(anim->getInteger("truotmang"), a.truotmang) << a.seconds << " s";
        EXPECT_FLOAT_EQ(player->maxX, a.limit) << a.seconds << " s";
        EXPECT_FLOAT_EQ(player->minX, -a.limit) << a.seconds << " s";
        EXPECT_EQ(player->isRun, a.running) << a.seconds << " s";
    }
    EXPECT_EQ(runstats::actions().count("ActionTruotMang"), 1u);
}

TEST_F(Slides, HandSyncNarrowSlideEndsOnItsGetUpAndRunsOn) {
    Util::checkEnableSync = true;
    live();
    auto& t = slideTrigger(TagDefine::TruotMang, 0.1f, 0.6f, 0.5f);
    trigger->dispatch(t);
    step(framesTo(0.45));
    EXPECT_FLOAT_EQ(player->maxX, 0.25f);
    step(framesTo(0.1));
    EXPECT_EQ(anim->getInteger("truotmang"), 2) << "the get-up at the end of the move";
    EXPECT_FLOAT_EQ(player->maxX, 0.35f);
    EXPECT_TRUE(player->isRun);
    step(framesTo(0.3));
    EXPECT_EQ(anim->getInteger("truotmang"), 0) << "the timer at time + 0.3 s";
}

TEST_F(Slides, LongSlideNarrowsOnlyTheRightLimit) {
    live();
    player->minX = -0.3f;
    auto& t = slideTrigger(TagDefine::TruotDai, 0.2f, 1.2f, 1.0f);
    trigger->dispatch(t);
    step(30);
    EXPECT_FLOAT_EQ(player->maxX, 0.3f);
    EXPECT_FLOAT_EQ(player->minX, -0.3f);
    EXPECT_EQ(anim->getInteger("truotdai"), 1);
    step(45);
    EXPECT_FLOAT_EQ(player->maxX, 0.35f);
    EXPECT_FLOAT_EQ(player->minX, -0.3f) << "minX keeps its value";
    EXPECT_EQ(anim->getInteger("truotdai"), 2) << "stays 2 until something else changes it";
    EXPECT_TRUE(player->isRun);
    EXPECT_NEAR(root->transform().position().z, 1.2f + 3 * kStep, 0.03f);
}

TEST_F(Slides, ShortSlideLetsGoOfItsIntegerBeforeTheMoveEnds) {
    live();
    auto& t = triggerObject(std::string(TagDefine::slide), {{0, 0, 1.0f}});
    trigger->dispatch(t);
    EXPECT_EQ(anim->getInteger("slide"), 1);
    step(framesTo(0.42));
    EXPECT_EQ(anim->getInteger("slide"), 0);
    EXPECT_FALSE(player->isRun);
    step(framesTo(0.6));
    EXPECT_TRUE(player->isRun);
}

TEST_F(Slides, WallRunGoesOnOnTheGroundAndFreesSteering) {
    live();
    body->transform().setLocalPosition({-0.2f, 0, 0});
    auto& t = triggerObject(std::string(TagDefine::chaytrentuong), {{0.3f, 0.2f, 0.4f}, {0.3f, 0.2f, 0.9f}, {0, 0, 1.3f}});
    trigger->dispatch(t);
    EXPECT_TRUE(player->_lockMove);
    EXPECT_EQ(anim->getInteger("startrunonwall"), 1);
    step(framesTo(0.5));
    EXPECT_NEAR(body->transform().localPosition().x, 0.f, 1e-4f) << "the body to the middle";
    EXPECT_NEAR(root->transform().position().x, 0.3f, 1e-3f) << "on the wall";
    EXPECT_EQ(anim->getInteger("startrunonwall"), 0);
    step(framesTo(0.5));
    EXPECT_FALSE(player->_lockMove) << "free to steer on the way down";
    step(framesTo(0.35));
    EXPECT_TRUE(player->isRun) << "the run goes on after the wall run";
    EXPECT_NEAR(root->transform().position().x, 0.f, 1e-3f);
}

// The board lasts what its meter shows (upgrade level + 11 s): not a moment less at level 0.
TEST_F(Slides, BoardLastsWhatItsMeterShows) {
    live();
    auto& t = triggerObject(std::string(TagDefine::truotvan), {{0, 0, 0}});
    trigger->dispatch(t);
    EXPECT_TRUE(trigger->isTruotvan);
    EXPECT_FLOAT_EQ(player->_speed_sync_tay, 2.f);
    EXPECT_FALSE(t.transform().child(0).gameObject().activeSelf()) << "the board on the ground is taken";
    player->isRun = false;  // stand still: nothing else may take the board
    step(60 * 10);
    EXPECT_TRUE(trigger->isTruotvan) << "10 s in";
    step(60 * 1 + 2);
    EXPECT_FALSE(trigger->isTruotvan) << "gone with its meter at 11 s";
    EXPECT_FLOAT_EQ(player->_speed_sync_tay, 1.4f);
}

}  // namespace
