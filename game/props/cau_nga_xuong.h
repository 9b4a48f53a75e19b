#pragma once
// A bridge that tips over into the gap once the runner is on it. In physics-switch mode the same
// component is a sensor that hands whatever falls through it to the physics (or takes it back).
#include "engine/core/component.h"
#include "engine/core/game_object.h"

class CauNgaXuong : public sb::ComponentOf<CauNgaXuong> {
public:
    static constexpr const char* kTypeName = "CauNgaXuong";

    sb::Ref<sb::GameObject> Cau;  // the bridge, with the animator
    sb::Ref<sb::GameObject> fxSmoke;
    bool checkTriger = false;     // physics-switch mode
    bool checkTrigerEnd = false;  // in that mode: release to gravity (true) or hold (false)

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void onTriggerEnter(sb::Collider& other) override;

    void ResetCau();
    void CauNga_2();
};
