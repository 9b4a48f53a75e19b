#pragma once
// The power-up meters of the in-game display: one meter per timed power-up (0 magnet, 1 parachute,
// 2 skateboard, 3 double score), each counting down its seconds and switching itself off at zero.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "game/core/component_singleton.h"

#include "engine/ui/image.h"

class ItemMeter : public sb::ComponentOf<ItemMeter> {
public:
    static constexpr const char* kTypeName = "ItemMeter";
    float time = 0;     // seconds left
    float timeMax = 0;  // seconds at the start
    sb::Ref<sb::Image> slider;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void onEnable() override;
    void update() override;
    void fillMount();
};

class MeterController : public ComponentSingleton<MeterController> {
public:
    static constexpr const char* kTypeName = "MeterController";
    std::vector<sb::Ref<ItemMeter>> itemMeter;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;

    void setItem(int idItem, float time);
    void offItem();
    void reSize();
};
