/*
 * Exposes the pacing values and the early-death counter as fields under their own names; the two
 * timer ids are left out, so they start at zero.
 */
#include "game/services/ads_setting_manager.h"

void AdsSettingManager::reflect(sb::Fields& f) {
    f.field("DelayBeforeFirstFS", DelayBeforeFirstFS);
    f.field("DelayBetweenFS", DelayBetweenFS);
    f.field("NumNodeMaxDieEarly", NumNodeMaxDieEarly);
    f.field("MaxGamesBetweenFS", MaxGamesBetweenFS);
    f.field("DelayBetweenRVAndFS", DelayBetweenRVAndFS);
    f.field("isShowBeforeFirstFS", isShowBeforeFirstFS);
    f.field("isShowDelayBetweenFS", isShowDelayBetweenFS);
    f.field("isShowMaxGamesBetweenFS", isShowMaxGamesBetweenFS);
    f.field("isShowDelayBetweenRVAndFS", isShowDelayBetweenRVAndFS);
    f.field("countDieEarly", countDieEarly);
}
