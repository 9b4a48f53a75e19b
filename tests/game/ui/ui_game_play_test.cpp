/*
 * Plays the gameplay interface through losing, continuing, results, suggestions, progress, pause
 * and the leaving buttons. Tests prepare preferences and songs, call build, trigger a step of the
 * run such as PreGameOver or GameOver, then look at which panels show and which events were sent.
 * PreGameOver starts the timed continue offer, whereas GameOver goes straight to the results. A
 * stored flag decides which results screen appears, so tests that want the ordinary one set it
 * before the results open.
 */
#include "tests/game/ui/ui_fixture.h"

#include <algorithm>

namespace {

using Ui = UiFixture;

TEST_F(Ui, FailSequenceOffersAfterTwoSecondsDeclineThreeLaterResultsThreeAfter) {
    // With this flag set, the results open in panelReplay_AD; without it, the first results would
    // show the tutorial songs instead.
    sb::preferences().setInt(PrefKeys::show_tutorial_free, 1);
    build();
    ui->PreGameOver();
    ASSERT_NE(lastEvent("song_fail"), nullptr) << "reported before the offer";

    struct Check {
        double at;  // seconds after PreGameOver
        bool offer, decline, results;
    };
    // Samples 0.05 s, or three frames, either side of each change: the offer at 2 s, the decline
    // button at 5 s and the results at 8 s, when the first two disappear.
    const Check checks[] = {
        {1.95, false, false, false}, {2.05, true, false, false}, {4.95, true, false, false},
        {5.05, true, true, false},   {7.95, true, true, false},  {8.05, false, false, true},
    };
    double now = 0;
    for (const Check& c : checks) {
        // The table holds times since the loss, so just the difference is stepped: from 1.95 to
        // 2.05 is 6 frames.
        seconds(c.at - now);
        now = c.at;
        EXPECT_EQ(shown(ui->panelContinue_AD), c.offer) << "at " << c.at;
        EXPECT_EQ(shown(ui->btnNothank_AD), c.decline) << "at " << c.at;
        EXPECT_EQ(shown(ui->panelReplay_AD), c.results) << "at " << c.at;
    }
    EXPECT_NE(lastEvent("song_result"), nullptr);
}

TEST_F(Ui, ContinueThroughRewardedVideoWithTheRealButtons) {
    sb::preferences().setInt(PrefKeys::show_tutorial_free, 1);
    build();
    // The load delay is 0.5 s, so one second is enough.
    seconds(1);  // the continue video loads
    ui->PreGameOver();
    // The offer appears after 2 s; before that its button could not be touched.
    seconds(2.1);
    sb::GameObject* watch = sb::world().find("BtnContinue");
    ASSERT_NE(watch, nullptr);
    tap(*watch);
    EXPECT_TRUE(ui->viewVideoContineu);
    ASSERT_NE(ads->showing(), nullptr) << "the continue video is on screen";
    EXPECT_EQ(ads->showing()->format(), sb::AdFormat::Rewarded);
    const std::vector<std::string> names = eventNames();
    ASSERT_GE(names.size(), 2u);
    // The click is reported first and the revive after it, and nothing may follow them.
    EXPECT_EQ(names[names.size() - 2], "button_click");
    EXPECT_EQ(names.back(), "song_revive");

    // A requested video holds off the timeout: the offer stays with its decline button.
    seconds(7);
    // By now more than 9 s have passed since the loss, which would have brought the results at 8 s
    // had no video been requested.
    EXPECT_FALSE(shown(ui->panelReplay_AD));
    EXPECT_TRUE(shown(ui->panelContinue_AD));
    EXPECT_TRUE(shown(ui->btnNothank_AD));

    ads->reward();
    step(2);
    // The reward, not the closing of the video, swaps the offer for the continue panel. The run
    // goes on after the player taps that panel.
    EXPECT_TRUE(shown(ui->_continuePanel));
    EXPECT_FALSE(shown(ui->panelContinue_AD));
    ads->close();
    step(2);

    tap(*ui->_continuePanel);
    EXPECT_FALSE(shown(ui->_continuePanel));
    // The tolerance is two frames because the tap itself steps two: the time is stored during one
    // of them and the clock may move on.
    EXPECT_NEAR(Util::timeShowInterstitial, sb::world().clock().time(), 2 * kStep) << "the interstitial clock restarts";

    // A later loss is offered and times out afresh.
    ui->PreGameOver();
    // The whole 8 s sequence must run again, which shows that the earlier video request no longer
    // holds the timeout back.
    seconds(8.1);
    EXPECT_TRUE(shown(ui->panelReplay_AD));
}

TEST_F(Ui, WithoutInternetALoadedVideoStillPlays) {
    build();
    seconds(1);  // the continue video loads; a loaded video needs no network to show
    // The network is cut after the load, so what decides here is the ad that is ready and not the
    // connection.
    setInternet(false);
    ui->PreGameOver();
    seconds(2.1);
    ui->btnContinueClick();
    ASSERT_NE(ads->showing(), nullptr);
    EXPECT_TRUE(ui->viewVideoContineu);
}

TEST_F(Ui, WithoutInternetTheContinueButtonAsksForNothing) {
    // Set before build, since the ad components request their ads once they start.
    ads->setFailToLoad(true);  // nothing loaded and no network: nothing to show
    build();
    seconds(1);
    setInternet(false);
    ui->PreGameOver();
    seconds(2.1);
    sb::log::Capture log;
    ui->btnContinueClick();
    EXPECT_TRUE(log.contains("Error. Check internet connection!"));
    EXPECT_EQ(ads->showing(), nullptr);
    // Nothing may change on this path: no video is marked as requested, the offer stays open and
    // no revive is reported.
    EXPECT_FALSE(ui->viewVideoContineu);
    EXPECT_TRUE(shown(ui->panelContinue_AD));
    EXPECT_EQ(lastEvent("song_revive"), nullptr);
}

TEST_F(Ui, DeclineButtonEndsTheRunAtOnce) {
    build();
    ui->PreGameOver();
    // Just after the decline button appears at 5 s and well before the timeout at 8 s, so the
    // results can only come from the tap.
    seconds(5.1);
    tap(*ui->btnNothank_AD);
    // The tutorial flag is not set in this test, so the results take their first-time form.
    EXPECT_TRUE(shown(ui->panelTutorialFree)) << "the very first results screen";
    const sb::AnalyticsEvent* click = lastEvent("button_click");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->params, (std::vector{sb::AnalyticsParam::text("btnNothanks", "success")}));
}

