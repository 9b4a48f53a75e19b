#pragma once
// The rewarded video behind the continue offer of the gameplay scene: its own loader on the shared
// rewarded unit; its reward continues the failed run.
#include <memory>
#include <string>

#include "engine/services/ads.h"
#include "game/core/component_singleton.h"

class MobileRewardVideoAd : public ComponentSingleton<MobileRewardVideoAd> {
public:
    static constexpr const char* kTypeName = "MobileRewardVideoAd";

    std::string IdRewardedVideoAndroid;  // from the ads settings when left empty
    std::string IdRewardedVideoIOs;
    std::shared_ptr<sb::Ad> rewardBasedVideoAd;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;

    void RequestRewardedVideo();
    void ButtonGift();

protected:
    void awakeInstance() override;

private:
    void unsubscribe();
};
