// The front end's screens, reached with the scripts' "press" lines (by object path, so a new layout
// does not break them), checked with the rules every frame of the game keeps: not almost one colour,
// and every text on it at a contrast of 3:1 or more against what is behind it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/services/dates.h"
#include "engine/services/preferences.h"
#include "game/run/boot_run.h"
#include "support/frame_rules.h"
#include "support/run_frames.h"

namespace {

struct Screen {
    const char* name;
    const char* script;
    AutoplayMode autoplay;
    int scene;  // the scene whose last frames show the screen
    int every;  // steps between frames (a whole run to the results: few)
    int last;   // frames checked, from the end (the screen at rest)
    bool bonusDue = false;  // today's daily bonus not taken yet: its dialog opens over the menu
};

const Screen kScreens[] = {
    {"menu_and_song_list", "", AutoplayMode::Off, 1, 10, 3},
    {"settings", "press Canvas/TopBar/BtnSetting\n", AutoplayMode::Off, 1, 10, 3},
    {"shop_characters", "press Canvas/PanelMenu/BtnShop\n", AutoplayMode::Off, 1, 10, 3},
    {"shop_upgrades", "press Canvas/PanelMenu/BtnShop\npress Canvas/MenuSkin/BtnUpgrade\n", AutoplayMode::Off, 1, 10, 3},
    {"results", "press Canvas/PanelMenu/BtnPlay\n", AutoplayMode::Win, 2, 120, 1},
    {"daily_bonus", "", AutoplayMode::Off, 1, 10, 3, true},
};

class MenuFrames : public ::testing::TestWithParam<Screen> {};

TEST_P(MenuFrames, ReadAsAPlayerSeesThem) {
    const Screen& screen = GetParam();
    const int kEvery = screen.every;
    support::RunFolder folder(std::filesystem::path("menu_frames") / screen.name);
    {
        sb::SqlitePreferenceStore store(folder.path() / "prefs.db");
        store.setInt("firtRunapp", 1);
        store.setInt("currency", 250);
        if (!screen.bonusDue) store.setString("dateBonus", sb::isoDate(sb::dates().now()));  // the bonus stays shut
    }
    std::map<std::int64_t, std::vector<support::ShownText>> texts;
    std::map<int, std::vector<std::int64_t>> framesOfScene;
    BootOptions o;
    o.seed = 2;
    o.autoplay = screen.autoplay;
    o.framesDir = (folder.path() / "frames").string();
    o.frameEvery = kEvery;
    if (*screen.script) {
        std::ofstream(folder.path() / "script.txt") << screen.script;
        o.inputFile = (folder.path() / "script.txt").string();
    }
    o.onStep = [&](std::int64_t frame) {
        if ((frame + 1) % kEvery != 0) return;
        sb::Scene* s = sb::world().activeScene();
        if (!s) return;
        framesOfScene[s->index()].push_back(frame + 1);
        texts[frame + 1] = support::shownTexts([](sb::GameObject&) { return true; });
    };
    const BootSummary s = runBoot(o);
    ASSERT_TRUE(s.error.empty()) << s.error;
    const std::vector<std::int64_t>& shown = framesOfScene[screen.scene];
    ASSERT_FALSE(shown.empty()) << "scene " << screen.scene << " never showed";

    int checked = 0;
    // The screen as it rests: its last frames.
    const auto last = static_cast<std::size_t>(screen.last);
    for (std::size_t i = shown.size() > last ? shown.size() - last : 0; i < shown.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(shown[i]));
        support::Frame img;
        if (!support::loadFrame(folder.path() / "frames" / name, img)) continue;
        ++checked;
        SCOPED_TRACE(std::string(screen.name) + " " + name);
        EXPECT_LT(support::topColourShare(img), 0.9) << "the frame is almost one colour";
        int read = 0;
        for (const support::ShownText& t : texts[shown[i]]) {
            long behind = 0, ink = 0;
            const double c = support::textContrast(img, t, behind, ink);
            if (behind < 20) continue;  // the text fills its box: nothing behind it to compare
            if (ink < 10) continue;     // covered: a dialog or its shade is over it
            ++read;
            EXPECT_GE(c, 3.0) << "text " << t.name << " (\"" << t.text << "\") has contrast " << c
                              << " against what is behind it";
        }
        EXPECT_GT(read, 0) << "no text on the screen";
    }
    if (checked == 0) GTEST_SKIP() << "no offscreen context here: no frames written";
}

INSTANTIATE_TEST_SUITE_P(Screens, MenuFrames, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& i) { return std::string(i.param.name); });

}  // namespace