TEST_F(Ui, FailEventCarriesTheRunFigures) {
    makeSound();
    // The player is made ahead of build so that its saved time can be set; build then keeps this
    // player.
    sound->saveTime = 42.9f;
    build(3);
    // No frame runs between these assignments and PreGameOver, so an update cannot overwrite them.
    // Fractions are cut off, not rounded: 0.999 is sent as 99 and a saved time of 42.9 as 42.
    ui->fillPersent = 0.999f;
    ui->score = 120;
    ui->nameObstacle = "Crane";
    ui->PreGameOver();
    const sb::AnalyticsEvent* e = lastEvent("song_fail");
    ASSERT_NE(e, nullptr);
    using P = sb::AnalyticsParam;
    const std::vector<P> want{P::text("song_id", "3"),      P::text("song_name", "Song 3"), P::text("type_song", "song_list"),
                              P::text("level", "3"),        P::text("unlock", "Default"),   P::integer("progress", 99),
                              P::integer("score", 120),     P::integer("playtime", 42),     P::integer("note_midi", 100),
                              P::integer("playtime_midi", 0), P::integer("currency", 0),    P::text("type_currency", ""),
                              P::text("challenge", ""),     P::text("obstacle", "Crane"),   P::text("abletocontinue", "Yes")};
    EXPECT_EQ(e->params, want);
}

struct InterstitialCase {
    double gameOverAfter;  // seconds after the first touch
    bool shown;
};

