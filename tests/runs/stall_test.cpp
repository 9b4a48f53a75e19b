// Runs that used to stand still for ever, and the headless run's own stall check.
#include <gtest/gtest.h>

#include "engine/services/preferences.h"
#include "game/player/control_player.h"
#include "game/run/headless_run.h"

namespace {

// Song 5 plans a jump down right after a jump between buildings at these levels; the runner reached
// it during the roll-out and stood before it.
TEST(Stall, JumpDownAfterABuildingJumpWins) {
    struct Case {
        int seed, level;
    } cases[] = {{1, 5}, {4, 8}, {12, 2}, {10, 3}, {7, 9}, {18, 9}};
    for (const auto& c : cases) {
        sb::ScopedPreferences prefs;
        RunOptions o;
        o.song = 5;
        o.seed = c.seed;
        o.level = c.level;
        o.maxSeconds = 300;
        const RunSummary s = runHeadless(o);
        EXPECT_EQ(s.outcome, RunOutcome::Won) << "seed " << c.seed << " level " << c.level << "\n" << toText(s);
        EXPECT_GT(s.actions.count("JumpXuongThap"), 0u);
    }
}

// A runner held still (here by the test, every step, past the contact handler's own guard) ends the
// run as "stalled" after 5 s of game time, long before the time limit.
TEST(Stall, ARunnerThatGetsNoFurtherEndsTheRunStalled) {
    sb::ScopedPreferences prefs;
    RunOptions o;
    o.song = 8;
    o.seed = 1;
    std::int64_t heldFrom = -1;
    o.onStep = [&](std::int64_t frame) {
        ControlPlayer* p = ControlPlayer::Instance();
        if (!p || !p->_isLive) return;
        if (heldFrom < 0 && frame > 600) heldFrom = frame;
        if (heldFrom >= 0) p->StopMove();
    };
    const RunSummary s = runHeadless(o);
    EXPECT_EQ(s.outcome, RunOutcome::Lost);
    EXPECT_EQ(s.cause, RunCause::Stalled) << toText(s);
    ASSERT_GE(heldFrom, 0);
    EXPECT_NEAR(static_cast<double>(s.frames - heldFrom), 5 * 60, 3);
    EXPECT_NE(toJson(s).find("\"cause\": \"stalled\""), std::string::npos);
}

}  // namespace
