// The headless knobs: a run at a chosen obstacle level, a run of one piece, and the counts of pieces
// placed and actions run in the summary.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/services/preferences.h"
#include "game/core/player_prefs_controller.h"
#include "game/run/headless_run.h"

namespace {

using PP = PlayerPrefsController;

int placed(const RunSummary& s, int id) {
    for (const auto& [piece, count] : s.pieces)
        if (piece == id) return count;
    return 0;
}

int ran(const RunSummary& s, const char* action) {
    auto it = s.actions.find(action);
    return it == s.actions.end() ? 0 : it->second;
}

// Level 3 plans jump-down pieces (level 0 has none); the win raises the stored level from there.
TEST(Knobs, RunAtAnObstacleLevel) {
    sb::ScopedPreferences prefs;
    sb::preferences().setInt(std::string(PrefKeys::show_tutorial_free), 1);
    sb::preferences().setInt("numberMusicComplete", 1);
    RunOptions o;
    o.song = 8;
    o.seed = 1;
    o.level = 3;
    const RunSummary s = runHeadless(o);
    ASSERT_EQ(s.outcome, RunOutcome::Won) << toText(s);
    EXPECT_EQ(PP::Level(), 4);
    EXPECT_GT(placed(s, 3), 0) << toText(s);
    // Every action piece placed was run once.
    EXPECT_EQ(ran(s, "Jump"), placed(s, 1));
    EXPECT_EQ(ran(s, "JumpBuildings"), placed(s, 2));
    EXPECT_EQ(ran(s, "JumpXuongThap"), placed(s, 3));

    const auto j = nlohmann::json::parse(toJson(s));
    ASSERT_TRUE(j["pieces"].is_array());
    int total = 0;
    for (const auto& p : j["pieces"]) total += p["count"].get<int>();
    EXPECT_GT(total, 50);
    EXPECT_EQ(j["actions"]["JumpXuongThap"], placed(s, 3));
    EXPECT_NE(toText(s).find("JumpXuongThapx" + std::to_string(placed(s, 3))), std::string::npos) << toText(s);
}

TEST(Knobs, RunOfOnePiece) {
    sb::ScopedPreferences prefs;
    RunOptions o;
    o.song = 8;
    o.seed = 2;
    o.piece = 2;
    const RunSummary s = runHeadless(o);
    ASSERT_EQ(s.outcome, RunOutcome::Won) << toText(s);
    EXPECT_GT(placed(s, 2), 10);
    EXPECT_EQ(placed(s, 1) + placed(s, 3) + placed(s, 25), 0) << toText(s);
    EXPECT_EQ(ran(s, "JumpBuildings"), placed(s, 2));
    EXPECT_EQ(s.actions.size(), 1u) << toText(s);

    // A second run starts its counts afresh.
    o.piece = 99;
    const RunSummary bad = runHeadless(o);
    EXPECT_EQ(bad.cause, RunCause::Error);
    EXPECT_EQ(bad.error, "no level piece has id 99");
    EXPECT_TRUE(bad.pieces.empty());
    EXPECT_TRUE(bad.actions.empty());
}

}  // namespace
