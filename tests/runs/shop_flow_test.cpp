// The shop from the menu, headless: wins unlock the next character, the shop selects it and the
// next run wears it; the magnet's first upgrade takes its price and makes the next magnet last a
// second longer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/run/boot_run.h"
#include "support/run_frames.h"

namespace {

// Boots the game once from the given folder. Launches that share a folder share its stored
// progress, which is how a test builds up wins and coins; an empty script leaves the input file
// unset.
BootSummary launch(const support::RunFolder& folder, const std::string& script) {
    BootOptions o;
    o.seed = 1;
    o.autoplay = AutoplayMode::Win;
    if (!script.empty()) {
        const auto file = folder.path() / "script.txt";
        // The temporary stream is closed at the end of this statement, so the script is fully
        // written before runBoot reads it.
        std::ofstream(file) << script;
        o.inputFile = file.string();
    }
    return runBoot(o);
}

// The order of the three launches matters: the first gets the opening run over, the second earns
// the unlock and the coins, and the third spends them and plays again.
TEST(ShopFlow, WinsUnlockACharacterTheShopSelectsItAndTheMagnetUpgradeLastsLonger) {
    support::RunFolder folder(std::filesystem::path("shop") / "flow");
    const BootSummary first = launch(folder, "");
    ASSERT_TRUE(first.error.empty()) << first.error;
    ASSERT_EQ(first.runs.size(), 1u);
    EXPECT_EQ(first.runs[0].character, 0);

    const BootSummary second = launch(folder, "press Canvas/PanelMenu/BtnPlay\n");
    ASSERT_EQ(second.runs.size(), 1u);
    ASSERT_EQ(second.runs[0].outcome, RunOutcome::Won);
    // One and not two after two runs, because a win before the first results screen is not
    // counted.
    EXPECT_EQ(second.store["numberMusicComplete"], 1);
    // This value counts characters from 1, while skinSelect is an index from 0: with 2 stored
    // here, the new character is Character1 and selecting it stores 1.
    EXPECT_EQ(second.store["skin"], 2) << "the first win counted unlocks the second character";
    const int coins = second.store["currency"].get<int>();
    // The upgrade in the next launch costs 300, so with fewer coins the checks on it would prove
    // nothing.
    ASSERT_GE(coins, 300);
    EXPECT_GT(second.runs[0].magnet_seconds, 0) << "the song must offer a magnet for the check below";
    EXPECT_EQ(second.runs[0].magnet_seconds, 9);

    // The presses depend on each other: the row is chosen before BtnSelect, and the shop is closed
    // before BtnPlay is reached.
    const BootSummary third = launch(folder,
                                     "press Canvas/PanelMenu/BtnShop\n"
                                     "press Canvas/MenuSkin/TabCharacter/Rows/Content/Character1\n"
                                     "press Canvas/MenuSkin/TabCharacter/BtnSelect\n"
                                     "press Canvas/MenuSkin/BtnUpgrade\n"
                                     "press Canvas/MenuSkin/TabUpgrade/Item0/BtnUpgrade\n"
                                     "press Canvas/MenuSkin/BtnClose\n"
                                     "press Canvas/PanelMenu/BtnPlay\n");
    ASSERT_EQ(third.runs.size(), 1u);
    EXPECT_EQ(third.store["skinSelect"], 1);
    EXPECT_EQ(third.runs[0].character, 1) << "the next run wears the selected character";
    EXPECT_EQ(third.store["ItemUpgrade0"], 1);
    // With 340 coins before and 60 collected in the run, 340 - 300 + 60 leaves 100.
    EXPECT_EQ(third.store["currency"], coins - 300 + third.runs[0].coins);
    EXPECT_EQ(third.runs[0].magnet_seconds, 10);
}

TEST(ShopFlow, ALockedRowCannotBeSelectedAndTooFewCoinsBuyNothing) {
    support::RunFolder folder(std::filesystem::path("shop") / "locked");
    // Gets the opening run over so that the next launch stays in the menu, and gives the balance
    // to compare with.
    const BootSummary first = launch(folder, "");
    const BootSummary s = launch(folder,
                                 "press Canvas/PanelMenu/BtnShop\n"
                                 "press Canvas/MenuSkin/TabCharacter/Rows/Content/Character3\n"
                                 "press Canvas/MenuSkin/TabCharacter/BtnSelect\n"
                                 "press Canvas/MenuSkin/BtnUpgrade\n"
                                 "press Canvas/MenuSkin/TabUpgrade/Item2/BtnUpgrade\n"
                                 "press Canvas/MenuSkin/BtnClose\n");
    // Boot and menu only. No run was played, so no collected coins can hide a purchase in the
    // balance check below.
    EXPECT_EQ(s.scenes, (std::vector<int>{0, 1}));
    EXPECT_EQ(s.store["skinSelect"], 0) << "row 3 is locked: the select button wears the shown (first) one";
    EXPECT_EQ(s.store["ItemUpgrade2"], nullptr) << "500 coins are not there";
    EXPECT_EQ(s.store["currency"], first.store["currency"]) << "nothing was bought";
}

TEST(ShopFlow, TheUnlockScreenWearsTheNewCharacterAndTheResultsShopButtonLeadsToTheMenu) {
    support::RunFolder folder(std::filesystem::path("shop") / "unlock");
    // Only the progress it stores is needed: the unlock screen comes after the second win.
    launch(folder, "");
    const BootSummary s = launch(folder,
                                 "press Canvas/PanelMenu/BtnPlay\n"
                                 "press UIGamePlay/Canvas3d/PanelUnlockSkin/BtnOk\n"
                                 "press UIGamePlay/Canvas3d/PanelReplayAD/BtnShop\n");
    // The final 1 is the menu, reached from the results screen through its shop button.
    EXPECT_EQ(s.scenes, (std::vector<int>{0, 1, 2, 1}));
    EXPECT_EQ(s.store["skin"], 2);
    EXPECT_EQ(s.store["skinSelect"], 1) << "\"Wear it\" wears the character just unlocked";
}

}  // namespace
