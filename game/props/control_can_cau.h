#pragma once
// The lifting platform of a moving crane: it rises with the runner on it while its rope pays out, and
// goes back home 2 s after it arrives (or when a continue resets the stretch).
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/routine/routine.h"

class ControlCanCau : public sb::ComponentOf<ControlCanCau> {
public:
    static constexpr const char* kTypeName = "ControlCanCau";

    sb::Ref<sb::GameObject> Cau;  // the lifting platform
    sb::Ref<sb::GameObject> Day;  // the rope

    static constexpr float kTopY = 3.3f;     // local y of the platform at the top
    static constexpr float kHomeY = 2.854f;  // and at home
    static constexpr float kRopeY = 0.5f;    // y scale of the rope at the top

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;

    void MoveCau(float timeMove);
    void ResetCau();

private:
    sb::Routine delay();
};
