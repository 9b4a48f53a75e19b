#pragma once
// The ad service the game runs on here: a local provider that shows full-screen test ads through the
// engine's UI, and the process-wide provider with its per-frame pump.
//
// LocalAdsProvider behaves as the ad network does, with no network:
//   - a load completes `loadSeconds` after it started (unscaled engine time), or fails with
//     `failMessage` when `failToLoad` is set (the setting "local.fail_to_load", or $SKYBEAT_NO_ADS=1:
//     for tests and for playing without ads);
//   - show() opens a full-screen test screen on a canvas above everything (kept-alive scene):
//     an interstitial can be closed at once; a rewarded video counts down `videoSeconds`, then reports
//     the reward and offers its close button ("skippable after its time"). With `autoClose` the
//     rewarded screen closes itself once rewarded (headless runs);
//   - events (load, failure, open, close, reward) arrive from update(), as with the real service.
//
// The current provider is `sb::ads()`: a LocalAdsProvider on `<assets>/data/ads_settings.json` until
// another is installed. `pumpAds(world)` makes sure that world calls `ads().update()` once per frame
// (BeforeUpdate, after the UI has routed its clicks); components that use ads call it when they wake.
#include <functional>
#include <memory>
#include <string>

#include "engine/services/ads.h"

namespace sb {

class World;
class Button;
class GameObject;

struct LocalAdsOptions {
    double videoSeconds = 5.0;  // rewarded countdown before the reward and the close button, seconds
    bool autoClose = false;     // close a rewarded screen by itself once it has rewarded

    // "local.video_seconds", "local.auto_close".
    static LocalAdsOptions fromSettings(const Settings& settings);
};

class LocalAdsProvider final : public QueuedAdsProvider {
public:
    // `clock`: seconds; by default the current world's unscaled time, so pauses (time scale 0) do not
    // stop a video.
    LocalAdsProvider(AdsSettings settings, LocalAdsOptions options = {}, std::function<double()> clock = {});
    ~LocalAdsProvider() override;
    // Reads `<assets>/data/ads_settings.json` (and $SKYBEAT_NO_ADS).
    static std::unique_ptr<LocalAdsProvider> fromDefaultSettings();

    // The full-screen ad on screen, or null.
    std::shared_ptr<Ad> showing() const;
    // Its screen and close button (null when none is shown); the button is inactive until it may be used.
    GameObject* screen() const;
    Button* closeButton() const;
    // Closes the ad on screen as its button does; false when none is shown or it may not be closed yet.
    bool closeShowing();
    const LocalAdsOptions& options() const;

private:
    struct State;
    explicit LocalAdsProvider(std::shared_ptr<State> state);

    State* state_;  // owned by the base
};

AdsProvider& ads();
// Installs `provider` (null puts the default back on next use) and returns the previous one.
std::unique_ptr<AdsProvider> installAds(std::unique_ptr<AdsProvider> provider);
// The installed provider when it is a LocalAdsProvider, else null.
LocalAdsProvider* localAds();
// Makes `world` call ads().update() once per frame (idempotent).
void pumpAds(World& world);

}  // namespace sb
