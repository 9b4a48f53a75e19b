/*
 * Reads the ad settings from JSON and provides an ad provider that is driven by calls instead of
 * an ad network: the caller plays the user by rewarding, closing or failing the ad on screen.
 * Those calls push events onto the queue shared with the base provider. The state remembers the
 * showing ad, and while it does the screen counts as busy.
 */
#include "engine/services/ads.h"

#include <algorithm>

#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/services/queued_ads.h"

namespace sb {

// ---- settings ----

AdsSettings AdsSettings::fromSettings(const Settings& s) {
    // The default values of `a` serve as fallbacks for the local options below; a negative load
    // time is raised to 0.
    AdsSettings a;
    a.appId = s.getString("app_id");
    a.bannerUnit = s.getString("units.banner");
    a.interstitialUnit = s.getString("units.interstitial");
    a.rewardedUnit = s.getString("units.rewarded");
    a.rewardedUnitIos = s.getString("units.rewarded_ios");
    a.loadSeconds = std::max(0.0, s.getDouble("local.load_seconds", a.loadSeconds));
    a.failToLoad = s.getBool("local.fail_to_load", a.failToLoad);
    a.failMessage = s.getString("local.fail_message", a.failMessage);
    a.reward.type = s.getString("local.reward_type", a.reward.type);
    a.reward.amount = s.getDouble("local.reward_amount", a.reward.amount);
    // One warning covers the file however many identifiers are empty, and loading still succeeds.
    // The iOS rewarded unit is not in the list, so its absence goes unreported.
    for (const auto* id : {&a.appId, &a.bannerUnit, &a.interstitialUnit, &a.rewardedUnit})
        if (id->empty()) {
            log::warning("Ads settings " + s.origin() + " lack an application or ad unit identifier");
            break;
        }
    return a;
}

AdsSettings AdsSettings::load(const std::filesystem::path& file) { return fromSettings(Settings::fromFile(file)); }

AdsSettings AdsSettings::loadDefault() { return load(readOnlyDataDir() / "ads_settings.json"); }

// ---- scripted provider ----

struct ScriptedAdsProvider::State final : AdQueue {
    using AdQueue::AdQueue;
    // Weak: a test that drops the ad it showed frees the screen for the next one.
    std::weak_ptr<QueuedAd> showing;

    bool busy() const override { return !showing.expired(); }
    void open(QueuedAd& ad) override { showing = ad.weak_from_this(); }
};

// Without a clock, time stands still at 0.
ScriptedAdsProvider::ScriptedAdsProvider(AdsSettings settings, std::function<double()> clock)
    : ScriptedAdsProvider(
          std::make_shared<State>(std::move(settings), clock ? std::move(clock) : [] { return 0.0; })) {}

ScriptedAdsProvider::ScriptedAdsProvider(std::shared_ptr<State> state)
    : QueuedAdsProvider(state), state_(state.get()) {}

ScriptedAdsProvider::~ScriptedAdsProvider() = default;

// Does nothing unless a rewarded ad is showing. The ad stays on screen, so `close` is still needed
// to end it.
void ScriptedAdsProvider::reward() {
    auto ad = state_->showing.lock();
    if (ad && ad->format() == AdFormat::Rewarded)
        state_->push(ad, AdEventKind::Rewarded, {}, state_->settings.reward);
}

void ScriptedAdsProvider::close() {
    auto ad = state_->showing.lock();
    if (!ad) return;
    // The screen is freed before the event is queued, so `busy` is already false when Closed is
    // handled. The local `ad` keeps the object alive meanwhile.
    state_->showing.reset();
    state_->push(ad, AdEventKind::Closed);
}

void ScriptedAdsProvider::failToShow(const std::string& message) {
    auto ad = state_->showing.lock();
    if (!ad) return;
    // A failed show also frees the screen, but reports FailedToShow with the message in place of
    // Closed.
    state_->showing.reset();
    state_->push(ad, AdEventKind::FailedToShow, message);
}

void ScriptedAdsProvider::leaveApplication() {
    // The ad keeps the screen: leaving does not close it.
    if (auto ad = state_->showing.lock()) state_->push(ad, AdEventKind::Leaving);
}

std::shared_ptr<Ad> ScriptedAdsProvider::showing() const { return state_->showing.lock(); }

bool ScriptedAdsProvider::bannerVisible() const {
    // The list holds weak references, so ads already destroyed are skipped.
    for (const auto& weak : state_->ads())
        if (auto ad = weak.lock(); ad && ad->format() == AdFormat::Banner && ad->visible()) return true;
    return false;
}

}  // namespace sb
