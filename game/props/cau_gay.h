#pragma once
// A bridge over a gap that cracks under the runner (a shake at once) and falls apart a second later,
// behind it.
#include "engine/core/component.h"

class CauGay : public sb::ComponentOf<CauGay> {
public:
    static constexpr const char* kTypeName = "CauGay";

    void operations(sb::Operations& ops) override;
    void onTriggerEnter(sb::Collider& other) override;
    void delay();
};
