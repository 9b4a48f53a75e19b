// Steering from real SDL touch events, as a phone sends them: the same as the mouse drag, and a second
// finger (a thumb resting, a palm) does not move the runner.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/input/input.h"
#include "runner_fixture.h"

namespace {

SDL_Event fingerEvent(Uint32 type, SDL_FingerID id, sb::Vec2 pixels) {
    const sb::Vec2 screen = sb::input().screenSize();
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = pixels.x / screen.x;
    e.tfinger.y = pixels.y / screen.y;
    e.tfinger.pressure = 1;
    return e;
}

enum class Drive { Mouse, Finger, FingerWithSecondFinger };

// A drag 80 px right then 30 px back left, held, then lifted; the body's x after each part.
std::vector<float> drag(Drive how) {
    RunnerFixture f;
    f.live();
    const sb::Vec2 c = RunnerFixture::kCentre;
    const sb::Vec2 path[] = {c, c + sb::Vec2(40, 0), c + sb::Vec2(80, 0), c + sb::Vec2(50, 0)};
    std::vector<float> xs;
    auto send = [&](Uint32 type, SDL_FingerID id, sb::Vec2 p) { sb::input().handleSdlEvent(fingerEvent(type, id, p)); };
    for (std::size_t i = 0; i < std::size(path); ++i) {
        if (how == Drive::Mouse) {
            if (i == 0) f.press(path[i]);
            else f.moveTo(path[i]);
        } else {
            send(i == 0 ? SDL_FINGERDOWN : SDL_FINGERMOTION, 11, path[i]);
        }
        if (how == Drive::FingerWithSecondFinger) {
            // The second finger lands, wanders far to the left and lifts while the first one steers.
            if (i == 1) send(SDL_FINGERDOWN, 12, c + sb::Vec2(-300, -200));
            if (i == 2) send(SDL_FINGERMOTION, 12, c + sb::Vec2(-450, -100));
            if (i == 3) send(SDL_FINGERUP, 12, c + sb::Vec2(-450, -100));
        }
        f.step(25);
        xs.push_back(f.bodyX());
    }
    if (how == Drive::Mouse) f.release(path[3]);
    else send(SDL_FINGERUP, 11, path[3]);
    f.step(25);
    xs.push_back(f.bodyX());
    return xs;
}

TEST(TouchSteering, FingersSteerLikeTheMouseAndASecondFingerChangesNothing) {
    const std::vector<float> mouse = drag(Drive::Mouse);
    ASSERT_GT(mouse[2], mouse[0] + 0.1f) << "the drag moved the runner";
    EXPECT_EQ(drag(Drive::Finger), mouse);
    EXPECT_EQ(drag(Drive::FingerWithSecondFinger), mouse);
}

// Touches SDL makes up from the mouse (and mouse presses it makes from touches) count once.
TEST(TouchSteering, SynthesisedEventsAreNotCountedTwice) {
    RunnerFixture f;
    f.live();
    SDL_Event fake = fingerEvent(SDL_FINGERDOWN, 0, RunnerFixture::kCentre);
    fake.tfinger.touchId = SDL_MOUSE_TOUCHID;
    sb::input().handleSdlEvent(fake);
    SDL_Event mouse{};
    mouse.type = SDL_MOUSEBUTTONDOWN;
    mouse.button.which = SDL_TOUCH_MOUSEID;
    mouse.button.button = SDL_BUTTON_LEFT;
    sb::input().handleSdlEvent(mouse);
    f.step();
    EXPECT_EQ(sb::input().touchCount(), 0);
    EXPECT_FALSE(f.player->isMouseDown);
}

}  // namespace
