#pragma once
// Advertising: banners, interstitials and rewarded videos behind a provider interface.
//
// An `Ad` is one ad of one unit. The caller fills in `events` (any may stay empty), calls `load()`,
// and later `show()` when `isLoaded()`. Events arrive only from `AdsProvider::update()`, which the
// engine calls once per frame on the main thread, never from inside load()/show(), so a callback may
// safely create, load or show ads. A full-screen ad is shown at most once: after show() it is no longer
// loaded, and a new load (or a new ad) is needed. Showing an ad that is not loaded reports
// onFailedToShow. A banner's show()/hide() only switch its visibility.
//
// Ad unit and application identifiers come from a settings file (AdsSettings, by default
// `<assets>/data/ads_settings.json`, shipped with the ad network's public test identifiers).
//
// ScriptedAdsProvider stands in for the ad network in tests: a load completes `load_seconds` after it
// started, measured on a supplied clock, or fails with `fail_message` when `fail_to_load` is set; a
// shown ad opens and then stays open until the test closes it, rewards it or fails it.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/settings.h"

namespace sb {

struct AdReward {
    std::string type;
    double amount = 0.0;
};

struct AdEvents {
    std::function<void()> onLoaded;
    std::function<void(const std::string& message)> onFailedToLoad;
    std::function<void()> onOpening;
    std::function<void(const std::string& message)> onFailedToShow;
    std::function<void()> onClosed;
    std::function<void(const AdReward& reward)> onRewarded;
    std::function<void()> onLeavingApplication;
};

enum class AdFormat { Banner, Interstitial, Rewarded };
enum class BannerPosition { Top, Bottom };

class Ad {
public:
    virtual ~Ad() = default;
    virtual AdFormat format() const = 0;
    virtual const std::string& unitId() const = 0;
    virtual void load() = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;
    // Banners only; nothing for full-screen ads.
    virtual void hide() = 0;

    AdEvents events;
};

class AdsProvider {
public:
    virtual ~AdsProvider() = default;
    // `onDone` is called from a later update().
    virtual void initialize(const std::string& appId, std::function<void()> onDone) = 0;
    virtual std::shared_ptr<Ad> createBanner(const std::string& unitId, BannerPosition position) = 0;
    virtual std::shared_ptr<Ad> createInterstitial(const std::string& unitId) = 0;
    virtual std::shared_ptr<Ad> createRewarded(const std::string& unitId) = 0;
    // Delivers pending events. Main thread, once per frame.
    virtual void update() = 0;
};

struct AdsSettings {
    std::string appId;
    std::string bannerUnit;
    std::string interstitialUnit;
    std::string rewardedUnit;     // Android rewarded unit; the one the game uses
    std::string rewardedUnitIos;  // kept for completeness; unused on Android
    // For the local and scripted providers:
    double loadSeconds = 1.0;  // seconds from load() to loaded
    bool failToLoad = false;
    std::string failMessage = "No fill";
    AdReward reward{"coins", 1.0};

    static AdsSettings fromSettings(const Settings& settings);
    // A missing or bad file gives the defaults above with empty identifiers, and an error line.
    static AdsSettings load(const std::filesystem::path& file);
    // `<assets>/data/ads_settings.json`.
    static AdsSettings loadDefault();
};

class AdQueue;

// Base of the local and scripted providers: a load completes `loadSeconds` after it started on the
// provider's clock (or fails with `failMessage` when `failToLoad` is set), and every event waits in one
// queue for update(). engine/services/queued_ads.h holds the shared state.
class QueuedAdsProvider : public AdsProvider {
public:
    ~QueuedAdsProvider() override;

    void initialize(const std::string& appId, std::function<void()> onDone) override;
    std::shared_ptr<Ad> createBanner(const std::string& unitId, BannerPosition position) override;
    std::shared_ptr<Ad> createInterstitial(const std::string& unitId) override;
    std::shared_ptr<Ad> createRewarded(const std::string& unitId) override;
    void update() override;

    // Applies to loads started from now on.
    void setFailToLoad(bool fail);
    const AdsSettings& settings() const;
    const std::string& initializedAppId() const { return appId_; }

protected:
    explicit QueuedAdsProvider(std::shared_ptr<AdQueue> queue);

private:
    std::shared_ptr<Ad> create(AdFormat format, const std::string& unitId);

    std::string appId_;
    std::shared_ptr<AdQueue> queue_;
};

class ScriptedAdsProvider final : public QueuedAdsProvider {
public:
    // `clock`: seconds, e.g. the engine's real-time clock.
    ScriptedAdsProvider(AdsSettings settings, std::function<double()> clock);
    ~ScriptedAdsProvider() override;

    // Test controls acting on the full-screen ad being shown; each does nothing when none is.
    void reward();                                 // the player earned the reward (the ad stays open)
    void close();                                  // the player closed the ad
    void failToShow(const std::string& message);  // the open ad broke; it closes without onClosed
    void leaveApplication();                       // the player tapped through to a store page

    // The full-screen ad being shown, or null.
    std::shared_ptr<Ad> showing() const;
    bool bannerVisible() const;

private:
    struct State;
    explicit ScriptedAdsProvider(std::shared_ptr<State> state);

    State* state_;  // owned by the base
};

}  // namespace sb
