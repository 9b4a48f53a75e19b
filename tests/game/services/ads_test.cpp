/*
 * Drives the ad controller against a scripted ad network, then tests the local provider on its
 * own. Each scope struct builds a world, installs its provider as the global ad service and puts
 * the previous one back when it ends. Time moves only when a test steps the world, so load delays
 * and countdowns are exact to a frame. The scripted network does nothing after a show until the
 * test calls reward, close or failToShow, while the local one runs its own video length and close
 * button. Steps between an action and its check give queued events frames in which to arrive.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/services/ads.h"
#include "engine/host/local_ads.h"
#include "engine/base/log.h"
#include "engine/time/clock.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "game/run/run_setup.h"
#include "game/services/ad_controller.h"

namespace {

constexpr double kStep = 1.0 / 60;

// Holds the raw pointers ads and controller beside their owners: the installed service owns the
// provider and the world owns the component. Neither pointer may be used once the scope has ended.
struct AdsScope {
    sb::WorldScope world;
    std::unique_ptr<sb::AdsProvider> previous;
    sb::ScriptedAdsProvider* ads = nullptr;
    AdController* controller = nullptr;

    AdsScope() {
        registerRunComponents();
        sb::AdsSettings s;
        s.appId = "app-id";
        s.interstitialUnit = "inter";
        s.rewardedUnit = "rewarded";
        s.bannerUnit = "banner";
        s.loadSeconds = 0.5;
        // The load delay is measured on the world's unscaled clock, so it passes as frames are
        // stepped and a changed time scale does not stretch it.
        auto p = std::make_unique<sb::ScriptedAdsProvider>(s, [] { return sb::world().clock().unscaledTime(); });
        ads = p.get();
        previous = sb::installAds(std::move(p));
        controller = &world->create("AdController").addComponent<AdController>();
        // The ids are set before the first step, so start-up work done during a step sees them.
        // They match the settings given to the provider above.
        controller->App_ID = "app-id";
        controller->interstitialUnit = "inter";
        controller->rewardedUnit = "rewarded";
        controller->bannerUnit = "banner";
        // One second outlasts the 0.5 s load delay, so tests begin with an interstitial and a
        // rewarded ad already loaded.
        seconds(1);
    }
    // The destructor body runs before the members are destroyed, so the scripted provider is
    // replaced, and freed, while the world still exists.
    ~AdsScope() { sb::installAds(std::move(previous)); }
    void seconds(double s) {
        // Adding 0.5 before the cast rounds to the nearest whole frame: 0.1 s is about 6.0 steps
        // and gives 6 even if the division lands just below.
        for (int k = 0; k < static_cast<int>(s / kStep + 0.5); ++k) world->step(kStep);
    }
};

TEST(AdController, LoadsOneOfEachAndInitialisesTheService) {
    AdsScope a;
    EXPECT_EQ(a.ads->initializedAppId(), "app-id");
    ASSERT_TRUE(a.controller->interstitial && a.controller->rewardedAd);
    EXPECT_TRUE(a.controller->interstitial->isLoaded());
    EXPECT_TRUE(a.controller->rewardedAd->isLoaded());
    EXPECT_EQ(a.controller->rewardedAd->unitId(), "rewarded");
}

TEST(AdController, SecondShowWitchCallbackReplacesTheFirstPair) {
    AdsScope a;
    int first = 0, second = 0, failed = 0;
    a.controller->ShowWitchCallback([&] { ++first; }, [&] { ++failed; });
    // No frame runs between the two calls, so the second pair is stored before the video can
    // report anything. The reward must then reach second alone.
    a.controller->ShowWitchCallback([&] { ++second; }, [&] { ++failed; });
    a.seconds(0.1);
    sb::log::Capture log;
    a.ads->reward();
    a.seconds(0.1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(log.contains("HandleRewardedAdRewarded event received for 1 coins"));

    // Closing loads the next video; the old callbacks stay until replaced.
    std::shared_ptr<sb::Ad> shown = a.controller->rewardedAd;
    a.ads->close();
    a.seconds(0.1);
    // The local shared_ptr keeps the finished ad alive, so a new ad cannot reuse its address and
    // the inequality does prove a replacement.
    EXPECT_NE(a.controller->rewardedAd, shown);
    EXPECT_TRUE(log.contains("HandleRewardedAdLoaded event Closed"));
}

TEST(AdController, RewardWithNoCallbackOnlyLogs) {
    AdsScope a;
    // This shows the video without handing over callbacks, so the reward handler must cope with
    // having none to call.
    a.controller->UserChoseToWatchAd();
    a.seconds(0.1);
    sb::log::Capture log;
    a.ads->reward();
    a.seconds(0.1);
    EXPECT_TRUE(log.contains("HandleRewardedAdRewarded event received for"));
}

TEST(AdController, FailedShowCallsTheFailureCallback) {
    AdsScope a;
    int done = 0, failed = 0;
    a.controller->ShowWitchCallback([&] { ++done; }, [&] { ++failed; });
    a.seconds(0.1);
    sb::log::Capture log;
    a.ads->failToShow("broken");
    a.seconds(0.1);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(log.contains("HandleRewardedAdFailedToShow event received with message: broken"));
}

TEST(AdController, NothingReadyShowsNothingAndCallsNothing) {
    AdsScope a;
    // The scope has already loaded both ads, so they are requested again with failure switched on.
    // Waiting 1 s lets the 0.5 s delay run out and the failures arrive.
    a.ads->setFailToLoad(true);
    a.controller->CreateAndLoadRewardedAd();
    a.controller->RequestInterstitial();
    a.seconds(1);
    int calls = 0;
    // Success and failure share one counter, so zero means that neither was called.
    a.controller->ShowWitchCallback([&] { ++calls; }, [&] { ++calls; });
    a.controller->ShowInterstitial();
    a.seconds(0.5);
    EXPECT_EQ(a.ads->showing(), nullptr);
    EXPECT_EQ(calls, 0);
}

TEST(AdController, ShownInterstitialIsReplacedAtOnce) {
    AdsScope a;
    std::shared_ptr<sb::Ad> first = a.controller->interstitial;
    a.controller->ShowInterstitial();
    // No frame is stepped after the show: the replacement is made inside the call itself, and it
    // cannot be loaded yet because its 0.5 s delay has just begun.
    EXPECT_EQ(a.ads->showing(), first);
    EXPECT_NE(a.controller->interstitial, first);
    EXPECT_FALSE(a.controller->interstitial->isLoaded()) << "loading";
}

// ---- the local provider ----

struct LocalScope {
    sb::WorldScope world;
    std::unique_ptr<sb::AdsProvider> previous;
    sb::LocalAdsProvider* ads = nullptr;
    LocalScope(bool failToLoad, bool autoClose) {
        registerRunComponents();
        sb::input().setScreenSize({1080, 1920});
        sb::AdsSettings s;
        s.loadSeconds = 1;
        s.failToLoad = failToLoad;
        s.failMessage = "No fill";
        sb::LocalAdsOptions o;
        o.videoSeconds = 3;
        o.autoClose = autoClose;
        // Unlike the scripted provider, this one is given no clock. The tests only step the world
        // and expect loading and the countdown to move with it.
        auto p = std::make_unique<sb::LocalAdsProvider>(s, o);
        ads = p.get();
        previous = sb::installAds(std::move(p));
        sb::pumpAds(*world);
    }
    ~LocalScope() { sb::installAds(std::move(previous)); }
    void seconds(double s) {
        for (int k = 0; k < static_cast<int>(s / kStep + 0.5); ++k) world->step(kStep);
    }
};

// Counts the events of one ad. The callbacks hold the address of this object, so it must not be
// copied, moved or destroyed while the ad can still fire them. Show failures are not recorded; a
// test that needs them sets onFailedToShow itself.
struct Seen {
    int loaded = 0, failed = 0, opened = 0, closed = 0, rewarded = 0;
    std::string message;
    void attach(sb::Ad& ad) {
        ad.events.onLoaded = [this] { ++loaded; };
        ad.events.onFailedToLoad = [this](const std::string& m) {
            ++failed;
            message = m;
        };
        ad.events.onOpening = [this] { ++opened; };
        ad.events.onClosed = [this] { ++closed; };
        ad.events.onRewarded = [this](const sb::AdReward&) { ++rewarded; };
    }
};

TEST(LocalAds, LoadsAfterItsDelayOrFailsWhenSetTo) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "fail_to_load" : "loads");
        LocalScope l(fail, false);
        auto ad = sb::ads().createInterstitial("inter");
        Seen seen;
        seen.attach(*ad);
        ad->load();
        // The checks straddle the 1 s delay: nothing at 0.9 s, exactly one outcome at 1.1 s.
        l.seconds(0.9);
        EXPECT_EQ(seen.loaded + seen.failed, 0);
        l.seconds(0.2);
        EXPECT_EQ(seen.loaded, fail ? 0 : 1);
        EXPECT_EQ(seen.failed, fail ? 1 : 0);
        EXPECT_EQ(ad->isLoaded(), !fail);
        if (fail) {
            EXPECT_EQ(seen.message, "No fill");
        }
    }
}

TEST(LocalAds, RewardedScreenCountsDownThenRewardsAndMayBeSkipped) {
    LocalScope l(false, false);
    auto ad = sb::ads().createRewarded("rewarded");
    Seen seen;
    seen.attach(*ad);
    ad->load();
    l.seconds(1.1);
    ad->show();
    l.seconds(0.1);
    EXPECT_EQ(seen.opened, 1);
    ASSERT_NE(l.ads->screen(), nullptr);
    ASSERT_NE(l.ads->closeButton(), nullptr);
    EXPECT_FALSE(l.ads->closeButton()->gameObject().activeInHierarchy()) << "not skippable yet";
    EXPECT_FALSE(l.ads->closeShowing());
    // Together with the 0.1 s above this is 2.9 s of a 3 s video, so no reward yet. The next 0.2 s
    // crosses the end, which brings both the reward and the close button.
    l.seconds(2.8);
    EXPECT_EQ(seen.rewarded, 0);
    l.seconds(0.2);
    EXPECT_EQ(seen.rewarded, 1);
    ASSERT_TRUE(l.ads->closeButton()->gameObject().activeInHierarchy());
    l.ads->closeButton()->press();
    l.seconds(0.1);
    EXPECT_EQ(seen.closed, 1);
    EXPECT_EQ(l.ads->screen(), nullptr);
    EXPECT_EQ(l.ads->showing(), nullptr);
    EXPECT_FALSE(ad->isLoaded()) << "shown once";
}

TEST(LocalAds, AutoCloseEndsTheVideoOnceRewarded) {
    LocalScope l(false, true);
    auto ad = sb::ads().createRewarded("rewarded");
    Seen seen;
    seen.attach(*ad);
    ad->load();
    l.seconds(1.1);
    ad->show();
    // 3.2 s covers the 3 s video and leaves some frames for the automatic close; no button is
    // pressed here.
    l.seconds(3.2);
    EXPECT_EQ(seen.rewarded, 1);
    EXPECT_EQ(seen.closed, 1);
    EXPECT_EQ(l.ads->showing(), nullptr);
}

TEST(LocalAds, InterstitialClosesAtOnceAndShowingTwiceFails) {
    LocalScope l(false, false);
    auto ad = sb::ads().createInterstitial("inter");
    Seen seen;
    seen.attach(*ad);
    std::string failure;
    ad->events.onFailedToShow = [&](const std::string& m) { failure = m; };
    // The failing show comes before load(). It does not use the ad up: the same object then loads
    // and shows normally.
    ad->show();
    l.seconds(0.1);
    EXPECT_EQ(failure, "Ad is not ready");
    ad->load();
    l.seconds(1.1);
    ad->show();
    l.seconds(0.1);
    ASSERT_NE(l.ads->closeButton(), nullptr);
    EXPECT_TRUE(l.ads->closeButton()->gameObject().activeInHierarchy());
    EXPECT_TRUE(l.ads->closeShowing());
    l.seconds(0.1);
    EXPECT_EQ(seen.closed, 1);
    EXPECT_EQ(seen.rewarded, 0);
}

}  // namespace