// Adds a parameter to the fixture. WithParamInterface is used because UiFixture is already a Test,
// and deriving from TestWithParam would bring in a second one.
class UiInterstitial : public UiFixture, public ::testing::WithParamInterface<InterstitialCase> {};

TEST_P(UiInterstitial, OnlyAfterSixtySecondsOfRun) {
    build();
    seconds(1);  // the interstitial loads
    // The run time counts from this first touch, not from the second spent loading.
    ui->PanelStart_Click();
    seconds(GetParam().gameOverAfter);
    ui->GameOver();
    seconds(3);  // the 1 or 2 s delay
    std::shared_ptr<sb::Ad> on = ads->showing();
    // The pointer is null when nothing is showing, so it is tested before its format is read. An
    // ad of another format would not count as an interstitial.
    EXPECT_EQ(on != nullptr && on->format() == sb::AdFormat::Interstitial, GetParam().shown);
}

// One case well short of the 60 s limit and one just past it.
INSTANTIATE_TEST_SUITE_P(GameOver, UiInterstitial,
                         ::testing::Values(InterstitialCase{30, false}, InterstitialCase{61, true}));

TEST_F(Ui, FirstResultsOfferTheTutorialSongsAndSendNoResult) {
    build();
    ui->GameOver();
    EXPECT_TRUE(shown(ui->panelTutorialFree));
    EXPECT_FALSE(shown(ui->panelReplay_AD));
    for (std::size_t k = 0; k < ui->itemSongTutorialFree.size(); ++k) {
        ItemSong* row = ui->itemSongTutorialFree[k].get();
        ASSERT_NE(row, nullptr);
        // The rows offer songs 1, 2 and so on, skipping song 0: row 0 holds song 1.
        EXPECT_EQ(row->idsong, static_cast<int>(k + 1));
        EXPECT_EQ(row->txtName->text, "Song " + std::to_string(k + 1));
    }
    EXPECT_EQ(lastEvent("song_result"), nullptr);
    // Opening this screen stores the flag, so the next results are the ordinary ones.
    EXPECT_TRUE(sb::preferences().hasKey(PrefKeys::show_tutorial_free));
}

TEST_F(Ui, LaterResultsSuggestOtherUnlockedSongs) {
    // Four songs are unlocked and song 2 is being played, which leaves exactly three for the three
    // rows. The Ad and Currency_Soft songs must not be used as filler.
    for (int id : {0, 2, 3, 5}) PlayerPrefsController::setTypeMusic(id, TypeSong::Default);
    PlayerPrefsController::setTypeMusic(1, TypeSong::Ad);
    PlayerPrefsController::setTypeMusic(4, TypeSong::Currency_Soft);
    sb::preferences().setInt(PrefKeys::show_tutorial_free, 1);
    build(2);
    ui->GameOver();
    EXPECT_TRUE(shown(ui->panelReplay_AD));
    std::vector<int> ids;
    for (const auto& r : ui->itemSongNew_AD) {
        ASSERT_TRUE(r && r->gameObject().activeInHierarchy());
        ids.push_back(r->idsong);
        EXPECT_EQ(r->txtName->text, "Song " + std::to_string(r->idsong));
    }
    // The order of the suggestions is not part of the rule, so the ids are sorted before
    // comparing.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{0, 3, 5})) << "every other Default song once, not the one played";
    EXPECT_NE(lastEvent("song_result"), nullptr);
}

TEST_F(Ui, FewerUnlockedSongsThanRowsHideTheRest) {
    // Songs 1 and 4 are unlocked and 1 is being played, so there is one suggestion for three rows.
    // It must take the first row, and the other two must be hidden.
    PlayerPrefsController::setTypeMusic(1, TypeSong::Default);
    PlayerPrefsController::setTypeMusic(4, TypeSong::Default);
    sb::preferences().setInt(PrefKeys::show_tutorial_free, 1);
    build(1);
    ui->GameOver();
    ASSERT_EQ(ui->itemSongNew_AD.size(), 3u);
    EXPECT_EQ(ui->itemSongNew_AD[0]->idsong, 4);
    EXPECT_TRUE(ui->itemSongNew_AD[0]->gameObject().activeInHierarchy());
    EXPECT_FALSE(ui->itemSongNew_AD[1]->gameObject().activeInHierarchy());
    EXPECT_FALSE(ui->itemSongNew_AD[2]->gameObject().activeInHierarchy());
}

