/*
 * Requests ads from the ad service and wires their events. start() fills in the missing ids,
 * initializes the service and loads an interstitial and a rewarded video, while a banner is loaded
 * only on request. Showing an interstitial requests the next one at once; a rewarded video is
 * replaced when it closes. Rewarded events reach the caller through `complete` and `fail`, while
 * interstitial and banner events are only logged.
 */
#include "game/services/ad_controller.h"

#include <sstream>

#include "engine/core/world.h"
#include "engine/host/local_ads.h"
#include "engine/base/log.h"

namespace {

// Units and the application id left empty in the scene come from the ads settings.
void fillFromSettings(AdController& c) {
    // With all four ids set in the scene the settings are not consulted; otherwise only the empty
    // ones are filled, so a scene value wins.
    if (!c.App_ID.empty() && !c.interstitialUnit.empty() && !c.rewardedUnit.empty() && !c.bannerUnit.empty()) return;
    const sb::AdsSettings s = sb::localAds() ? sb::localAds()->settings() : sb::AdsSettings::loadDefault();
    if (c.App_ID.empty()) c.App_ID = s.appId;
    if (c.interstitialUnit.empty()) c.interstitialUnit = s.interstitialUnit;
    if (c.rewardedUnit.empty()) c.rewardedUnit = s.rewardedUnit;
    if (c.bannerUnit.empty()) c.bannerUnit = s.bannerUnit;
}

// Stream formatting drops trailing zeros: 10.0 becomes "10" and 0.5 stays "0.5", where
// std::to_string would give "10.000000".
std::string amountText(double amount) {
    std::ostringstream o;
    o << amount;
    return o.str();
}

sb::AdEvents logOnlyEvents() {
    sb::AdEvents e;
    e.onLoaded = [] { sb::log::info("HandleAdLoaded event received"); };
    e.onFailedToLoad = [](const std::string& m) {
        sb::log::info("HandleFailedToReceiveAd event received with message: " + m);
    };
    e.onOpening = [] { sb::log::info("HandleAdOpened event received"); };
    e.onClosed = [] { sb::log::info("HandleAdClosed event received"); };
    e.onLeavingApplication = [] { sb::log::info("HandleAdLeavingApplication event received"); };
    return e;
}

}  // namespace

void AdController::reflect(sb::Fields& f) {
    f.field("App_ID", App_ID);
    f.field("interstitialUnit", interstitialUnit);
    f.field("rewardedUnit", rewardedUnit);
    f.field("bannerUnit", bannerUnit);
}

void AdController::operations(sb::Operations& ops) {
    ops.add("UserChoseToWatchAd", [this] { UserChoseToWatchAd(); });
    ops.add("ShowInterstitial", [this] { ShowInterstitial(); });
    ops.add("RequestInterstitial", [this] { RequestInterstitial(); });
    ops.add("CreateAndLoadRewardedAd", [this] { CreateAndLoadRewardedAd(); });
    ops.add("RequestBanner", [this] { RequestBanner(); });
}

void AdController::awakeInstance() { sb::pumpAds(sb::world()); }

void AdController::start() {
    // A duplicate that is not the registered instance must not initialize the service or request
    // ads of its own.
    if (instance.get() != this) return;
    // Has to come before initialize, which is given App_ID.
    fillFromSettings(*this);
    sb::ads().initialize(App_ID, [] {});
    RequestInterstitial();
    CreateAndLoadRewardedAd();
}

// Fills the ids again because this is also an operation and may run before start(). The handlers
// are attached before load() so that an early result is not missed.
void AdController::RequestInterstitial() {
    fillFromSettings(*this);
    interstitial = sb::ads().createInterstitial(interstitialUnit);
    interstitial->events = logOnlyEvents();
    interstitial->load();
}

void AdController::CreateAndLoadRewardedAd() {
    fillFromSettings(*this);
    rewardedAd = sb::ads().createRewarded(rewardedUnit);
    // The handlers check this reference instead of capturing `this`, so an event arriving after
    // the controller is gone leaves it alone.
    sb::Ref<AdController> self(this);
    sb::AdEvents& e = rewardedAd->events;
    e.onLoaded = [] { sb::log::info("HandleRewardedAdLoaded event received"); };
    e.onFailedToLoad = [](const std::string& m) {
        sb::log::info("HandleRewardedAdFailedToLoad event received with message: " + m);
    };
    e.onOpening = [] { sb::log::info("HandleRewardedAdOpening event received"); };
    e.onFailedToShow = [self](const std::string& m) {
        sb::log::info("HandleRewardedAdFailedToShow event received with message: " + m);
        if (AdController* c = self.get(); c && c->fail) {
            auto cb = c->fail;  // the callback may hand over new ones
            cb();
        }
    };
    e.onRewarded = [self](const sb::AdReward& reward) {
        sb::log::info("HandleRewardedAdRewarded event received for " + amountText(reward.amount) + " " + reward.type);
        if (AdController* c = self.get(); c && c->complete) {
            // Copied as in onFailedToShow: the callback may call ShowWitchCallback, which would
            // replace `complete` while it runs.
            auto cb = c->complete;
            cb();
        }
    };
    e.onClosed = [self] {
        if (AdController* c = self.get()) c->CreateAndLoadRewardedAd();
        sb::log::info("HandleRewardedAdLoaded event Closed");
    };
    rewardedAd->load();
}

void AdController::RequestBanner() {
    fillFromSettings(*this);
    bannerView = sb::ads().createBanner(bannerUnit, sb::BannerPosition::Top);
    bannerView->events = logOnlyEvents();
    bannerView->load();
}

// Stores the callbacks before showing, so the events of this video find them.
void AdController::ShowWitchCallback(std::function<void()> onComplete, std::function<void()> onFail) {
    complete = std::move(onComplete);
    fail = std::move(onFail);
    UserChoseToWatchAd();
}

void AdController::UserChoseToWatchAd() {
    if (rewardedAd && rewardedAd->isLoaded()) rewardedAd->show();
}

void AdController::ShowInterstitial() {
    if (!interstitial || !interstitial->isLoaded()) return;
    // Must precede RequestInterstitial, which overwrites `interstitial`. The previously shown ad
    // is released here.
    shownInterstitial_ = interstitial;
    interstitial->show();
    RequestInterstitial();
}
