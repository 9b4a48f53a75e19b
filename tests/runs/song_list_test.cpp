// The menu's song list, headless from the boot scene: buying a song with coins and playing it, the
// coin-video offer when coins are short, likes, the privacy-policy row, previews, scrolling, and the
// list configuration and display order texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/services/dates.h"
#include "engine/services/preferences.h"
#include "engine/services/web_page.h"
#include "engine/ui/rect_transform.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/util.h"
#include "game/run/boot_run.h"
#include "game/frontend/config_list_song.h"
#include "game/frontend/list_song_controller.h"
#include "game/frontend/sound_manager.h"
#include "game/ui/item_song.h"
#include "support/run_frames.h"

namespace {

// Callers put std::string("press ") in front, because two plain character pointers cannot be
// joined with +.
constexpr const char* kRows = "Canvas/PanelMenu/SongList/Viewport/Content/";

// A prepared save folder with a chosen number of coins. The constructor fills the database and
// launch then boots the game on it, so each test starts from a known balance.
struct Menu {
    support::RunFolder folder;
    explicit Menu(const std::string& name, int coins) : folder(std::filesystem::path("songlist") / name) {
        // Local to the constructor, so this store is closed again before launch lets the game use
        // the same database.
        sb::SqlitePreferenceStore store(folder.path() / "prefs.db");
        // Marks the store as not fresh, so the boot goes to the menu the scripts press in, and not
        // straight into a song.
        store.setInt("firtRunapp", 1);
        store.setInt("currency", coins);
        // Today's daily bonus already taken, so its dialog stays shut over the menu.
        store.setString("dateBonus", sb::isoDate(sb::dates().now()));
    }
    // Autoplay is off by default because most tests stay in the menu; one that enters a song has
    // to ask for a winning player.
    BootSummary launch(const std::string& script, AutoplayMode autoplay = AutoplayMode::Off,
                       std::function<void(std::int64_t)> onStep = {}) {
        BootOptions o;
        o.seed = 4;
        o.autoplay = autoplay;
        // Replaces any earlier script, and the stream is closed before the game opens the file.
        std::ofstream(folder.path() / "script.txt") << script;
        o.inputFile = (folder.path() / "script.txt").string();
        o.onStep = std::move(onStep);
        return runBoot(o);
    }
};

// Without a parameter name the event name alone decides. With one, all events of that name are
// searched, and only the parameter's name is compared, not its value.
bool hasEvent(const BootSummary& s, const std::string& name, const std::string& param = {}) {
    for (const auto& e : s.events) {
        if (e.name != name) continue;
        if (param.empty()) return true;
        for (const auto& p : e.params)
            if (p.name == param) return true;
    }
    return false;
}

TEST(SongList, BuyingASongTakesItsPriceUnlocksItAndPlaysIt) {
    // Exactly the price of song 4, so this is the smallest balance that can buy it; the next test
    // starts one coin lower.
    Menu m("buy", 100);
    const BootSummary s = m.launch(std::string("press ") + kRows + "Song4/BtnPlayGame\n", AutoplayMode::Win);
    EXPECT_EQ(s.scenes, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(s.runs.size(), 1u);
    EXPECT_EQ(s.runs[0].song, 4);
    EXPECT_EQ(s.store["typeSong4"], "Default");
    EXPECT_EQ(s.store["MusicPlay"], 4);
    // Starting coins less the price, plus what the run brought in, so the final balance is just
    // the coins of the run.
    EXPECT_EQ(s.store["currency"], 100 - 100 + s.runs[0].coins);
    EXPECT_TRUE(hasEvent(s, "song_click"));
    EXPECT_TRUE(hasEvent(s, "button_click", "btnPlayClick"));
}

TEST(SongList, ShortOfCoinsTheVideoOfferOpensAndNothingIsTaken) {
    Menu m("short", 99);
    bool offered = false;
    const BootSummary s = m.launch(std::string("press ") + kRows + "Song4/BtnPlayGame\n", AutoplayMode::Off,
                                   [&](std::int64_t) {
                                       // The dialog exists only while the menu is running, so its
                                       // state is caught on each step and kept once seen. The
                                       // controller is null until the menu scene is up.
                                       if (auto* l = ListSongController::Instance(); l && l->dialogViewAdUnlockSong)
                                           offered |= l->dialogViewAdUnlockSong->activeInHierarchy();
                                   });
    EXPECT_EQ(s.scenes, (std::vector<int>{0, 1}));
    EXPECT_TRUE(offered);
    EXPECT_EQ(s.store["currency"], 99);
    // The song keeps its coin type; a purchase would have turned it into Default.
    EXPECT_EQ(s.store["typeSong4"], "Currency_Soft");
}

TEST(SongList, LikesPolicyAndPreview) {
    Menu m("like", 0);
    auto pages = std::make_unique<sb::RecordingWebPageOpener>();
    // Taken before the move below gives the opener away; valid only as long as that opener stays
    // installed.
    sb::RecordingWebPageOpener* opened = pages.get();
    auto previous = sb::installWebPages(std::move(pages));
    bool spinning = false, heartLit = false;
    const BootSummary s =
        m.launch(std::string("press ") + kRows + "Song2/BtnLike\npress " + kRows + "Policy/BtnPolicy\npress " + kRows +
                     "Song1/Disc\n",
                 AutoplayMode::Off, [&](std::int64_t) {
                     // The two flags are gathered differently: spinning stays true once seen,
                     // while heartLit follows the latest step and so tells whether the heart is
                     // still lit at the end.
                     auto* l = ListSongController::Instance();
                     if (!l) return;
                     if (ItemSong* row = l->rowOf(1); row && row->autoRound) spinning |= row->autoRound->isRound;
                     if (ItemSong* row = l->rowOf(2); row && row->btnLike)
                         if (auto* img = row->btnLike->gameObject().getComponent<sb::Image>())
                             heartLit = img->color == l->colorHeartLike;
                 });
    // Copied before the previous opener is put back, because the recorder is released then and the
    // pointer would dangle.
    const std::vector<std::string> urls = opened->opened;
    sb::installWebPages(std::move(previous));
    EXPECT_EQ(urls, (std::vector<std::string>{"https://skybeat.example.org/privacy"}));
    EXPECT_TRUE(heartLit) << "a liked song shows the lit heart";
    EXPECT_TRUE(spinning) << "the previewed row's disc spins";
    EXPECT_EQ(s.store["MusicPlay"], 1) << "previewing a free song chooses it";
    EXPECT_TRUE(hasEvent(s, "song_preview"));
    EXPECT_TRUE(hasEvent(s, "button_click", "btnItemPolicyClick"));
    // Read from the database after the game has ended, so the like must really have been saved.
    sb::SqlitePreferenceStore store(m.folder.path() / "prefs.db");
    EXPECT_EQ(store.getInt("Like2"), 1);
}

TEST(SongList, ADragScrollsTheList) {
    Menu m("scroll", 0);
    float first = 0, last = 0;
    bool seen = false;
    // 540x960 frame: the list box spans y 490..930.
    m.launch("@5 drag 270 880 270 560 20\n", AutoplayMode::Off,  // the menu is up by 5 s
             [&](std::int64_t) {
                 auto* l = ListSongController::Instance();
                 if (!l || !l->content) return;
                 // The first value is taken as soon as the list exists, well before the drag at 5
                 // s, and the last on every step. The finger travels 320 pixels upward, and the
                 // content's y grows as it follows.
                 const float y = l->content->getComponent<sb::RectTransform>()->anchoredPosition.y;
                 if (!seen) first = y;
                 seen = true;
                 last = y;
             });
    EXPECT_GT(last - first, 200) << "the content moved up under the finger";
}

TEST(SongList, ConfigurationKeepsUnlocksAndOrderIsChecked) {
    sb::ScopedPreferences prefs;
    // VideoAds_Coin is static and outlives a test, so it is reset for the check below to see the
    // value this configuration sets.
    Util::resetForTests();
    std::vector<Song> songs(3);
    for (int i = 0; i < 3; ++i) songs[i].Id_Song = i;
    // Has to be stored before apply runs: it is this saved unlock that wins over the type "Ad" in
    // the configuration.
    PlayerPrefsController::setTypeMusic(1, TypeSong::Default);
    // The spaces around Currency_Soft are deliberate; the type must still be recognised.
    auto cfg = ListSongRemote::parse(R"({"Enable": 1, "Original_Coin": 5, "VideoAds_Coin": 70, "ListSong": [
        {"Id_Song": 0, "Type_Song": " Currency_Soft ", "Currency_Song": 150},
        {"Id_Song": 1, "Type_Song": "Ad", "Currency_Song": 10},
        {"Id_Song": 2, "Type_Song": "Lottery", "Currency_Song": 20}]})");
    ASSERT_TRUE(cfg);
    ConfigListSong::apply(*cfg, songs);
    EXPECT_EQ(songs[0].typeSong, TypeSong::Currency_Soft);
    EXPECT_EQ(songs[0].Currency, 150);
    EXPECT_EQ(songs[1].typeSong, TypeSong::Default) << "a song the player unlocked stays free";
    EXPECT_EQ(songs[2].typeSong, TypeSong::Default) << "an unknown type makes the song free";
    EXPECT_EQ(Util::VideoAds_Coin, 70);
    EXPECT_FALSE(ListSongRemote::parse("{not json"));

    struct Case {
        const char* text;
        std::optional<std::vector<std::int32_t>> order;
    };
    // Each number is the place of the song at that index, and the result lists the songs by place.
    // With 2, 0, 1, song 1 comes first, song 2 second and song 0 last, giving {1, 2, 0}. A place
    // outside 0 to 2, a repeated place or a text that is not an object gives no order at all.
    const Case cases[] = {
        {R"({"ListSong": [{"Numerical_order": 2}, {"Numerical_order": 0}, {"Numerical_order": 1}]})",
         std::vector<std::int32_t>{1, 2, 0}},
        {R"({"ListSong": [{"Numerical_order": 3}, {"Numerical_order": 0}, {"Numerical_order": 1}]})", std::nullopt},
        {R"({"ListSong": [{"Numerical_order": 0}, {"Numerical_order": 0}, {"Numerical_order": 1}]})", std::nullopt},
        {R"({"ListSong": [{"Numerical_order": -1}]})", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(TestRemoteOderMusic::order(c.text, 3), c.order) << c.text;
}

}  // namespace