TEST_F(Ui, PlayingASuggestionLoadsTheGameplaySceneWithIt) {
    for (int id : {0, 4}) PlayerPrefsController::setTypeMusic(id, TypeSong::Default);
    // Needed to get the suggestion rows; the tutorial screen has rows of its own.
    sb::preferences().setInt(PrefKeys::show_tutorial_free, 1);
    build(0);
    ui->GameOver();
    ItemSong* row = ui->itemSongNew_AD[0].get();
    // Song 0 is being played, so 4 is the one candidate and must be in the first row. The later
    // checks depend on it.
    ASSERT_EQ(row->idsong, 4);
    // The row has just become visible, and tap needs its final rectangle.
    step();  // laid out
    tap(row->btnPlayMusic->gameObject());
    EXPECT_TRUE(row->autoRound->isRound) << "the preview icon spins";
    ASSERT_NE(lastEvent("song_suggest_show"), nullptr);
    EXPECT_EQ(lastEvent("song_suggest_show")->params[0], sb::AnalyticsParam::text("song_id", "0"))
        << "suggestion events name the song just played";
    tap(row->btnPlayGame->gameObject());
    // Called without an argument this reads the stored choice, so the next scene would start with
    // the suggested song.
    EXPECT_EQ(PlayerPrefsController::MusicPlay(), 4);
    EXPECT_EQ(Util::sceneLoad, 2);
    EXPECT_TRUE(shown(ui->panelLoading));
    const std::vector<std::string> names = eventNames();
    // The preview tap sent events too, so just the last two are compared: the click, then the
    // suggestion.
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
              (std::vector<std::string>{"button_click", "song_suggest_click"}));
    EXPECT_EQ(lastEvent("button_click")->params,
              (std::vector{sb::AnalyticsParam::text("btnPlayMusicClick_idsong_", "success")}));
}

TEST_F(Ui, ResultsShowTheStoredBestScoreAndTheRunsCoins) {
    PlayerPrefsController::setScoreMusic(0, 500);
    PlayerPrefsController::Currency(40);
    build(0);
    // The two calls add up to 110 points and 3 coins. The coins go straight into the stored purse,
    // 40 + 3 = 43, without waiting for the results.
    ui->AddScore(10, false);
    ui->AddScore(100, true);
    EXPECT_EQ(ui->score, 110);
    EXPECT_EQ(ui->currency, 3);
    EXPECT_EQ(PlayerPrefsController::Currency(), 43);
    EXPECT_EQ(ui->TextCoinGameplay->text, "3");
    ui->GameOver();
    // 110 does not beat the stored 500, so the old best stays on display.
    EXPECT_EQ(ui->txtScore_AD->text, "500") << "the best score, not this run's";
    EXPECT_EQ(ui->txtDiamond->text, "+3");
    EXPECT_EQ(ui->txtTotalCoin->text, "43");
}

TEST_F(Ui, ProgressBarFollowsTheSectionOfTheSong) {
    makeSound();
    // Changed before build, because the interface takes the section length from the song when it
    // starts: 90 - 30 = 60 s.
    Song& s = sound->dataSong->songs[1];
    s.Enable_Time = 1;
    s.Time_Start = 30;
    s.Time_End = 90;
    build(1);
    EXPECT_FLOAT_EQ(ui->timeLengtMusic, 60);
    sound->PlayMusic(1, false, false);
    // A position in the whole clip, not in the section: (60 - 30) / 60 = 0.5 of the bar.
    sound->music->setTime(60);
    step();
    EXPECT_NEAR(ui->fillPersent, 0.5f, 0.01f);
    EXPECT_NEAR(ui->fillAmount->fillAmount, 0.5f, 0.01f);
    EXPECT_NEAR(ui->edgePoint->anchorMax.y, 0.5f, 0.01f);
    // Lost: the music pauses, and the results rewind and stop it; the bar keeps what was reached.
    sound->PauseMusic();
    // Position 0 lies before the section and would pull the bar down if it were followed. Progress
    // must stay at 0.5 while the music is paused, and after it is stopped.
    sound->music->setTime(0);
    step();
    sound->StopMusic();
    step();
    EXPECT_NEAR(ui->fillPersent, 0.5f, 0.01f);
    sound->PlayMusic();
    // The end of the section, not of the 120 s clip, is what fills the bar and wins.
    sound->music->setTime(90);
    step();
    EXPECT_TRUE(ui->_isWin);
    EXPECT_FLOAT_EQ(ui->fillAmount->fillAmount, 1);
}

