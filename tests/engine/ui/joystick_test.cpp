/*
 * Plays scripted touches on an on-screen joystick and checks its direction, knob and base frame by
 * frame. The fixture nests the base in a 1000 x 1000 touch area and the knob in the base, then
 * hands both to the stick. A script starts on the next frame, so the first step() after play()
 * runs script frame 0; a step added or dropped shifts the expectations after it.
 */
#include <gtest/gtest.h>

#include "engine/ui/joystick.h"
#include "engine/ui/ui_fixture.h"

namespace sb::test {
namespace {

class JoystickTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The touch area: the lower half of the screen, a transparent image taking the press.
        auto& area = element("joystick", {0, 0}, {0, 0}, {0, 0}, {1000, 1000});
        area.gameObject().addComponent<Image>().color = {1, 1, 1, 0};
        base = &element("background", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 200}, &area.gameObject());
        base->gameObject().addComponent<Image>();
        knob = &element("handle", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {80, 80}, &base->gameObject());
        knob->gameObject().addComponent<Image>();
        stick = &area.gameObject().addComponent<Joystick>();
        stick->background = base;
        stick->handle = knob;
        stick->handleRange = 100;
        // One frame runs with the fields set, so a test starts with an idle stick.
        step();
    }
    RectTransform* base = nullptr;
    RectTransform* knob = nullptr;
    Joystick* stick = nullptr;
};

TEST_F(JoystickTest, DeflectionReachesExactlyOneAtTheLimit) {
    EXPECT_FALSE(base->gameObject().activeSelf());  // hidden while idle
    input().play(InputScript().down(0, screen({300, 500})).move(1, screen({350, 500})).move(2, screen({550, 500}))
                     .move(3, screen({0, 500})).move(4, screen({300, 560})).up(5));
    step();
    EXPECT_TRUE(stick->pressed());
    EXPECT_TRUE(base->gameObject().activeSelf());
    EXPECT_EQ(stick->direction(), Vec2(0, 0));
    step();
    // Deflection is measured from the press, not from the middle of the area: (350 - 300) / 100 =
    // 0.5.
    EXPECT_FLOAT_EQ(stick->horizontal(), 0.5f);
    step();
    EXPECT_EQ(stick->horizontal(), 1.f);  // twice the range: held at the limit
    EXPECT_EQ(stick->vertical(), 0.f);
    EXPECT_EQ(knob->anchoredPosition, Vec2(100, 0));
    step();
    EXPECT_EQ(stick->horizontal(), -1.f);
    step();
    EXPECT_FLOAT_EQ(stick->vertical(), 0.6f);  // y up, like the editor engines
    EXPECT_EQ(stick->horizontal(), 0.f);
    step();
    EXPECT_FALSE(stick->pressed());
    EXPECT_EQ(stick->direction(), Vec2(0, 0));
    EXPECT_EQ(knob->anchoredPosition, Vec2(0, 0));
    EXPECT_FALSE(base->gameObject().activeSelf());
}

TEST_F(JoystickTest, DeadZoneAndAxisOptions) {
    stick->deadZone = 0.2f;
    stick->axisOptions = JoystickAxes::Horizontal;
    // The second point is 0.15 across and 0.4 up. The unused axis must not help to pass the dead
    // zone: the full length, about 0.43, is over 0.2 and would let the 0.15 through.
    input().play(InputScript().down(0, screen({300, 500})).move(1, screen({315, 540})).move(2, screen({340, 560})));
    step(2);
    EXPECT_EQ(stick->direction(), Vec2(0, 0));  // 0.15 across: inside the dead zone
    step();
    // The value is not rescaled past the dead zone: 40 / 100 stays 0.4.
    EXPECT_FLOAT_EQ(stick->horizontal(), 0.4f);
    EXPECT_EQ(stick->vertical(), 0.f);
}

TEST_F(JoystickTest, RecenterMovesTheBaseUnderTheFingerAndHidesIt) {
    input().play(InputScript().down(0, screen({300, 500})).move(1, screen({380, 500})).move(3, screen({400, 500})));
    step(2);
    EXPECT_FLOAT_EQ(stick->horizontal(), 0.8f);
    stick->recenter();  // the finger rests at (380, 500)
    EXPECT_EQ(stick->horizontal(), 0.f);
    EXPECT_FALSE(base->gameObject().activeSelf());
    EXPECT_EQ(knob->anchoredPosition, Vec2(0, 0));
    // The base is anchored to the middle of the area, (500, 500), so its new position is (-120,
    // 0).
    EXPECT_EQ(base->anchoredPosition, Vec2(380 - 500, 500 - 500));
    // Script frame 2 has no event; frame 3 moves the finger to x 400, and (400 - 380) / 100 = 0.2.
    step(2);
    EXPECT_TRUE(base->gameObject().activeSelf());  // shown again once the finger moves
    EXPECT_FLOAT_EQ(stick->horizontal(), 0.2f);    // measured from the new base
}

}  // namespace
}  // namespace sb::test
