#include "engine/core/registry.h"
#include "game/economy/daily_bonus.h"
#include "game/economy/data_character.h"
#include "game/player/skin.h"

void registerEconomyComponents() {
    sb::ComponentRegistry::add<WearCharacter>();
    registerDataCharacterLoader();
    sb::ComponentRegistry::add<DailyBonusConfig>();
    sb::ComponentRegistry::add<DailyBonus>();
    sb::ComponentRegistry::add<ItemBonus>();
}
