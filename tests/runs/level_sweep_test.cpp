// The level sweep: the automatic player wins every song at every obstacle level with seeds 1-5, no
// run stalls or times out, and every landing is within a frame of its beat. A few runs by default (the
// ones that showed faults); SKYBEAT_FULL_SWEEP=1 runs all of it (10 levels x 5 seeds per song).
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/services/preferences.h"
#include "game/core/song.h"
#include "game/run/headless_run.h"

namespace {

struct SweepRun {
    int song, seed, level;
};

std::vector<SweepRun> sweepRuns() {
    if (!std::getenv("SKYBEAT_FULL_SWEEP"))
        return {{5, 1, 5}, {0, 1, 5}, {6, 7, 0}, {9, 3, 9}, {2, 1, 0}, {3, 5, 7},
                // tilted and moving poles reached off the tops' line, police on the moving poles, and
                // a piece straight after a jump between buildings
                {0, 2, 4}, {3, 1, 5}, {8, 4, 3}, {7, 2, 9}, {4, 5, 5}, {6, 5, 5},
                // an action right after a late action end (its catch-up step ran past the trigger)
                {1, 2, 9}, {1, 5, 8}, {7, 1, 5}};
    std::vector<SweepRun> all;
    const int songs = static_cast<int>(DataSong::load().songs.size());
    for (int song = 0; song < songs; ++song)
        for (int level = 0; level <= 9; ++level)
            for (int seed = 1; seed <= 5; ++seed) all.push_back({song, seed, level});
    return all;
}

TEST(LevelSweep, AutoplayWinsOnTheBeatAtEveryLevel) {
    int runs = 0, landings = 0, beats = 0;
    double worst = 0;
    for (const SweepRun& r : sweepRuns()) {
        sb::ScopedPreferences prefs;  // a fresh player each time
        RunOptions o;
        o.song = r.song;
        o.seed = static_cast<std::uint64_t>(r.seed);
        o.level = r.level;
        const RunSummary s = runHeadless(o);
        const BeatSyncStats& b = s.beat_sync_ms;
        const auto what = [&] {
            return "song " + std::to_string(r.song) + " seed " + std::to_string(r.seed) + " level " +
                   std::to_string(r.level) + "\n" + toText(s);
        };
        ++runs;
        EXPECT_EQ(s.outcome, RunOutcome::Won) << what();
        EXPECT_EQ(s.cause, RunCause::Win) << what();
        EXPECT_EQ(b.off_beat, 0) << what();
        EXPECT_LE(b.max, BeatSyncStats::kOffBeatMs) << what();
        EXPECT_GT(b.landings, 0) << what();
        landings += b.landings;
        beats += b.beats;
        worst = std::max(worst, b.max);
    }
    std::printf("level sweep: %d runs, %d landings over %d kept beats, worst landing %.2f ms\n", runs, landings,
                beats, worst);
}

}  // namespace
