/*
 * Adds the ad controller, the continue video and the ad pacing component to the engine's component
 * registry.
 */
#include "engine/core/registry.h"
#include "game/services/ad_controller.h"
#include "game/services/ads_setting_manager.h"
#include "game/services/mobile_reward_video_ad.h"

void registerServicesComponents() {
    sb::ComponentRegistry::add<AdController>();
    sb::ComponentRegistry::add<MobileRewardVideoAd>();
    sb::ComponentRegistry::add<AdsSettingManager>();
}
