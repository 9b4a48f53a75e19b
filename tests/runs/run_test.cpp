// Whole runs of the gameplay scene, headless at 60 Hz with the automatic player.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/assets/assets.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/tag_define.h"
#include "game/player/control_trigger.h"
#include "game/run/headless_run.h"

namespace {

using PP = PlayerPrefsController;
constexpr int kShortSong = 8;  // Pixel Drift, about 65 s

// The runs need the runner prefab in the gameplay scene.
bool sceneHoldsTheRunner() {
    std::ifstream in(sb::assetsDir() / "scenes/gameplay.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("prefabs/runner.json") != std::string::npos;
}

class Run : public ::testing::Test {
protected:
    void SetUp() override {
        // The runner is part of the game now: a scene that lost it is a fault, not a reason to skip.
        ASSERT_TRUE(sceneHoldsTheRunner()) << "the gameplay scene does not hold prefabs/runner.json";
    }
    sb::ScopedPreferences prefs;

    static std::vector<std::string> names(const RunSummary& s) {
        std::vector<std::string> out;
        for (const auto& e : s.events) out.push_back(e.name);
        return out;
    }
    static const sb::AnalyticsEvent* find(const RunSummary& s, const std::string& name) {
        for (const auto& e : s.events)
            if (e.name == name) return &e;
        return nullptr;
    }
    static std::string text(const sb::AnalyticsEvent& e, const std::string& param) {
        for (const auto& p : e.params)
            if (p.name == param) {
                if (auto* v = std::get_if<std::string>(&p.value)) return *v;
            }
        return "<none>";
    }
    // `want` appear in this order (others may come between).
    static bool inOrder(const std::vector<std::string>& got, std::initializer_list<const char*> want) {
        auto it = got.begin();
        for (const char* w : want) {
            it = std::find(it, got.end(), w);
            if (it == got.end()) return false;
            ++it;
        }
        return true;
    }
};

struct WinCase {
    const char* name;
    bool tutorialSeen;
    int wonBefore;
    int completeAfter;
    int levelAfter;
    bool resultEvent;
};

class WinCounts : public Run, public ::testing::WithParamInterface<WinCase> {};

// A won song counts toward progression only once the first results screen has been seen.
TEST_P(WinCounts, AutoplayWinsAndTheWinIsStored) {
    const WinCase& c = GetParam();
    if (c.tutorialSeen) sb::preferences().setInt(std::string(PrefKeys::show_tutorial_free), 1);
    sb::preferences().setInt("numberMusicComplete", c.wonBefore);
    PP::Currency(50);

    RunOptions o;
    o.song = kShortSong;
    o.seed = 11;
    RunSummary s = runHeadless(o);

    ASSERT_EQ(s.outcome, RunOutcome::Won) << toText(s);
    EXPECT_EQ(s.cause, RunCause::Win);
    EXPECT_DOUBLE_EQ(s.progress, 1.0);
    EXPECT_EQ(s.continues, 0);
    EXPECT_GT(s.stars_placed, 40);
    EXPECT_GE(s.stars_collected, s.stars_placed * 9 / 10) << "the automatic player takes nearly every star";
    EXPECT_GT(s.score, 0);

    const auto got = names(s);
    EXPECT_TRUE(inOrder(got, {"song_ap", "song_start", "tutorial_finish", "song_end"})) << toText(s);
    EXPECT_EQ(std::count(got.begin(), got.end(), "song_result"), c.resultEvent ? 1 : 0) << c.name;
    EXPECT_EQ(std::count(got.begin(), got.end(), "song_fail"), 0);
    if (const auto* start = find(s, "song_start")) {
        EXPECT_EQ(text(*start, "song_id"), std::to_string(kShortSong));
    }

    EXPECT_EQ(PP::numberMusicComplete(), c.completeAfter) << c.name;
    EXPECT_EQ(PP::Level(), c.levelAfter) << c.name;
    EXPECT_TRUE(sb::preferences().hasKey(PrefKeys::show_tutorial_free)) << "the results screen was seen";
    EXPECT_EQ(PP::Currency(), 50 + s.coins) << "every coin of the run is banked";
    EXPECT_EQ(PP::getHigScoreMusic(kShortSong), s.score) << "the best score";
    EXPECT_EQ(PP::MusicPlay(), kShortSong);
    EXPECT_FALSE(PP::getPlaySyncHand(kShortSong)) << "not played in hand-sync mode";
}

INSTANTIATE_TEST_SUITE_P(
    Stores, WinCounts,
    ::testing::Values(WinCase{"first results ever", false, 0, 0, 0, false},
                      WinCase{"results seen before", true, 0, 1, 0, true},
                      WinCase{"second win raises the level", true, 1, 2, 1, true}),
    [](const auto& info) { return std::string(info.param.tutorialSeen ? "Seen" : "Fresh") + std::to_string(info.param.wonBefore); });

// Steered into the first "Die" obstacle, continued with a rewarded video from the checkpoint with the
// music rewound, and then played to the end.
TEST_F(Run, HitContinueFromTheCheckpointAndWin) {
    RunOptions o;
    o.song = kShortSong;
    o.seed = 3;  // a checkpoint comes before the first lane obstacle
    o.autoplay = AutoplayMode::Fail;
    o.continueAnswer = ContinueAnswer::Accept;
    float checkpointZ = -1;  // the last checkpoint passed before the hit
    o.onStep = [&](std::int64_t) {
        ControlTrigger* ct = ControlTrigger::Instance();
        if (ct && ct->lastEndTag.empty() && ct->timeMusic > 0) checkpointZ = ct->posSave.z;
    };
    RunSummary s = runHeadless(o);

    ASSERT_EQ(s.outcome, RunOutcome::Won) << toText(s);
    EXPECT_EQ(s.continues, 1);
    ASSERT_EQ(s.rewinds.size(), 1u);
    const auto [lost, resumed] = s.rewinds[0];
    EXPECT_LT(resumed, lost - 1.0) << "the music went back to the checkpoint";
    ASSERT_GT(checkpointZ, 0) << "a checkpoint was passed before the hit";
    // The checkpoint's music time matches where the runner stands there (speed 1: z is seconds of run).
    EXPECT_NEAR(resumed, checkpointZ, 0.1);

    const auto got = names(s);
    EXPECT_TRUE(inOrder(got, {"song_start", "song_fail", "button_click", "song_revive", "song_end"})) << toText(s);
    const auto* fail = find(s, "song_fail");
    ASSERT_TRUE(fail);
    EXPECT_EQ(text(*fail, "obstacle"), "Barrier") << "the lane obstacle's barrier";
    EXPECT_EQ(text(*fail, "abletocontinue"), "Yes");
}

// A runner that misses a pole falls under gravity into the kill zone below the level.
TEST_F(Run, FallIntoTheKillZone) {
    RunOptions o;
    o.song = kShortSong;
    o.seed = 5;
    o.continueAnswer = ContinueAnswer::Decline;
    bool dropped = false;
    o.onStep = [&](std::int64_t frame) {
        ControlTrigger* ct = ControlTrigger::Instance();
        if (dropped || !ct || frame < 60 * 6) return;
        dropped = true;
        if (!sb::world().findWithTag(TagDefine::Die2))
            sb::world().instantiate(sb::Assets::prefab("prefabs/props/kill_zone.json")).setActive(true);
        // What the ground check does when a landing finds no roof, then the fall that follows it.
        if (ct->rigi) ct->rigi->isKinematic = false;
        ct->NgaTrenCao("CotDiChuyen");
    };
    RunSummary s = runHeadless(o);

    EXPECT_EQ(s.outcome, RunOutcome::Lost) << toText(s);
    EXPECT_EQ(s.cause, RunCause::Fall);
    EXPECT_EQ(s.obstacle, "CotDiChuyen") << "the obstacle the fall was missed on";
    EXPECT_LT(s.progress, 0.3);
    EXPECT_EQ(s.continues, 0);
    const auto got = names(s);
    EXPECT_TRUE(inOrder(got, {"song_start", "song_fail", "button_click"})) << toText(s);
    EXPECT_EQ(std::count(got.begin(), got.end(), "song_end"), 0);
    const auto* fail = find(s, "song_fail");
    ASSERT_TRUE(fail);
    EXPECT_EQ(text(*fail, "obstacle"), "CotDiChuyen");
}

// Stars give 10 points and a coin each (two while the double score runs), a bag of stars 100 points
// and one coin.
TEST_F(Run, PowerUpsChangeTheScore) {
    RunOptions o;
    o.song = kShortSong;
    o.seed = 1;  // a bag of stars and a double score on the way
    RunSummary s = runHeadless(o);

    ASSERT_EQ(s.outcome, RunOutcome::Won) << toText(s);
    ASSERT_GE(s.bags, 1) << "the seed's level has a bag of stars";
    ASSERT_GE(s.stars_doubled, 1) << "and a double score";
    EXPECT_EQ(s.score, 10 * s.stars_collected + 100 * s.bags);
    EXPECT_EQ(s.coins, s.stars_collected + s.stars_doubled + s.bags);
    EXPECT_TRUE(inOrder(names(s), {"song_start", "song_end"}));
}

// Hand-sync mode needs the song's hand-built map; a song without one is played on the beat-built level
// (a replay of songs 0 to 3 asks for hand-sync mode until it has been played that way).
TEST_F(Run, HandSyncWithoutAMapPlaysTheBeatBuiltLevel) {
    sb::log::Capture log;
    RunOptions o;
    o.song = 4;  // only songs 0 to 3 have hand-built maps
    o.seed = 1;
    o.handSync = true;
    RunSummary s = runHeadless(o);
    EXPECT_TRUE(log.contains("song 4 has no hand-built map; playing the beat-built level"));
    ASSERT_EQ(s.outcome, RunOutcome::Won) << toText(s);
    EXPECT_GT(s.beat_sync_ms.count, 0);
}

TEST_F(Run, SummaryAsJson) {
    RunOptions o;
    o.song = kShortSong;
    o.seed = 2;
    o.maxSeconds = 5;
    RunSummary s = runHeadless(o);
    EXPECT_EQ(s.cause, RunCause::Timeout);
    auto j = nlohmann::json::parse(toJson(s));
    for (const char* key : {"outcome", "cause", "score", "coins", "stars_collected", "stars_placed", "progress",
                            "continues", "events", "beat_sync_ms", "realtime_factor"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j["outcome"], "lost");
    for (const char* key : {"beats", "landings", "count", "off_beat", "mean", "median", "p99", "max"})
        EXPECT_TRUE(j["beat_sync_ms"].contains(key)) << key;
    ASSERT_FALSE(j["events"].empty());
    EXPECT_EQ(j["events"][0]["name"], "song_ap");
    EXPECT_EQ(j["events"][0]["params"][0]["name"], "song_id");
}

}  // namespace
