// The hand-built maps of songs 0 to 3, played through by the autoplay in hand-sync mode, straight and
// with a loss and a continue: each is won on its own roofs, its landings measured against the song's
// kept beats, with every action family the maps hold run at least once and no runner left standing.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "game/run/headless_run.h"

namespace {

struct MapCase {
    int song;
    bool failOnce;  // steer into the barrier once, then continue from the checkpoint
};

std::string name(const ::testing::TestParamInfo<MapCase>& i) {
    return "Song" + std::to_string(i.param.song) + (i.param.failOnce ? "FailAndContinue" : "Straight");
}

class HandSyncMap : public ::testing::TestWithParam<MapCase> {
protected:
    sb::ScopedPreferences prefs;
};

TEST_P(HandSyncMap, IsWonOnTheBeat) {
    const MapCase c = GetParam();
    sb::log::Capture log;
    RunOptions o;
    o.song = c.song;
    o.seed = 1;
    o.handSync = true;
    if (c.failOnce) {
        o.autoplay = AutoplayMode::Fail;
        o.continueAnswer = ContinueAnswer::Accept;
    }
    RunSummary s = runHeadless(o);
    EXPECT_FALSE(log.contains("has no hand-built map"));
    // A trampoline throw that took the drop's move over left the runner standing until this guard.
    EXPECT_FALSE(log.contains("stood still")) << toText(s);
    ASSERT_EQ(s.outcome, RunOutcome::Won) << toText(s);
    EXPECT_EQ(s.continues, c.failOnce ? 1 : 0) << toText(s);
    EXPECT_GT(s.beat_sync_ms.landings, 20);
    EXPECT_EQ(s.beat_sync_ms.off_beat, 0) << toText(s);
    EXPECT_LE(s.beat_sync_ms.max, 16.67) << toText(s);
    // Three or four trampolines a map; each take-off switches on the next block, which starts hidden
    // (roofs included), so a run that is won on it had its blocks switched on in time.
    EXPECT_GE(s.actions["NhayXuongTrampoline"], 3) << toText(s);
    EXPECT_EQ(s.stars_collected, s.stars_placed) << toText(s);
    EXPECT_EQ(s.actions["NhayLenTuTrampoline"], s.actions["NhayXuongTrampoline"]) << toText(s);
    for (const char* action : {"AnimVuotRao", "NhayXa", "Slide", "delayDuDay", "ManagerCop1", "JumpBuildings", "Jump"})
        EXPECT_GT(s.actions[action], 0) << action << "\n" << toText(s);
    // Songs 0 and 2 hold a narrow slide, 1 and 3 a long one.
    EXPECT_EQ(s.actions[c.song % 2 ? "ActionTruotDai" : "ActionTruotMang"], 1) << toText(s);
}

INSTANTIATE_TEST_SUITE_P(Maps, HandSyncMap,
                         ::testing::Values(MapCase{0, false}, MapCase{1, false}, MapCase{2, false}, MapCase{3, false},
                                           MapCase{0, true}, MapCase{1, true}, MapCase{2, true}, MapCase{3, true}),
                         name);

}  // namespace
