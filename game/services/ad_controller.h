#pragma once
// The application's ad controller: one interstitial and one rewarded video at a time, loaded from the
// ad service and shown on request; a rewarded video's outcome goes to the callbacks its caller handed
// over. It survives scene loads.
#include <functional>
#include <memory>
#include <string>

#include "engine/services/ads.h"
#include "game/core/component_singleton.h"

class AdController : public ComponentService<AdController> {
public:
    static constexpr const char* kTypeName = "AdController";
    std::string App_ID;  // from the ads settings when left empty
    std::shared_ptr<sb::Ad> bannerView;
    std::shared_ptr<sb::Ad> interstitial;
    std::shared_ptr<sb::Ad> rewardedAd;
    std::function<void()> complete;  // the player earned the current video's reward
    std::function<void()> fail;      // the current video failed to show
    // Ad units: from the ads settings when left empty.
    std::string interstitialUnit;
    std::string rewardedUnit;
    std::string bannerUnit;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;

    void ShowWitchCallback(std::function<void()> complete, std::function<void()> fail);
    void UserChoseToWatchAd();
    void ShowInterstitial();
    void RequestInterstitial();
    void CreateAndLoadRewardedAd();
    void RequestBanner();

protected:
    void awakeInstance() override;

private:
    // The interstitial on screen: `interstitial` already holds the next one, and the service reports
    // the shown one's events only while someone holds it.
    std::shared_ptr<sb::Ad> shownInterstitial_;
};
