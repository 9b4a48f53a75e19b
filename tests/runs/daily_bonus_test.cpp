// The daily bonus through whole boots of the game on given dates: the five rewards of the first
// cycle, the coin rows after it, one count per calendar day, day keys that tell every date apart
// (and the old key form read once), and the dialog as a player sees it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/services/dates.h"
#include "engine/services/preferences.h"
#include "game/economy/character_catalog.h"
#include "game/economy/daily_bonus.h"
#include "game/run/boot_run.h"
#include "support/run_frames.h"

namespace {

constexpr const char* kCollect = "press Canvas/DailyBonus/UIBonus/Window/BtnCollect\n";

struct Days {
    support::RunFolder folder;
    std::unique_ptr<sb::DateService> previous;
    explicit Days(const std::string& name) : folder(std::filesystem::path("daily") / name) {
        previous = sb::installDates(std::make_unique<sb::FixedDateService>(*sb::parseLocalDateTime("2025-01-01")));
    }
    ~Days() { sb::installDates(std::move(previous)); }

    BootSummary boot(const std::string& date, const std::string& script = {}, std::string framesDir = {}) {
        sb::installDates(std::make_unique<sb::FixedDateService>(*sb::parseLocalDateTime(date + "T09:30:00")));
        BootOptions o;
        o.seed = 3;
        o.autoplay = AutoplayMode::Win;
        o.framesDir = std::move(framesDir);
        o.frameEvery = 30;
        if (!script.empty()) {
            const auto file = folder.path() / "script.txt";
            std::ofstream(file) << script;
            o.inputFile = file.string();
        }
        BootSummary s = runBoot(o);
        EXPECT_TRUE(s.error.empty()) << s.error;
        return s;
    }
    std::unique_ptr<sb::SqlitePreferenceStore> store() const {
        return std::make_unique<sb::SqlitePreferenceStore>(folder.path() / "prefs.db");
    }
};

int coins(const BootSummary& s) { return s.store["currency"].get<int>(); }

TEST(DailyBonus, FiveDaysCollectTheirRewardsThenTheCoinRowsFollow) {
    Days d("cycle");
    const BootSummary first = d.boot("2025-01-09");  // the first launch is a run, no bonus
    ASSERT_EQ(first.scenes.size(), 2u);
    int balance = coins(first);

    // Day 1: 100 coins.
    BootSummary s = d.boot("2025-01-10", kCollect);
    EXPECT_EQ(coins(s), balance + 100);
    balance = coins(s);
    EXPECT_EQ(d.store()->getInt("dayDailyBonus"), 1);
    EXPECT_EQ(d.store()->getInt("showCoinDailyBonus"), 1);
    EXPECT_EQ(d.store()->getString("dateBonus"), "2025-01-10");

    // Day 2: the next character, marked new.
    s = d.boot("2025-01-11", kCollect);
    EXPECT_EQ(s.store["skin"], 2);
    EXPECT_EQ(coins(s), balance);
    EXPECT_TRUE(d.store()->hasKey("checkSkinShopNotify1"));
    EXPECT_EQ(d.store()->getInt("SkinUnLockDaily"), 1);

    // Days 3 and 4: 200 coins, then the lucky coins.
    s = d.boot("2025-01-12", kCollect);
    EXPECT_EQ(coins(s), balance + 200);
    s = d.boot("2025-01-13", kCollect);
    EXPECT_EQ(coins(s), balance + 350);
    balance = coins(s);

    // Day 5: the first song still locked is opened (song 2 in the catalog, an "Ad" song).
    ASSERT_EQ(s.store["typeSong2"], "Ad");
    s = d.boot("2025-01-14", kCollect);
    EXPECT_EQ(s.store["typeSong2"], "Default");
    EXPECT_EQ(coins(s), balance);

    // Day 6 is labelled 6 and from now on the rows alternate bonuses 3 and 0.
    s = d.boot("2025-01-15", kCollect);
    EXPECT_EQ(d.store()->getInt("dayDaily"), 5);
    EXPECT_EQ(d.store()->getInt("dayDailyBonus"), 1);
    EXPECT_EQ(d.store()->getInt("showCoinDailyBonus"), 6);
    EXPECT_EQ(coins(s), balance + 150);
    {
        sb::ScopedPreferences prefs(d.store());
        const auto rows = DailyBonus::rows(DataBonus::shared());
        ASSERT_EQ(rows.size(), 5u);
        const int kinds[] = {3, 0, 3, 0, 3};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i)].bonus.id_dailyBonus, kinds[i]) << i;
        EXPECT_EQ(rows[0].label, "6");
        EXPECT_EQ(rows[4].label, "10+");
    }

    // A second boot the same day counts nothing and offers nothing.
    const int before = coins(s);
    s = d.boot("2025-01-15");
    EXPECT_EQ(coins(s), before);
    EXPECT_EQ(d.store()->getInt("dayDailyBonus"), 1);
    EXPECT_EQ(s.end, "idle");
}

