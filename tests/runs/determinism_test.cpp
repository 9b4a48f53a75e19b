// A seeded headless run is reproducible: the same song, seed and input give the same summary, and the
// pointer frames a run recorded play it again to the same summary. Only what reads the wall clock may
// differ between them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/services/preferences.h"
#include "game/run/headless_run.h"

namespace {

// The summary without its wall-clock figures: the real-time factor, and the seconds the song list
// took to answer ("song_ap" response_time).
nlohmann::json withoutWallClock(const RunSummary& s) {
    nlohmann::json j = nlohmann::json::parse(toJson(s));
    j.erase("realtime_factor");
    for (auto& e : j["events"]) {
        if (e["name"] != "song_ap") continue;
        auto& params = e["params"];
        for (auto it = params.begin(); it != params.end();)
            it = (*it)["name"] == "response_time" ? params.erase(it) : it + 1;
    }
    return j;
}

// Each run finds the store as a fresh install has it, with the obstacle level set: a win stores a
// higher level and more coins, which the next run would otherwise see.
RunSummary freshRun(const RunOptions& o) {
    sb::ScopedPreferences prefs;
    return runHeadless(o);
}

struct Case {
    const char* name;
    int song;
    std::uint64_t seed;
    AutoplayMode autoplay;
    ContinueAnswer answer;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Determinism : public ::testing::TestWithParam<Case> {
protected:
    RunOptions options() const {
        RunOptions o;
        o.song = GetParam().song;
        o.seed = GetParam().seed;
        o.level = 3;
        o.autoplay = GetParam().autoplay;
        o.continueAnswer = GetParam().answer;
        return o;
    }
    std::filesystem::path recording() const {
        return std::filesystem::path(::testing::TempDir()) /
               ("determinism_" + std::string(GetParam().name) + "_" + std::to_string(::getpid()) + ".txt");
    }
};

TEST_P(Determinism, SeededRunsAgreeAndTheirRecordingReplays) {
    RunOptions first = options();
    const std::filesystem::path rec = recording();
    first.recordFile = rec.string();
    const RunSummary a = freshRun(first);
    ASSERT_NE(a.cause, RunCause::Error) << a.error;
    ASSERT_GT(a.beat_sync_ms.landings, 0) << toText(a);
    const RunSummary b = freshRun(options());
    EXPECT_EQ(withoutWallClock(a).dump(2), withoutWallClock(b).dump(2));

    // The continue offer is answered by the driver, not by pointer input: only a run played through
    // without one replays from its pointer frames alone.
    if (a.continues == 0 && a.outcome == RunOutcome::Won) {
        RunOptions replay = options();
        replay.inputFile = rec.string();
        const RunSummary c = freshRun(replay);
        EXPECT_EQ(withoutWallClock(a).dump(2), withoutWallClock(c).dump(2));
    }
    std::error_code ec;
    std::filesystem::remove(rec, ec);
}

INSTANTIATE_TEST_SUITE_P(
    TwoSongs, Determinism,
    ::testing::Values(Case{"short_song_won", 8, 5, AutoplayMode::Win, ContinueAnswer::Decline},
                      Case{"song_with_actions_won", 3, 7, AutoplayMode::Win, ContinueAnswer::Decline},
                      Case{"lost_and_continued", 3, 7, AutoplayMode::Fail, ContinueAnswer::Accept}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
