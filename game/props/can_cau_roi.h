#pragma once
// A crane beside the route whose crate drops as the runner passes: the camera turns to watch, the crate
// lands with a shake and a puff of smoke, and the camera turns back.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/routine/routine.h"

class CanCauRoi : public sb::ComponentOf<CanCauRoi> {
public:
    static constexpr const char* kTypeName = "CanCauRoi";

    sb::Ref<sb::GameObject> thungHang;  // the crate
    sb::Ref<sb::GameObject> smoke;

    static constexpr float kCrateLandY = -0.599f;  // local y of the crate on the ground

    void reflect(sb::Fields& f) override;
    void onTriggerEnter(sb::Collider& other) override;

private:
    sb::Routine delay();
};