TEST_F(Ui, PauseStopsTimeAndTheMusic) {
    build(0);
    sound->PlayMusic(0, false, false);
    ASSERT_TRUE(ui->pausePanel);
    EXPECT_FALSE(ui->pausePanel->activeInHierarchy());
    // One handler both pauses and resumes. No frame is stepped between the calls and the checks,
    // so time scale, music and overlay must change within the call.
    ui->btnPauseGameClick();
    EXPECT_EQ(sb::world().clock().timeScale(), 0);
    EXPECT_FALSE(sound->music->isPlaying());
    EXPECT_TRUE(ui->pausePanel->activeInHierarchy()) << "the paused overlay shows";
    ui->btnPauseGameClick();
    EXPECT_EQ(sb::world().clock().timeScale(), 1);
    EXPECT_TRUE(sound->music->isPlaying());
    EXPECT_FALSE(ui->pausePanel->activeInHierarchy());
}

TEST_F(Ui, LetterDialogColoursTheEatenLettersAndStoresACompletedWord) {
    build();
    // Two eaten letters of three: the first two take the eaten colour and the third does not. The
    // word has three letters, so the fourth slot is hidden.
    ui->showItemChar(2, "BAG");
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(ui->arTexts[k]->gameObject().activeInHierarchy());
        EXPECT_EQ(ui->arTexts[k]->text, std::string(1, "BAG"[k]));
    }
    EXPECT_EQ(ui->arTexts[0]->color, ui->colorEat);
    EXPECT_EQ(ui->arTexts[1]->color, ui->colorEat);
    EXPECT_NE(ui->arTexts[2]->color, ui->colorEat);
    EXPECT_FALSE(ui->arTexts[3]->gameObject().activeInHierarchy());
    // Capturing starts after the first call, so the message must come from the count that equals
    // the word's length.
    sb::log::Capture log;
    ui->showItemChar(3, "BAG");
    EXPECT_TRUE(log.contains("Ăn xong từ=> BAG"));
}

TEST_F(Ui, LeavingButtonsPickTheNextScene) {
    struct Case {
        const char* button;
        int scene;
        const char* param;
    };
    for (const Case& c : {Case{"btnHomeClick", 1, "back scenes home"}, Case{"btnRePlayClick", 2, "btnReplay"},
                          Case{"btnShopCharacterClick", 1, "show shop character"}}) {
        SCOPED_TRACE(c.button);
        // The cases share one scene: build has set ui after the first pass.
        if (!ui) build();
        // No case expects -1, so a handler that fails to set the scene cannot pass on the value
        // left by an earlier one.
        Util::sceneLoad = -1;
        // The handlers are looked up by name, so renaming one fails here at run time and not when
        // compiling.
        ASSERT_TRUE(ui->call(c.button));
        EXPECT_EQ(Util::sceneLoad, c.scene);
        EXPECT_TRUE(shown(ui->panelLoading));
        // Hidden again, so that the next button has to show it itself.
        ui->panelLoading->setActive(false);
        EXPECT_EQ(lastEvent("button_click")->params, (std::vector{sb::AnalyticsParam::text(c.param, "success")}));
    }
    // Home and shop both load scene 1; this flag is what tells them apart, and the shop button
    // comes last in the list.
    EXPECT_TRUE(Util::showShopCharacter);
}

}  // namespace
