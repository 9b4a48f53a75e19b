#pragma once
// Switches the fog off on weak devices: both the system and the graphics memory at most 3072 MB.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/render/height_fog.h"

class CheckDevice : public sb::ComponentOf<CheckDevice> {
public:
    static constexpr const char* kTypeName = "CheckDevice";
    static constexpr std::int32_t deviceSystemMemNeeded = 3072;
    static constexpr std::int32_t graphicsMemNeeded = 3072;

    std::int32_t devicesystemMem = 0;  // MB
    std::int32_t graphicsMem = 0;      // MB
    sb::Ref<sb::HeightFog> fogEffect;

    void reflect(sb::Fields& f) override;
    void awake() override;
    void start() override;

    bool isDeviceLower() const { return devicesystemMem <= deviceSystemMemNeeded && graphicsMem <= graphicsMemNeeded; }
};
