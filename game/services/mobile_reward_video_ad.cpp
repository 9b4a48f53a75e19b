/*
 * Keeps a rewarded video loaded for the continue offer. Waking fills the empty unit ids and
 * requests the first video, ButtonGift shows it once loaded, and closing it requests the next. The
 * run continues on the reward event, not on closing.
 */
#include "game/services/mobile_reward_video_ad.h"

#include "engine/core/world.h"
#include "engine/host/local_ads.h"
#include "engine/base/log.h"
#include "game/ui/ui_game_play_controller.h"

void MobileRewardVideoAd::reflect(sb::Fields& f) {
    f.field("IdRewardedVideoAndroid", IdRewardedVideoAndroid);
    f.field("IdRewardedVideoIOs", IdRewardedVideoIOs);
}

void MobileRewardVideoAd::operations(sb::Operations& ops) {
    ops.add("ButtonGift", [this] { ButtonGift(); });
    ops.add("RequestRewardedVideo", [this] { RequestRewardedVideo(); });
}

void MobileRewardVideoAd::awakeInstance() {
    sb::pumpAds(sb::world());
    // The ids must be complete before the request at the end, which uses one of them. Ids set in
    // the scene are kept.
    if (IdRewardedVideoAndroid.empty() || IdRewardedVideoIOs.empty()) {
        const sb::AdsSettings s = sb::localAds() ? sb::localAds()->settings() : sb::AdsSettings::loadDefault();
        if (IdRewardedVideoAndroid.empty()) IdRewardedVideoAndroid = s.rewardedUnit;
        if (IdRewardedVideoIOs.empty()) IdRewardedVideoIOs = s.rewardedUnitIos;
    }
    RequestRewardedVideo();
}

// Clears the handlers of the ad about to be replaced, so that a late event from it cannot request
// another video or continue a run.
void MobileRewardVideoAd::unsubscribe() {
    if (rewardBasedVideoAd) rewardBasedVideoAd->events = {};
}

void MobileRewardVideoAd::RequestRewardedVideo() {
    unsubscribe();
    rewardBasedVideoAd = sb::ads().createRewarded(IdRewardedVideoAndroid);
    sb::Ref<MobileRewardVideoAd> self(this);
    sb::AdEvents& e = rewardBasedVideoAd->events;
    e.onLoaded = [] {};
    e.onFailedToLoad = [](const std::string&) {};
    e.onOpening = [] {};
    e.onClosed = [self] {
        if (MobileRewardVideoAd* m = self.get()) m->RequestRewardedVideo();
    };
    e.onRewarded = [](const sb::AdReward&) {
        // The gameplay interface may be absent when the reward arrives; then nothing is continued.
        if (UIGamePlayController* ui = UIGamePlayController::Instance()) ui->GameContinue();
    };
    rewardBasedVideoAd->load();
}

void MobileRewardVideoAd::ButtonGift() {
    if (rewardBasedVideoAd && rewardBasedVideoAd->isLoaded()) rewardBasedVideoAd->show();
}
