/*
 * Runs the scripted ad provider against a clock that the test moves by hand. Requests such as
 * load(), show() and close() only take effect for listeners when the provider is updated, so tests
 * alternate requests with advance(). The recorder turns callbacks into words, which lets one
 * comparison check both which events came and their order.
 */
#include "engine/services/ads.h"

#include <gtest/gtest.h>

#include "engine/base/log.h"

namespace {

// Records every event of one ad as a short word, in order.
struct Recorder {
    std::vector<std::string> seen;
    void attach(sb::Ad& ad) {
        // The callbacks keep this recorder's address, so it has to stay in place for as long as
        // the ad can still send events.
        ad.events.onLoaded = [this] { seen.push_back("loaded"); };
        ad.events.onFailedToLoad = [this](const std::string& m) { seen.push_back("failedToLoad:" + m); };
        ad.events.onOpening = [this] { seen.push_back("opening"); };
        ad.events.onFailedToShow = [this](const std::string& m) { seen.push_back("failedToShow:" + m); };
        ad.events.onClosed = [this] { seen.push_back("closed"); };
        ad.events.onRewarded = [this](const sb::AdReward& r) {
            seen.push_back("rewarded:" + r.type + ":" + std::to_string(static_cast<int>(r.amount)));
        };
        ad.events.onLeavingApplication = [this] { seen.push_back("leaving"); };
    }
};

class ScriptedAds : public ::testing::Test {
protected:
    double now = 0.0;
    // The members are built in this order: the provider below is constructed from these settings
    // and its clock reads now, so both must be declared before it.
    sb::AdsSettings settings = [] {
        sb::AdsSettings s;
        s.loadSeconds = 2.0;
        s.reward = {"coins", 50};
        return s;
    }();
    sb::ScriptedAdsProvider ads{settings, [this] { return now; }};

    // advance(0.0) delivers what is waiting without letting time pass.
    void advance(double seconds) {
        now += seconds;
        ads.update();
    }
};

TEST_F(ScriptedAds, RewardedVideoLoadsAfterItsTimeThenOpensRewardsAndCloses) {
    auto video = ads.createRewarded("unit-rewarded");
    Recorder rec;
    rec.attach(*video);
    video->load();
    advance(1.9);
    EXPECT_FALSE(video->isLoaded());
    EXPECT_TRUE(rec.seen.empty());
    // 1.9 s and 0.1 s make exactly the 2.0 s of loadSeconds: an ad is ready at its due time, not
    // only after it.
    advance(0.1);
    EXPECT_TRUE(video->isLoaded());
    EXPECT_EQ(rec.seen, std::vector<std::string>{"loaded"});

    video->show();
    EXPECT_EQ(rec.seen.size(), 1u) << "events come from update(), never from inside show()";
    EXPECT_FALSE(video->isLoaded()) << "a shown video is used up";
    advance(0.0);
    EXPECT_EQ(ads.showing(), video);
    ads.reward();
    ads.close();
    // The reward and the close were both requested since the last update, and one update delivers
    // them in that order.
    advance(0.0);
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"loaded", "opening", "rewarded:coins:50", "closed"}));
    EXPECT_EQ(ads.showing(), nullptr);
}

TEST_F(ScriptedAds, FailuresToLoadAndToShow) {
    auto video = ads.createRewarded("unit-rewarded");
    Recorder rec;
    rec.attach(*video);

    video->show();  // nothing loaded yet
    advance(0.0);
    // The switch is set before load(), and 5 s is well past the 2 s load time, so the outcome is
    // certain to have arrived.
    ads.setFailToLoad(true);
    video->load();
    advance(5.0);
    EXPECT_FALSE(video->isLoaded());

    ads.setFailToLoad(false);
    video->load();
    advance(2.0);
    video->show();
    advance(0.0);
    // The failure ends the showing, which is why the list has no "closed" after it.
    ads.failToShow("video broke");
    ads.close();  // nothing is open any more: ignored
    advance(0.0);
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"failedToShow:Ad is not ready", "failedToLoad:No fill", "loaded",
                                                  "opening", "failedToShow:video broke"}));
}

