/*
 * Drives ControlPlayer through the input system and checks where the body and the root end up. The
 * finger moves the body sideways in local space, while running moves the root along z, so the two
 * are measured separately. Input events take effect at the start of the next frame, which is why
 * they are followed by step(), with enough frames where a 0.3 s sideways move has to finish. The
 * ramp and slider tests call the player's methods directly instead. GoogleTest builds a new
 * fixture object per test, so limits, speeds and flags changed here do not carry over.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/tween/tween.h"
#include "runner_fixture.h"

namespace {

class Steering : public ::testing::Test, public RunnerFixture {};

// 1 pixel of drag moves the body 0.005 units at gain 1; the target is clamped to the limits exactly.
struct DragCase {
    const char* name;
    float minX, maxX;
    float dragPixels;
    float expectedX;
};

class DragClamp : public ::testing::TestWithParam<DragCase>, public RunnerFixture {};

TEST_P(DragClamp, BodyEndsOnTheClampedTarget) {
    const DragCase& c = GetParam();
    live();
    player->minX = c.minX;
    player->maxX = c.maxX;
    press();
    // The press needs a frame of its own: sent together with the move, the anchor would be taken
    // at the moved position and the drag would count as zero.
    step();
    moveTo(kCentre + sb::Vec2(c.dragPixels, 0));
    step();
    // 20 frames are 0.33 s, just past the end of the move, so the exact comparison sees the final
    // position.
    step(20);  // the 0.3 s move
    EXPECT_FLOAT_EQ(bodyX(), c.expectedX) << c.name;
}

// Unclamped, 300 pixels would ask for 1.5 and -90 for -0.45; both stop at 0.25 from the middle.
INSTANTIATE_TEST_SUITE_P(
    Limits, DragClamp,
    ::testing::Values(DragCase{"inside", -0.35f, 0.35f, 40, 0.2f},
                      DragCase{"past the right limit", -0.35f, 0.35f, 1000, 0.35f},
                      DragCase{"past the left limit", -0.35f, 0.35f, -1000, -0.35f},
                      DragCase{"narrowed by a slide", -0.25f, 0.25f, 300, 0.25f},
                      DragCase{"narrowed, to the left", -0.25f, 0.3f, -90, -0.25f}),
    [](const auto& info) {
        std::string n = info.param.name;
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique: "narrowed, to the left" becomes "narrowed__to_the_left".
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(Steering, PressFrameOnlyTakesTheAnchor) {
    live();
    // A press that arrives with a move in the same frame: the frame holds the moved position.
    press();
    moveTo(kCentre + sb::Vec2(60, 0));
    step();
    EXPECT_TRUE(player->isMouseDown);
    EXPECT_EQ(player->lastPos, sb::Vec3(kCentre + sb::Vec2(60, 0), 0));
    EXPECT_EQ(sb::tween::count(), 0) << "no step and no turn on the frame of the press";
    step(30);
    EXPECT_FLOAT_EQ(bodyX(), 0.f);
    // 60 pixels from the anchor give 0.3; counted from the press point, 120 pixels would ask for
    // 0.6.
    moveTo(kCentre + sb::Vec2(120, 0));
    step(30);
    EXPECT_NEAR(bodyX(), 0.3f, 1e-5f) << "the step counts from the anchor";
}

TEST_F(Steering, StillFingerStraightensWithoutMoving) {
    live();
    press();
    step();
    moveTo(kCentre + sb::Vec2(20, 0));
    step(30);
    ASSERT_NEAR(bodyX(), 0.1f, 1e-5f);
    for (int i = 0; i < 30; ++i) {
        step();
        ASSERT_NEAR(bodyX(), 0.1f, 1e-5f) << "a still finger starts no move";
    }
    sb::Vec3 e = body->transform().localEulerAngles();
    // Adding 360 before the remainder makes a reading of 360 count as 0.
    EXPECT_NEAR(std::fmod(e.y + 360.f, 360.f), 0.f, 1e-3f) << "and the body is straight again";
}

TEST_F(Steering, LockedSteeringFollowsTheFingerWithoutMoving) {
    live();
    press();
    step();
    player->_lockMove = true;
    for (int i = 1; i <= 10; ++i) {
        moveTo(kCentre + sb::Vec2(10.f * i, 0));
        step();
    }
    step(20);
    EXPECT_FLOAT_EQ(bodyX(), 0.f);
    EXPECT_FLOAT_EQ(player->distanceX, 0.f);
    EXPECT_EQ(player->lastPos.x, kCentre.x + 100) << "the anchor follows the finger";

    player->_lockMove = false;
    // The anchor stands at 100 pixels, so this drag is worth 20 pixels, or 0.1.
    moveTo(kCentre + sb::Vec2(120, 0));
    step(25);
    EXPECT_NEAR(bodyX(), 0.1f, 1e-5f) << "only the drag after unlocking counts";
}

TEST_F(Steering, NothingMovesUntilLive) {
    press();
    step();
    moveTo(kCentre + sb::Vec2(60, 0));
    step(30);
    EXPECT_FLOAT_EQ(bodyX(), 0.f);
    EXPECT_FLOAT_EQ(root->transform().position().z, 0.f);
}

TEST_F(Steering, RunsForwardAtSpeedOnlyWhileRunning) {
    live();
    step(60);
    EXPECT_NEAR(root->transform().position().z, 1.f, 1e-4f);
    player->StopMove();
    step(30);
    EXPECT_NEAR(root->transform().position().z, 1.f, 1e-4f);
    player->ContrinueMove();
    step(30);
    EXPECT_NEAR(root->transform().position().z, 1.5f, 1e-4f);
}

TEST_F(Steering, LongRunsStayOnTime) {
    // At 140 neighbouring floats lie about 1.5e-5 apart, so the tolerance allows an error of one
    // float step after 2400 frames.
    root->transform().setPosition({0, 0, 100});
    live();
    step(60 * 40);
    // In float steps of 1/60 the position would be off by several milliseconds of running by now.
    EXPECT_NEAR(root->transform().position().z, 140.f, 2e-5f);
}

// Hand-sync mode adds 0.03 per frame up to the top speed: the frame on which the top is first passed.
struct RampCase {
    const char* name;
    float from;
    float top;
    int frame;
};

class SyncRamp : public ::testing::TestWithParam<RampCase>, public RunnerFixture {};

TEST_P(SyncRamp, PassesTheTopOnTheGivenFrame) {
    const RampCase& c = GetParam();
    Util::checkEnableSync = true;
    live();
    player->speed = c.from;
    player->_speed_sync_tay = c.top;
    // 0 means the top was not reached; the loop gives up after 100 frames and the comparison then
    // fails.
    int passed = 0;
    for (int f = 1; f <= 100 && !passed; ++f) {
        player->forwardStep(1.f / 60.f);
        if (player->speed >= c.top) passed = f;
    }
    EXPECT_EQ(passed, c.frame) << c.name;
    // The speed may rest slightly above the top: from 0.9, 16 steps give 1.38 and the 17th gives
    // 1.41, which is kept.
    float at = player->speed;
    player->forwardStep(1.f / 60.f);
    EXPECT_FLOAT_EQ(player->speed, at) << "no step past the top";
}

INSTANTIATE_TEST_SUITE_P(HandSync, SyncRamp,
                         ::testing::Values(RampCase{"run start", 0.f, 1.4f, 47},
                                           RampCase{"after an action", 0.9f, 1.4f, 17},
                                           RampCase{"skateboard", 0.9f, 2.f, 37}));

struct HandSyncRunner : ::testing::Test, RunnerFixture {
    // Hand-sync has to be on before the constructor adds ControlPlayer and runs the first frame;
    // setting it in the test body would come after both.
    HandSyncRunner() : RunnerFixture(true) {}
};

TEST_F(HandSyncRunner, StartsFromZeroAndResumesFromPointNine) {
    EXPECT_FLOAT_EQ(player->speed, 0.f);
    player->ContrinueMove();
    EXPECT_FLOAT_EQ(player->speed, 0.9f);
    EXPECT_TRUE(player->isRun);
}

TEST_F(Steering, RopeSwingNeedsMoreToTheLeft) {
    live();
    player->duDay = true;
    press();
    step();
    // A tenth of a pixel is enough to swing right, while the same distance back leaves the integer
    // at 4.
    moveTo(kCentre + sb::Vec2(0.1f, 0));
    step();
    EXPECT_TRUE(player->blduDayPhai);
    EXPECT_EQ(anim->getInteger("duday"), 4);
    moveTo(kCentre + sb::Vec2(0.0f, 0));
    step();
    EXPECT_FALSE(player->blduDayTrai) << "0.1 pixel to the left is not a swing";
    EXPECT_EQ(anim->getInteger("duday"), 4);
    moveTo(kCentre + sb::Vec2(-0.5f, 0));
    step();
    EXPECT_TRUE(player->blduDayTrai);
    EXPECT_EQ(anim->getInteger("duday"), 3);
    release(kCentre);
    step();
    EXPECT_FALSE(player->blduDayTrai);
    EXPECT_FALSE(player->blduDayPhai);
    EXPECT_EQ(anim->getInteger("duday"), 2);
}

TEST_F(Steering, MovementSliderIsClampedToItsRange) {
    player->_moveMaxX = 0.3f;
    player->_swipeScale = 0.5f;
    // 0.4 times the scale of 0.5 gives 0.2; an input of 2 gives 1 and is cut to 0.3. The position
    // is set within the call, so no frame is needed.
    player->Movement(0.4f);
    EXPECT_FLOAT_EQ(body->transform().localPosition().x, 0.2f);
    player->Movement(2.f);
    EXPECT_FLOAT_EQ(body->transform().localPosition().x, 0.3f);
    player->Movement(-2.f);
    EXPECT_FLOAT_EQ(body->transform().localPosition().x, -0.3f);
}

}  // namespace
