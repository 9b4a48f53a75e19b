// A whole run headless: the automatic player steers into the first deadly obstacle, the continue
// offer is declined, and the results screen opens; then the events it sent are read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/assets.h"
#include "engine/base/data_folders.h"
#include "engine/services/preferences.h"
#include "game/core/player_prefs_controller.h"
#include "game/run/headless_run.h"

namespace {

bool sceneHasInterface() {
    const std::string text = sb::Assets::readJson("scenes/gameplay.json").dump();
    return text.find("prefabs/ui_gameplay.json") != std::string::npos;
}

std::vector<std::string> namesOf(const nlohmann::json& events, const char* key) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e[key].get<std::string>());
    return out;
}

TEST(FailDecline, LostRunDeclinesTheOfferAndReachesResults) {
    ASSERT_TRUE(sceneHasInterface()) << "the gameplay scene does not carry the interface prefab";
    sb::ScopedPreferences prefs;
    sb::preferences().setInt(PrefKeys::show_tutorial_free, 1);  // past the first-results tutorial
    const auto log = sb::writableDir() / "analytics.jsonl";
    std::filesystem::remove(log);

    RunOptions o;
    o.song = 3;
    o.seed = 7;
    o.autoplay = AutoplayMode::Fail;
    o.continueAnswer = ContinueAnswer::Decline;
    o.maxSeconds = 300;
    const RunSummary s = runHeadless(o);
    ASSERT_TRUE(s.error.empty()) << s.error;
    EXPECT_EQ(s.outcome, RunOutcome::Lost);
    EXPECT_TRUE(s.cause == RunCause::Die || s.cause == RunCause::Fall) << s.cause;
    EXPECT_EQ(s.continues, 0);

    // The summary's events, as the run's JSON lists them.
    const nlohmann::json summary = nlohmann::json::parse(toJson(s));
    const std::vector<std::string> names = namesOf(summary["events"], "name");
    // Declining shows the results (song_result) and then reports the button.
    const std::vector<std::string> tail{"song_fail", "song_result", "button_click"};
    ASSERT_GE(names.size(), tail.size() + 2);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()), tail);
    EXPECT_EQ(names[0], "song_ap");
    EXPECT_NE(std::find(names.begin(), names.end(), "tutorial_finish"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "song_start"), names.end());

    const nlohmann::json* fail = nullptr;
    const nlohmann::json* decline = nullptr;
    for (const auto& e : summary["events"]) {
        if (e["name"] == "song_fail") fail = &e;
        if (e["name"] == "button_click") decline = &e;
    }
    ASSERT_TRUE(fail && decline);
    const auto& p = (*fail)["params"];
    ASSERT_EQ(p.size(), 15u);
    EXPECT_EQ(p[0]["value"], "3");
    EXPECT_EQ(p[3]["value"], "3");
    EXPECT_EQ(p[5]["name"], "progress");
    EXPECT_GE(p[5]["value"].get<int>(), 0);
    EXPECT_LT(p[5]["value"].get<int>(), 100);
    EXPECT_EQ(p[13]["name"], "obstacle");
    EXPECT_EQ(p[13]["value"], s.obstacle);
    EXPECT_EQ(p[14]["value"], "Yes");
    EXPECT_EQ((*decline)["params"][0]["name"], "btnNothanks");

    // When the run writes the local analytics log, it holds the same events, one typed line each.
    if (std::filesystem::exists(log)) {
        std::ifstream in(log);
        std::vector<std::string> logged;
        for (std::string line; std::getline(in, line);) {
            const auto j = nlohmann::json::parse(line);
            for (const auto& param : j["params"]) EXPECT_TRUE(param.contains("type"));
            logged.push_back(j["event"].get<std::string>());
        }
        EXPECT_EQ(logged, names);
    }
}

}  // namespace