TEST(DailyDayKeys, DatesTheOldKeyConfusedAreTwoDaysAndOldKeysAreReadOnceAndNotKept) {
    Days d("keys");
    d.boot("2025-01-09");
    d.boot("2025-01-11", kCollect);
    const int day = d.store()->getInt("dayDailyBonus");
    // 1 November gave the same old key as 11 January; it is a new day with its own bonus.
    EXPECT_EQ(legacyDayKey(*sb::parseLocalDateTime("2025-01-11")), legacyDayKey(*sb::parseLocalDateTime("2025-11-01")));
    const int before = coins(d.boot("2025-11-01"));
    EXPECT_EQ(d.store()->getInt("dayDailyBonus"), day + 1);
    EXPECT_EQ(coins(d.boot("2025-11-01", kCollect)), before);  // day 2 is a character
    EXPECT_EQ(d.store()->getString("dateBonus"), "2025-11-01");
    // Only the latest day's key is kept.
    EXPECT_FALSE(d.store()->hasKey("Day2025-01-11"));
    EXPECT_TRUE(d.store()->hasKey("Day2025-11-01"));

    // A store written with the old keys on the day it was collected: counted and taken, read once.
    {
        auto st = d.store();
        st->setString("dateBonus", "Tuesday2122025");
        st->setInt("DayTuesday2122025", 0);
    }
    const int dayBefore = d.store()->getInt("dayDailyBonus");
    const BootSummary again = d.boot("2025-12-02");
    EXPECT_EQ(again.end, "idle");
    EXPECT_EQ(d.store()->getInt("dayDailyBonus"), dayBefore);
    EXPECT_EQ(d.store()->getString("dateBonus"), "2025-12-02");
    EXPECT_FALSE(d.store()->hasKey("DayTuesday2122025"));
}

TEST(DailyBonus, CharacterAndSongBonusesStopAtWhatExists) {
    Days d("caps");
    d.boot("2025-03-01");
    {
        auto st = d.store();
        st->setInt("skin", economy::characterCount());  // every character open
        for (int i = 0; i < 10; ++i) st->setString("typeSong" + std::to_string(i), "Default");
    }
    d.boot("2025-03-02", kCollect);
    const BootSummary day2 = d.boot("2025-03-03", kCollect);
    EXPECT_EQ(day2.store["skin"], economy::characterCount());
    EXPECT_EQ(d.store()->getString("dateBonus"), "2025-03-03");  // taken, though nothing was given
    d.boot("2025-03-04", kCollect);
    const int before = coins(d.boot("2025-03-05", kCollect));
    const BootSummary day5 = d.boot("2025-03-06", kCollect);
    EXPECT_EQ(coins(day5), before + 300);  // every song open: the song bonus pays its coins
}

TEST(DailyDates, LocalTimesAreReadStrictly) {
    const auto t = sb::parseLocalDateTime("2025-11-01T23:59:58");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->tm_wday, 6);  // a Saturday
    EXPECT_EQ(t->tm_sec, 58);
    EXPECT_EQ(sb::isoDate(*t), "2025-11-01");
    EXPECT_TRUE(sb::parseLocalDateTime("2024-02-29"));
    for (const char* bad : {"", "2025-02-29", "2025-13-01", "2025-1-01", "2025-01-01T24:00:00", "2025-01-01 10:00:00",
                            "2025-01-01T10:00", "yesterday", "2025-01-01T10:00:00Z"})
        EXPECT_FALSE(sb::parseLocalDateTime(bad)) << bad;
}

bool green(const support::Rgb& c) { return c.g > 150 && c.r < 90 && c.b < 140; }
bool gold(const support::Rgb& c) { return c.r > 220 && c.g > 170 && c.b < 110; }
template <class Pred>
double share(const support::Frame& f, double x0, double y0, double x1, double y1, Pred pred) {
    long n = 0, hit = 0;
    for (int y = static_cast<int>(y0 * f.h); y < static_cast<int>(y1 * f.h); ++y)
        for (int x = static_cast<int>(x0 * f.w); x < static_cast<int>(x1 * f.w); ++x, ++n) hit += pred(f.at(x, y));
    return n ? static_cast<double>(hit) / static_cast<double>(n) : 0;
}

TEST(DailyBonus, TheDialogShowsFiveDayRowsAndTheCollectButton) {
    Days d("shot");
    d.boot("2025-05-01");
    const auto frames = d.folder.path() / "frames";
    d.boot("2025-05-02", {}, frames.string());
    std::filesystem::path last;
    for (const auto& e : std::filesystem::directory_iterator(frames))
        if (last.empty() || e.path() > last) last = e.path();
    ASSERT_FALSE(last.empty());
    support::Frame f;
    ASSERT_TRUE(support::loadFrame(last, f));
    EXPECT_GT(share(f, 0.26, 0.77, 0.34, 0.81, green), 0.8) << "the collect button " << last;
    EXPECT_GT(share(f, 0.25, 0.17, 0.75, 0.21, gold), 0.1) << "the title";
    EXPECT_GT(share(f, 0.1, 0.34, 0.3, 0.72, gold), 0.02) << "the day labels";
}

}  // namespace