TEST_F(ScriptedAds, AClosedCallbackMayLoadTheNextAdAndADestroyedAdGetsNothing) {
    auto first = ads.createRewarded("unit-rewarded");
    std::shared_ptr<sb::Ad> next;
    Recorder nextRec;
    // This creates and loads an ad while the provider is delivering an event, so its own
    // bookkeeping must bear being added to at that point. The new ad is stored outside the
    // callback, or it would be gone when the callback returns.
    first->events.onClosed = [&] {
        next = ads.createRewarded("unit-rewarded");
        nextRec.attach(*next);
        next->load();
    };
    first->load();
    advance(2.0);
    first->show();
    advance(0.0);
    ads.close();
    advance(0.0);
    ASSERT_NE(next, nullptr);
    advance(2.0);
    EXPECT_EQ(nextRec.seen, std::vector<std::string>{"loaded"});

    Recorder goneRec;
    auto gone = ads.createInterstitial("unit-interstitial");
    goneRec.attach(*gone);
    gone->load();
    // The ad goes away before its 2 s are up, so the finished load has nobody to tell when the
    // clock passes that time.
    gone.reset();
    advance(3.0);
    EXPECT_TRUE(goneRec.seen.empty());
}

TEST_F(ScriptedAds, InterstitialGivesNoRewardAndBannerOnlySwitchesVisibility) {
    auto inter = ads.createInterstitial("unit-interstitial");
    Recorder rec;
    rec.attach(*inter);
    inter->load();
    advance(2.0);
    inter->show();
    advance(0.0);
    // An interstitial ignores the reward request: the recorded list goes from "opening" straight
    // to "leaving".
    ads.reward();
    ads.leaveApplication();
    ads.close();
    advance(0.0);
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"loaded", "opening", "leaving", "closed"}));

    auto banner = ads.createBanner("unit-banner", sb::BannerPosition::Top);
    banner->load();
    // Unlike the events, a banner's visibility changes inside the call, with no update in between.
    banner->show();
    EXPECT_TRUE(ads.bannerVisible());
    banner->hide();
    EXPECT_FALSE(ads.bannerVisible());

    bool initialized = false;
    ads.initialize("app-id", [&] { initialized = true; });
    EXPECT_FALSE(initialized);
    advance(0.0);
    EXPECT_TRUE(initialized);
    EXPECT_EQ(ads.initializedAppId(), "app-id");
}

TEST(AdsSettings, ShippedFileHasEveryIdentifier) {
    // The capture starts before the load so that a warning given while reading the file is seen.
    sb::log::Capture log;
    auto s = sb::AdsSettings::load(std::filesystem::path(SKYBEAT_SOURCE_DIR) / "assets/data/ads_settings.json");
    EXPECT_FALSE(s.appId.empty());
    EXPECT_FALSE(s.bannerUnit.empty());
    EXPECT_FALSE(s.interstitialUnit.empty());
    EXPECT_FALSE(s.rewardedUnit.empty());
    EXPECT_FALSE(s.failToLoad);
    EXPECT_GT(s.loadSeconds, 0.0);
    EXPECT_TRUE(log.lines().empty());
}

TEST(AdsSettings, BadSettingsGiveDefaultsAndSayWhy) {
    sb::log::Capture log;
    auto s = sb::AdsSettings::fromSettings(
        sb::Settings::fromText(R"({"app_id": 5, "local": {"fail_to_load": true, "load_seconds": -3}})", "ads test"));
    // Each bad value falls back by itself: the number 5 is no text, so the identifier stays empty,
    // and -3 seconds becomes 0, while the valid fail_to_load beside it is still taken.
    EXPECT_TRUE(s.appId.empty());
    EXPECT_TRUE(s.failToLoad);
    EXPECT_EQ(s.loadSeconds, 0.0);
    EXPECT_TRUE(log.containsAt(sb::log::Level::Warning, "app_id"));
    EXPECT_TRUE(log.containsAt(sb::log::Level::Warning, "identifier"));
}

}  // namespace
