// Offscreen frames of the front end (540x960): the boot screen's bar part filled, the menu with its
// play button and coin balance, the settings dialog with its sliders. Each must be drawn (not blank),
// show its main control where the layout puts it, and carry light text on the dark sky (readable).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "engine/core/world.h"
#include "engine/services/dates.h"
#include "engine/services/preferences.h"
#include "game/run/boot_run.h"
#include "support/run_frames.h"

namespace {

using support::Frame;
using support::Rgb;

// Share of the pixels in a box (fractions of the frame) that pass `pred`.
template <class Pred>
double share(const Frame& f, double x0, double y0, double x1, double y1, Pred pred) {
    // Box edges are truncated to whole pixels and the far edges are left out. On a 540x960 frame
    // the box 0.1, 0.72, 0.9, 0.78 covers x 54 to 485 and y 691 to 747, which is 432 x 57 = 24624
    // pixels.
    long n = 0, hit = 0;
    for (int y = static_cast<int>(y0 * f.h); y < static_cast<int>(y1 * f.h); ++y)
        for (int x = static_cast<int>(x0 * f.w); x < static_cast<int>(x1 * f.w); ++x, ++n) hit += pred(f.at(x, y));
    // A box too thin to hold a pixel gives 0 instead of dividing by zero, so a "greater than"
    // check on it fails.
    return n ? static_cast<double>(hit) / static_cast<double>(n) : 0;
}

bool white(const Rgb& c) { return c.r > 220 && c.g > 220 && c.b > 220; }
bool cyan(const Rgb& c) { return c.r < 120 && c.g > 180 && c.b > 200; }
bool green(const Rgb& c) { return c.g > 150 && c.r < 90 && c.b < 140; }
// The two golds overlap but differ: (255, 180, 80) is only gold, (255, 215, 140) only paleGold,
// and (255, 200, 100) passes both.
bool gold(const Rgb& c) { return c.r > 220 && c.g > 170 && c.b < 110; }
bool paleGold(const Rgb& c) { return c.r > 220 && c.g > 190 && c.b < 170; }

// Plays the whole run in the constructor. Afterwards the tests pick frame numbers by scene and
// load those images from the run's folder.
struct Shots {
    support::RunFolder folder;
    // Indexing a scene that was never recorded yields an empty list, so the tests assert on the
    // size before they call back() or index into it.
    std::map<int, std::vector<std::int64_t>> framesOfScene;  // scene -> written frame numbers

    Shots(const std::string& name, const std::string& script) : folder(std::filesystem::path("screenshots") / name) {
        {
            // The inner block destroys the store before the run starts. The 250 coins are also
            // what the upgrade tab test relies on: they fall short of the 300-coin magnet.
            sb::SqlitePreferenceStore store(folder.path() / "prefs.db");
            store.setInt("firtRunapp", 1);
            store.setInt("currency", 250);
            // Today's daily bonus already taken, so its dialog stays shut over the menu.
            store.setString("dateBonus", sb::isoDate(sb::dates().now()));
        }
        BootOptions o;
        o.seed = 2;
        o.framesDir = (folder.path() / "frames").string();
        o.frameEvery = 10;
        if (!script.empty()) {
            // The temporary stream closes at the end of this statement, so the script is complete
            // on disk before the run gets its path.
            std::ofstream(folder.path() / "script.txt") << script;
            o.inputFile = (folder.path() / "script.txt").string();
        }
        // Must keep the same interval as frameEvery. Steps count from 0 and the images from 1, so
        // step 9 records number 10, the one used in the file name.
        o.onStep = [this](std::int64_t frame) {
            if ((frame + 1) % 10 != 0) return;
            if (sb::Scene* s = sb::world().activeScene()) framesOfScene[s->index()].push_back(frame + 1);
        };
        const BootSummary s = runBoot(o);
        // A fatal ASSERT returns from its function and cannot be used in a constructor, so a
        // failed run is only recorded here and the test body goes on.
        EXPECT_TRUE(s.error.empty()) << s.error;
    }
    Frame frame(std::int64_t n) const {
        Frame f;
        char name[32];
        // Number 120 becomes frame_000120.png. Even the longest 64-bit value needs 31 bytes with
        // its terminator, so the buffer holds it.
        std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(n));
        EXPECT_TRUE(support::loadFrame(folder.path() / "frames" / name, f)) << name;
        return f;
    }
};

