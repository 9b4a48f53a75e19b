/*
 * Steers the runner through a real on-screen joystick, from a simulated finger to the sideways
 * position of the body. The fixture builds the stick and hands it to the player; each test then
 * presses, moves the finger and steps, since input shows its effect only once a frame has run.
 */
#include <gtest/gtest.h>

#include "engine/ui/joystick.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "runner_fixture.h"

namespace {

// The runner steered by an on-screen joystick over the whole screen (1080 x 1920 at scale 1).
class JoystickSteering : public ::testing::Test, public RunnerFixture {
protected:
    JoystickSteering() {
        sb::input().setScreenSize({1080, 1920});
        auto& canvasObject = sb::world().create("Canvas");
        canvasObject.addComponent<sb::Canvas>();
        canvasObject.addComponent<sb::RectTransform>();
        auto& area = sb::world().create("Stick", &canvasObject.transform());
        area.addComponent<sb::RectTransform>().stretch();
        area.addComponent<sb::Image>().color = {1, 1, 1, 0};
        auto& base = sb::world().create("Base", &area.transform());
        base.addComponent<sb::RectTransform>().setSize({200, 200});
        auto& knob = sb::world().create("Knob", &base.transform());
        knob.addComponent<sb::RectTransform>().setSize({80, 80});
        stick = &area.addComponent<sb::Joystick>();
        stick->background = base.getComponent<sb::RectTransform>();
        stick->handle = knob.getComponent<sb::RectTransform>();
        // A push of 300 goes well beyond this range, so the stick reads exactly 1 and not 3.
        stick->handleRange = 100;
        player->control = Control::joystick;
        player->variableJoystick = stick;
        // One frame passes with the canvas and stick in place before the run starts and a test
        // presses.
        step();
        live();
    }
    sb::Joystick* stick = nullptr;
};

TEST_F(JoystickSteering, PushMovesAtSpeedAndStopsAtTheLimit) {
    press();
    step();
    EXPECT_EQ(player->temp, kCentre);
    moveTo(kCentre + sb::Vec2(300, 0));
    step();
    EXPECT_FLOAT_EQ(stick->horizontal(), 1.f);
    float x1 = bodyX();
    EXPECT_NEAR(x1, 0.8f / 60.f, 1e-5f) << "full deflection: speedMoveX per second";
    // Hold the push (the finger keeps moving a little so the stick reads the push every frame).
    for (int i = 1; i <= 60; ++i) {
        // Alternates between 301 and 300, so every frame has a finger movement while the
        // deflection stays full.
        moveTo(kCentre + sb::Vec2(300.f + static_cast<float>(i % 2), 0));
        step();
    }
    float atLimit = bodyX();
    EXPECT_GE(atLimit, player->maxX);
    // The position is not clamped to maxX: the last move may overshoot by up to one frame's 0.8 /
    // 60 = 0.0133.
    EXPECT_LT(atLimit, player->maxX + 0.8f / 60.f + 1e-4f) << "it stops on the first frame at or past the limit";
    // The loop ended at 300, so 302 is a fresh movement for the stick to read.
    moveTo(kCentre + sb::Vec2(302, 0));
    step(10);
    EXPECT_FLOAT_EQ(bodyX(), atLimit) << "at the limit a push only turns the body";
    EXPECT_FLOAT_EQ(body->transform().localPosition().y, 0.f);
}

TEST_F(JoystickSteering, PressFrameRecentresTheStick) {
    press();
    step();
    step();  // held, the finger has not moved since the press
    EXPECT_FLOAT_EQ(stick->horizontal(), 0.f);
    EXPECT_FLOAT_EQ(bodyX(), 0.f);
}

TEST_F(JoystickSteering, LockedSteeringIgnoresThePush) {
    player->_lockMove = true;
    press();
    step();
    // With steering free, this push moves the body 0.0133 in its first frame, so an unmoved body
    // shows that the lock held.
    moveTo(kCentre + sb::Vec2(300, 0));
    step(5);
    EXPECT_FLOAT_EQ(bodyX(), 0.f);
}

}  // namespace
