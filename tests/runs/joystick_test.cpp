// The on-screen joystick of the gameplay scene steers the runner when the steering mode asks for it.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/joystick.h"
#include "engine/services/preferences.h"
#include "game/core/enums.h"
#include "game/player/control_player.h"
#include "game/run/headless_run.h"

namespace {

// The script runs on frames counted from the press: with the press at frame 100, the finger moves
// through 130, rests, lifts at 140, and the runner's x is taken at 141 and compared at 160.
TEST(Joystick, ThePushedStickMovesTheRunnerSideways) {
    sb::ScopedPreferences prefs;
    RunOptions o;
    o.song = 8;
    o.seed = 1;
    o.autoplay = AutoplayMode::Off;
    o.maxSeconds = 5;
    // Stays -1 until the press, so it both picks the press branch and shows afterwards whether the
    // press happened.
    std::int64_t pressedAt = -1;
    float startX = 0, pushedX = 0, heldStill = 0;
    bool wired = false;
    o.onStep = [&](std::int64_t frame) {
        ControlPlayer* cp = ControlPlayer::Instance();
        // Steps without a live runner are skipped, so the press waits for the first step on which
        // steering can act.
        if (!cp || !cp->_isLive || !cp->Player) return;
        const sb::Vec2 screen = sb::input().screenSize();
        const sb::Vec2 finger = screen * sb::Vec2{0.5f, 0.68f};
        const sb::Vec2 push{screen.x * 0.2f, 0};  // past the stick's range: full right
        if (pressedAt < 0) {
            wired = cp->useJoystick();
            if (!wired) return;
            EXPECT_EQ(cp->control, Control::joystick);
            startX = cp->Player->localPosition().x;
            sb::input().contactDown(sb::Input::kMouseContact, finger);
            pressedAt = frame;
        } else if (frame <= pressedAt + 30) {
            // A finger on glass always trembles; steering pushes on the frames it moves.
            sb::input().contactMove(sb::Input::kMouseContact, finger + push + sb::Vec2{0, float(frame % 2)});
            if (frame == pressedAt + 30) pushedX = cp->Player->localPosition().x;
        } else if (frame == pressedAt + 40) {
            sb::input().contactUp(sb::Input::kMouseContact, finger + push + sb::Vec2{0, 1});
        } else if (frame == pressedAt + 41) {
            // The baseline is read one step after the release, so any movement up to then is not
            // counted as drift.
            heldStill = cp->Player->localPosition().x;
        } else if (frame == pressedAt + 60) {
            EXPECT_FLOAT_EQ(cp->Player->localPosition().x, heldStill) << "a released stick does not push";
        }
    };
    const RunSummary s = runHeadless(o);
    // Nobody plays the run and it is capped at 5 seconds, so its outcome is left open and only an
    // error fails here.
    ASSERT_NE(s.cause, RunCause::Error) << s.error;
    ASSERT_TRUE(wired) << "the runner's ControlPlayer has no variableJoystick";
    ASSERT_GE(pressedAt, 0) << "the run never started";
    EXPECT_GT(pushedX, startX + 0.1f) << "half a second of a full push to the right";
}

}  // namespace
