/*
 * Makes the character, shop, upgrade and daily bonus component types known to the component
 * registry in one call, and runs the character data loader's own registration among them. A
 * component type added to this group needs its own line here to be registered by this call.
 */
#include "engine/core/registry.h"
#include "game/economy/daily_bonus.h"
#include "game/economy/data_character.h"
#include "game/economy/item_upgrade.h"
#include "game/economy/menu_skin.h"
#include "game/player/skin.h"

void registerEconomyComponents() {
    sb::ComponentRegistry::add<WearCharacter>();
    sb::ComponentRegistry::add<ItemConfig>();
    sb::ComponentRegistry::add<ItemUpgrade>();
    sb::ComponentRegistry::add<CharacterConfig>();
    sb::ComponentRegistry::add<NotificationShop>();
    sb::ComponentRegistry::add<MenuSkin>();
    sb::ComponentRegistry::add<RotationCharacter>();
    sb::ComponentRegistry::add<RotationCharacterUnlock>();
    sb::ComponentRegistry::add<ChangePlayerUI>();
    sb::ComponentRegistry::add<UnlockSkin>();
    registerDataCharacterLoader();
    sb::ComponentRegistry::add<DailyBonusConfig>();
    sb::ComponentRegistry::add<DailyBonus>();
    sb::ComponentRegistry::add<ItemBonus>();
}
