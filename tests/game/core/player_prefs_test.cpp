// The counters the game raises go through one store step each and saturate.
#include "game/core/player_prefs_controller.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "engine/services/preferences.h"

namespace fs = std::filesystem;
using PP = PlayerPrefsController;

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(PlayerPrefsCounters, CoinsWinsAndLettersSaturateNearTwoToThe31) {
    sb::ScopedPreferences prefs;
    PP::Currency(kMax - 1);
    // 2147483646 plus 2 would overflow 32 bits, so the sum has to stop at 2147483647, and the call
    // returns the stored balance.
    EXPECT_EQ(PP::addCurrency(2), kMax);
    EXPECT_EQ(PP::addCurrency(2), kMax);
    EXPECT_EQ(PP::Currency(), kMax);
    PP::Currency(1);
    EXPECT_EQ(PP::addCurrency(-5), 0);  // spending never goes below 0

    PP::numberMusicComplete(kMax - 1);
    EXPECT_EQ(PP::addMusicComplete(), kMax);
    EXPECT_EQ(PP::addMusicComplete(), kMax);

    // Seeded directly in the store, since reaching this value by adding one at a time is not
    // practical.
    prefs.store().setInt("_indexCharSKY", kMax);
    PP::_SetIndexChar("SKY");
    EXPECT_EQ(PP::_GetIndexChar("SKY"), kMax);
}

TEST(PlayerPrefsCounters, WinsRaiseTheLevelEverySecondWinAndUpgradesStopAtFour) {
    sb::ScopedPreferences prefs;
    PP::Level(8);
    // From level 8, win 1 changes nothing, win 2 gives 9, win 3 changes nothing and win 4 goes
    // back to 5.
    EXPECT_EQ(PP::addMusicComplete(), 1);
    EXPECT_EQ(PP::Level(), 8);
    EXPECT_EQ(PP::addMusicComplete(), 2);
    EXPECT_EQ(PP::Level(), 9);
    PP::addMusicComplete();
    PP::addMusicComplete();
    EXPECT_EQ(PP::Level(), 5);  // past 9 back to 5

    for (int i = 0; i < 6; ++i) PP::setItemUpgrade(2);
    EXPECT_EQ(PP::getItemUpgrade(2), 4);
    PP::setScoreMusic(3, 500);
    PP::setScoreMusic(3, 200);
    EXPECT_EQ(PP::getHigScoreMusic(3), 500);

    PP::_appendWordEat('S');
    PP::_appendWordEat('K');
    EXPECT_EQ(PP::_wordEat(), "SK");
    PP::_SetFullWord("SKY");
    PP::_SetFullWord("CAT");
    EXPECT_EQ(PP::_getEnableWord(), 2);
    EXPECT_EQ(PP::_next_index_word(), 1);
}

TEST(PlayerPrefsCounters, GamesSharingOneUserFolderLoseNoCoinsOrWins) {
    const fs::path dir = fs::path(SKYBEAT_BINARY_DIR) / "test-tmp" / ("prefs-shared-" + std::to_string(::getpid()));
    // Process ids are reused, so a folder left by an earlier run could otherwise add its coins to
    // the totals.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "prefs.db";
    constexpr int kGames = 3, kCoins = 120, kWins = 20;
    pid_t children[kGames];
    for (pid_t& child : children) {
        // Forked before any store is open, because an SQLite connection must not be carried into a
        // child process. Each child opens its own.
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sb::ScopedPreferences prefs(std::make_unique<sb::SqlitePreferenceStore>(file));
            for (int i = 0; i < kCoins; ++i) PP::addCurrency(1);
            for (int i = 0; i < kWins; ++i) PP::addMusicComplete();
            // _exit keeps the child from running on into the parent's checks and the remaining
            // tests. It also skips destructors, so every write must already be in the file.
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    {
        sb::ScopedPreferences prefs(std::make_unique<sb::SqlitePreferenceStore>(file));
        EXPECT_EQ(PP::Currency(), kGames * kCoins);
        // 3 games of 20 wins make 60, or 30 level raises. The first 9 reach level 9, the tenth
        // returns to 5, and the other 20 are four full cycles of five, ending on 5 again. A lost
        // update in any process would lower a total.
        EXPECT_EQ(PP::numberMusicComplete(), kGames * kWins);
        // Every second win raised the level once: 30 raises from 0, cycling 5..9 past 9.
        EXPECT_EQ(PP::Level(), 5 + (30 - 10) % 5);
    }
    fs::remove_all(dir);
}

}  // namespace
