/*
 * Gives the menu's buttons their actions. operations() publishes the three methods by name,
 * start() fills in the platform's upgrade component and may open the shop at once, and each method
 * acts only when its reference is set.
 */
#include "game/frontend/open_menu.h"

#include "engine/base/log.h"
#include "game/core/util.h"
#include "game/props/upgrate_item.h"

void OpenMenu::reflect(sb::Fields& f) {
    f.field("menu", menu);
    f.field("dailyBonus", dailyBonus);
    f.field("platformNhaydu", platformNhaydu);
    f.field("upgrateItemNhayDu", upgrateItemNhayDu);
}

void OpenMenu::operations(sb::Operations& ops) {
    ops.add("openMenu", [this] { openMenu(); });
    ops.add("openDailyBonus", [this] { openDailyBonus(); });
    ops.add("upgradeItemDu", [this] { upgradeItemDu(); });
}

void OpenMenu::start() {
    instance = this;
    if (sb::GameObject* p = platformNhaydu.get(); p && !upgrateItemNhayDu)
        upgrateItemNhayDu = p->getComponent<UpgrateItemNhayDu>();
    // The results screen's shop button comes back to the menu with the shop open.
    if (Util::showShopCharacter && menu) {
        // Cleared before opening, so the request is served once. When this scene has no shop the
        // flag stays set.
        Util::showShopCharacter = false;
        openMenu();
    }
}

void OpenMenu::openMenu() {
    if (sb::GameObject* m = menu.get()) m->setActive(true);
    else sb::log::warning("OpenMenu: this menu has no character shop");
}

void OpenMenu::openDailyBonus() {
    if (sb::GameObject* d = dailyBonus.get()) d->setActive(true);
    else sb::log::warning("OpenMenu: this menu has no daily bonus");
}

// Unlike the two openers, this one stays silent when there is no target.
void OpenMenu::upgradeItemDu() {
    if (UpgrateItemNhayDu* u = upgrateItemNhayDu.get()) u->upgrateItemNhaydu();
}
