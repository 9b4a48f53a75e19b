// The landing figures of whole runs: every landing is measured against its nearest kept beat.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/services/preferences.h"
#include "game/run/beat_sync_monitor.h"
#include "game/player/control_player.h"
#include "game/run/headless_run.h"

namespace {

TEST(BeatSyncFigures, StatsOverLandings) {
    // (nearest beat, heard) in seconds: on time, 10 ms early, 20 ms late, 40 ms late.
    const BeatSyncStats s = beatSyncStats({{1.0, 1.0}, {2.0, 1.99}, {3.0, 3.02}, {4.0, 4.04}}, 5);
    EXPECT_EQ(s.beats, 5);
    EXPECT_EQ(s.landings, 4);
    EXPECT_EQ(s.count, 4);
    EXPECT_EQ(s.off_beat, 2);
    EXPECT_NEAR(s.mean, 12.5, 1e-9);
    EXPECT_NEAR(s.median, 15, 1e-9);
    EXPECT_NEAR(s.max, 40, 1e-9);
    const BeatSyncStats none = beatSyncStats({}, 0);
    EXPECT_EQ(none.landings, 0);
    EXPECT_EQ(none.off_beat, 0);
}

// Every landing of these runs within a frame of its beat:
// - song 6 seed 7 has a jump between buildings whose roll-out (an eased move) reaches the next
//   landing's z two frames before it ends; the landing counts when the roll-out has ended.
// - song 0 seed 1 at level 5 has jumps down followed closely by a landing: the run goes on when the
//   roll-out ends, not when the landing clip's event comes up to two frames later.
TEST(BeatSyncFigures, EveryLandingOfAWonRunIsWithinAFrame) {
    struct Case {
        int song, seed, level;
    } cases[] = {{6, 7, 0}, {0, 1, 5}, {6, 4, 1}};
    for (const auto& c : cases) {
        sb::ScopedPreferences prefs;
        RunOptions o;
        o.song = c.song;
        o.seed = c.seed;
        o.level = c.level;
        const RunSummary s = runHeadless(o);
        ASSERT_EQ(s.outcome, RunOutcome::Won) << toText(s);
        const BeatSyncStats& b = s.beat_sync_ms;
        EXPECT_EQ(b.off_beat, 0) << toText(s);
        EXPECT_LE(b.max, BeatSyncStats::kOffBeatMs) << toText(s);
        EXPECT_EQ(b.count, b.landings);
        // Beats inside an action are not landings; the rest are.
        EXPECT_GT(b.landings, b.beats / 2) << "most kept beats are landings";
        const auto j = nlohmann::json::parse(toJson(s));
        EXPECT_EQ(j["beat_sync_ms"]["landings"], b.landings);
        EXPECT_EQ(j["beat_sync_ms"]["off_beat"], 0);
    }
}

// A runner set back 50 ms of running on a long plain stretch lands late until its next action: those
// landings are counted off the beat, not dropped. The action is timed from the run's beat grid, not
// from the late runner, so it ends on the grid and the runner is back where it would have been.
TEST(BeatSyncFigures, ALateRunnerCountsLateUntilItsNextActionPutsItBack) {
    constexpr std::int64_t kSetBack = 33 * 60;  // after a jump; plain running until 56 s
    constexpr std::int64_t kAfter = 58 * 60;    // past the next jump
    sb::ScopedPreferences prefs;
    RunOptions o;
    o.song = 8;
    o.seed = 1;
    std::map<std::int64_t, float> onTimeZ;
    o.onStep = [&](std::int64_t frame) {
        if (ControlPlayer* p = ControlPlayer::Instance()) onTimeZ[frame] = p->transform().position().z;
    };
    const RunSummary onTime = runHeadless(o);
    ASSERT_EQ(onTime.outcome, RunOutcome::Won);
    std::int64_t setBack = -1;
    float behind = 0, after = 0;
    o.onStep = [&](std::int64_t frame) {
        ControlPlayer* p = ControlPlayer::Instance();
        if (!p) return;
        const float z = p->transform().position().z;
        if (frame == kAfter) after = onTimeZ[frame] - z;
        if (setBack >= 0 && frame == setBack + 60) behind = onTimeZ[frame] - z;
        if (setBack >= 0 || frame < kSetBack || !p->isRun) return;
        setBack = frame;
        p->transform().setPosition(p->transform().position() - sb::Vec3(0, 0, 0.05f * p->speed));
    };
    const RunSummary late = runHeadless(o);
    ASSERT_GE(setBack, 0);
    const BeatSyncStats& b = late.beat_sync_ms;
    EXPECT_EQ(b.landings, onTime.beat_sync_ms.landings) << toText(late);
    EXPECT_GE(b.off_beat, 20) << "the plain landings after the set-back" << toText(late);
    EXPECT_LT(b.off_beat, b.landings / 2) << toText(late);
    EXPECT_GT(b.max, 45);
    EXPECT_LT(b.max, 50 + BeatSyncStats::kOffBeatMs + 1) << "50 ms, and a landing's frame";
    EXPECT_NEAR(behind, 0.05f, 1e-3f) << "a second after the set-back";
    EXPECT_NEAR(after, 0.f, 1e-4f) << "after the next action";
}

}  // namespace
