#pragma once
// The menu opener: shows the character shop and the daily bonus dialog, and asks the parachute
// platform to take its upgrade level. A slot left empty (no shop or bonus in this scene) logs instead.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "game/core/component_singleton.h"

class UpgrateItemNhayDu;

class OpenMenu : public ComponentSingleton<OpenMenu> {
public:
    static constexpr const char* kTypeName = "OpenMenu";

    sb::Ref<sb::GameObject> menu;        // the character shop
    sb::Ref<sb::GameObject> dailyBonus;  // the daily bonus dialog
    sb::Ref<sb::GameObject> platformNhaydu;
    sb::Ref<UpgrateItemNhayDu> upgrateItemNhayDu;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;

    void openMenu();
    void openDailyBonus();
    void upgradeItemDu();

protected:
    bool claim() override {
        instance = this;
        return true;
    }
};
