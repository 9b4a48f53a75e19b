#include "engine/services/ads.h"

#include <algorithm>

#include "engine/services/data_folders.h"
#include "engine/services/log.h"

namespace sb {

// ---- settings ----

AdsSettings AdsSettings::fromSettings(const Settings& s) {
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

namespace {

class ScriptedAd;

enum class EventKind { Loaded, FailedToLoad, Opening, FailedToShow, Closed, Rewarded, Leaving };

struct Pending {
    std::weak_ptr<ScriptedAd> ad;
    EventKind kind;
    std::string message;
    AdReward reward;
};

}  // namespace

struct ScriptedAdsProvider::State {
    AdsSettings settings;
    std::function<double()> clock;
    std::vector<std::weak_ptr<ScriptedAd>> ads;
    std::deque<Pending> queue;
    std::vector<std::function<void()>> initDone;
    std::weak_ptr<ScriptedAd> showing;
};

namespace {

class ScriptedAd final : public Ad, public std::enable_shared_from_this<ScriptedAd> {
public:
    ScriptedAd(std::weak_ptr<ScriptedAdsProvider::State> state, AdFormat format, std::string unit)
        : state_(std::move(state)), format_(format), unit_(std::move(unit)) {}

    AdFormat format() const override { return format_; }
    const std::string& unitId() const override { return unit_; }

    void load() override {
        auto state = state_.lock();
        if (!state) return;
        loaded_ = false;
        loading_ = true;
        loadStart_ = state->clock();
        failing_ = state->settings.failToLoad;
    }

    bool isLoaded() const override { return loaded_; }

    void show() override {
        auto state = state_.lock();
        if (!state) return;
        if (format_ == AdFormat::Banner) {
            visible_ = true;  // a banner shows its space at once and fills it when loaded
            return;
        }
        if (!loaded_) {
            queue(*state, EventKind::FailedToShow, "Ad is not ready");
            return;
        }
        if (!state->showing.expired()) {
            queue(*state, EventKind::FailedToShow, "Another ad is showing");
            return;
        }
        loaded_ = false;
        state->showing = weak_from_this();
        queue(*state, EventKind::Opening);
    }

    void hide() override { visible_ = false; }

    // Called by update(): finishes a load whose time has come.
    void tick(ScriptedAdsProvider::State& state) {
        if (!loading_ || state.clock() - loadStart_ < state.settings.loadSeconds) return;
        loading_ = false;
        if (failing_) {
            queue(state, EventKind::FailedToLoad, state.settings.failMessage);
        } else {
            loaded_ = true;
            queue(state, EventKind::Loaded);
        }
    }

    void queue(ScriptedAdsProvider::State& state, EventKind kind, std::string message = {}, AdReward reward = {}) {
        state.queue.push_back({weak_from_this(), kind, std::move(message), std::move(reward)});
    }

    void deliver(const Pending& p) {
        // Copies: a callback may replace the ad's events while it runs.
        AdEvents e = events;
        switch (p.kind) {
            case EventKind::Loaded: if (e.onLoaded) e.onLoaded(); break;
            case EventKind::FailedToLoad: if (e.onFailedToLoad) e.onFailedToLoad(p.message); break;
            case EventKind::Opening: if (e.onOpening) e.onOpening(); break;
            case EventKind::FailedToShow: if (e.onFailedToShow) e.onFailedToShow(p.message); break;
            case EventKind::Closed: if (e.onClosed) e.onClosed(); break;
            case EventKind::Rewarded: if (e.onRewarded) e.onRewarded(p.reward); break;
            case EventKind::Leaving: if (e.onLeavingApplication) e.onLeavingApplication(); break;
        }
    }

    bool visible() const { return visible_; }

private:
    std::weak_ptr<ScriptedAdsProvider::State> state_;
    AdFormat format_;
    std::string unit_;
    bool loading_ = false;
    bool loaded_ = false;
    bool failing_ = false;
    bool visible_ = false;
    double loadStart_ = 0.0;
};

std::shared_ptr<ScriptedAd> liveShowing(ScriptedAdsProvider::State& state) { return state.showing.lock(); }

}  // namespace

ScriptedAdsProvider::ScriptedAdsProvider(AdsSettings settings, std::function<double()> clock)
    : state_(std::make_shared<State>()) {
    state_->settings = std::move(settings);
    state_->clock = clock ? std::move(clock) : [] { return 0.0; };
}

ScriptedAdsProvider::~ScriptedAdsProvider() = default;

void ScriptedAdsProvider::initialize(const std::string& appId, std::function<void()> onDone) {
    appId_ = appId;
    if (onDone) state_->initDone.push_back(std::move(onDone));
}

namespace {
std::shared_ptr<Ad> makeAd(const std::shared_ptr<ScriptedAdsProvider::State>& state, AdFormat format,
                           const std::string& unit) {
    auto ad = std::make_shared<ScriptedAd>(state, format, unit);
    state->ads.push_back(ad);
    return ad;
}
}  // namespace

std::shared_ptr<Ad> ScriptedAdsProvider::createBanner(const std::string& unitId, BannerPosition) {
    return makeAd(state_, AdFormat::Banner, unitId);
}
std::shared_ptr<Ad> ScriptedAdsProvider::createInterstitial(const std::string& unitId) {
    return makeAd(state_, AdFormat::Interstitial, unitId);
}
std::shared_ptr<Ad> ScriptedAdsProvider::createRewarded(const std::string& unitId) {
    return makeAd(state_, AdFormat::Rewarded, unitId);
}

void ScriptedAdsProvider::update() {
    auto& ads = state_->ads;
    ads.erase(std::remove_if(ads.begin(), ads.end(), [](const auto& w) { return w.expired(); }), ads.end());
    for (const auto& weak : std::vector(ads))
        if (auto ad = weak.lock()) ad->tick(*state_);

    auto done = std::move(state_->initDone);
    state_->initDone.clear();
    for (auto& f : done) f();

    // Events queued by the callbacks below wait for the next frame, as they would from a real network.
    std::deque<Pending> batch;
    batch.swap(state_->queue);
    for (const auto& p : batch)
        if (auto ad = p.ad.lock()) ad->deliver(p);
}

void ScriptedAdsProvider::setFailToLoad(bool fail) { state_->settings.failToLoad = fail; }

void ScriptedAdsProvider::reward() {
    auto ad = liveShowing(*state_);
    if (ad && ad->format() == AdFormat::Rewarded) ad->queue(*state_, EventKind::Rewarded, {}, state_->settings.reward);
}

void ScriptedAdsProvider::close() {
    auto ad = liveShowing(*state_);
    if (!ad) return;
    state_->showing.reset();
    ad->queue(*state_, EventKind::Closed);
}

void ScriptedAdsProvider::failToShow(const std::string& message) {
    auto ad = liveShowing(*state_);
    if (!ad) return;
    state_->showing.reset();
    ad->queue(*state_, EventKind::FailedToShow, message);
}

void ScriptedAdsProvider::leaveApplication() {
    if (auto ad = liveShowing(*state_)) ad->queue(*state_, EventKind::Leaving);
}

std::shared_ptr<Ad> ScriptedAdsProvider::showing() const { return state_->showing.lock(); }

bool ScriptedAdsProvider::bannerVisible() const {
    for (const auto& weak : state_->ads)
        if (auto ad = weak.lock(); ad && ad->format() == AdFormat::Banner && ad->visible()) return true;
    return false;
}

}  // namespace sb
