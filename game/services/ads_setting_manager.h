#pragma once
// Pacing values for full-screen ads. Nothing reads them yet: the pacing in force is the game-over
// rule of the in-game interface.
#include <cstdint>

#include "engine/routine/routine.h"
#include "game/core/component_singleton.h"

class AdsSettingManager : public ComponentService<AdsSettingManager> {
public:
    static constexpr const char* kTypeName = "AdsSettingManager";

    std::int32_t DelayBeforeFirstFS = 30;
    std::int32_t DelayBetweenFS = 30;
    std::int32_t NumNodeMaxDieEarly = 5;
    std::int32_t MaxGamesBetweenFS = 3;
    std::int32_t DelayBetweenRVAndFS = 15;
    bool isShowBeforeFirstFS = false;
    bool isShowDelayBetweenFS = true;
    bool isShowMaxGamesBetweenFS = false;
    bool isShowDelayBetweenRVAndFS = true;
    sb::RoutineId timerDelayBetweenFS = 0;  // none
    sb::RoutineId timerShowDelayBetweenRVAndFS = 0;
    std::int32_t countDieEarly = 1;

    void reflect(sb::Fields& f) override;
};