TEST(MenuScreenshot, BootBarFillsThenTheMenuShowsItsPlayButtonAndBalance) {
    Shots shots("menu", "");
    // With three shots or more, the second and the last are different images, so the fill can be
    // compared between them.
    ASSERT_GE(shots.framesOfScene[0].size(), 3u);
    ASSERT_FALSE(shots.framesOfScene[1].empty());

    // The boot bar: the cyan fill grows from one shot to a later one.
    const Frame early = shots.frame(shots.framesOfScene[0][1]);
    const Frame late = shots.frame(shots.framesOfScene[0].back());
    // share() works in fractions and would accept another size, so the size is checked by itself.
    ASSERT_EQ(early.w, 540);
    ASSERT_EQ(early.h, 960);
    EXPECT_GT(early.brightnessSpread(4), 300);
    const double fillEarly = share(early, 0.1, 0.72, 0.9, 0.78, cyan);
    const double fillLate = share(late, 0.1, 0.72, 0.9, 0.78, cyan);
    // The cyan part has to grow by more than five hundredths of the box, about 1231 of its 24624
    // pixels.
    EXPECT_GT(fillLate, fillEarly + 0.05) << "the loading bar fills";
    EXPECT_GT(share(early, 0.1, 0.33, 0.9, 0.42, white), 0.05) << "the title is drawn in white";

    const Frame menu = shots.frame(shots.framesOfScene[1].back());
    EXPECT_GT(menu.brightnessSpread(4), 300);
    EXPECT_GT(share(menu, 0.25, 0.35, 0.75, 0.44, green), 0.4) << "the play button";
    // This box lies inside the button's box, whose green threshold of 0.4 leaves room for the
    // caption's white pixels.
    EXPECT_GT(share(menu, 0.35, 0.37, 0.65, 0.43, white), 0.03) << "its caption";
    EXPECT_GT(share(menu, 0.06, 0.03, 0.14, 0.07, gold), 0.3) << "the coin";
    EXPECT_GT(share(menu, 0.15, 0.03, 0.3, 0.07, paleGold), 0.05) << "the balance beside it";
    EXPECT_GT(share(menu, 0.1, 0.13, 0.9, 0.2, white), 0.05) << "the logo";
    // The song list: the first row's name in white and its play button in green, the third row's
    // video badge in pink.
    EXPECT_GT(share(menu, 0.27, 0.58, 0.62, 0.62, white), 0.05) << "the first song's name";
    EXPECT_GT(share(menu, 0.75, 0.6, 0.9, 0.65, green), 0.4) << "the first song's play button";
    auto pink = [](const Rgb& c) { return c.r > 200 && c.g < 120 && c.b > 90; };
    EXPECT_GT(share(menu, 0.75, 0.84, 0.9, 0.89, pink), 0.3) << "a video song's badge";
}

TEST(MenuScreenshot, TheSettingsDialogShowsBothSlidersAndItsButtons) {
    Shots shots("settings", "press Canvas/TopBar/BtnSetting\n");
    ASSERT_FALSE(shots.framesOfScene[1].empty());
    // The last shot is used because earlier ones of this scene may predate the button press.
    const Frame f = shots.frame(shots.framesOfScene[1].back());
    EXPECT_GT(f.brightnessSpread(4), 300);
    // The two slider bands cover rows 240 to 267 and 307 to 335, so one slider cannot satisfy both
    // checks.
    EXPECT_GT(share(f, 0.3, 0.25, 0.8, 0.28, cyan), 0.3) << "the music slider";
    EXPECT_GT(share(f, 0.3, 0.32, 0.8, 0.35, cyan), 0.3) << "the sound slider";
    EXPECT_GT(share(f, 0.3, 0.16, 0.7, 0.2, white), 0.05) << "the title";
    EXPECT_GT(share(f, 0.55, 0.78, 0.85, 0.83, green), 0.4) << "the done button";
}

}  // namespace

namespace {

bool pink(const Rgb& c) { return c.r > 200 && c.g < 120 && c.b > 90; }

TEST(ShopScreenshot, TheCharacterTabShowsTheWornCharacterOnItsStandAndTheRows) {
    Shots shots("shop_characters", "press Canvas/PanelMenu/BtnShop\n");
    ASSERT_FALSE(shots.framesOfScene[1].empty());
    const Frame f = shots.frame(shots.framesOfScene[1].back());
    EXPECT_GT(f.brightnessSpread(4), 300);
    EXPECT_GT(share(f, 0.38, 0.03, 0.62, 0.08, white), 0.1) << "the SHOP title";
    EXPECT_GT(share(f, 0.1, 0.14, 0.45, 0.17, white), 0.05) << "the characters tab";
    auto red = [](const Rgb& c) { return c.r > 170 && c.g < 90 && c.b < 100; };
    EXPECT_GT(share(f, 0.46, 0.3, 0.54, 0.4, red), 0.3) << "the first character's red shirt on the stand";
    EXPECT_GT(share(f, 0.4, 0.5, 0.6, 0.54, gold), 0.05) << "its name";
    EXPECT_GT(share(f, 0.4, 0.6, 0.6, 0.65, white), 0.03) << "the select button's caption";
    EXPECT_GT(share(f, 0.06, 0.72, 0.22, 0.76, red), 0.3) << "the first row's icon";
    EXPECT_GT(share(f, 0.55, 0.74, 0.65, 0.77, gold), 0.05) << "a locked row says how many wins it needs";
}

TEST(ShopScreenshot, TheUpgradeTabShowsFourItemsWithPricesAndTheVideoItemFree) {
    // The order matters: the upgrade button sits under MenuSkin, so the shop is opened first.
    Shots shots("shop_upgrades", "press Canvas/PanelMenu/BtnShop\npress Canvas/MenuSkin/BtnUpgrade\n");
    ASSERT_FALSE(shots.framesOfScene[1].empty());
    const Frame f = shots.frame(shots.framesOfScene[1].back());
    EXPECT_GT(f.brightnessSpread(4), 300);
    // Each band is about 24 rows high, and the message gives y to tell which item failed.
    for (double y : {0.23, 0.385, 0.54, 0.70})
        EXPECT_GT(share(f, 0.22, y, 0.5, y + 0.025, white), 0.05) << "an item's name at " << y;
    // Bounded on both sides, so neither the dark sky nor a white caption counts as grey.
    auto grey = [](const Rgb& c) { return c.r > 90 && c.r < 120 && c.g > 90 && c.g < 120 && c.b > 100 && c.b < 130; };
    // A strip 8 pixels wide and 34 high, starting to the right of where the caption check below
    // ends, so it samples the button's own colour.
    EXPECT_GT(share(f, 0.91, 0.26, 0.925, 0.295, grey), 0.5) << "250 coins do not buy the 300-coin magnet";
    EXPECT_GT(share(f, 0.91, 0.725, 0.925, 0.765, pink), 0.5) << "the video item's button";
    EXPECT_GT(share(f, 0.8, 0.73, 0.9, 0.76, white), 0.05) << "its Free caption";
}

}  // namespace
