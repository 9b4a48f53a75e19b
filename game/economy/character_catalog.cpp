/*
 * Gives access to one shared character catalog and records unlocks in the preference store.
 * Unlocked characters form a run from index 0, described by a single count, so unlocking one index
 * also opens those below it.
 */
#include "game/economy/character_catalog.h"

#include <string>

#include "engine/assets/assets.h"
#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "game/core/player_prefs_controller.h"
#include "game/economy/data_character.h"

namespace economy {

std::shared_ptr<DataCharacter> characterCatalog() {
    static std::shared_ptr<DataCharacter> catalog;
    // Read once per data folder: a catalog that could not be read from one folder (logged once) is
    // not what another would give.
    static std::string readFrom;
    const std::string folder = sb::assetsDir().string();
    if (!catalog || folder != readFrom) {
        catalog.reset();
        // Set before loading, so a folder that failed is not tried again on each call: the empty
        // catalog stored below counts as its result.
        readFrom = folder;
        registerDataCharacterLoader();
        try {
            catalog = sb::Assets::load<DataCharacter>("characters/catalog.json");
        } catch (const std::exception& e) {
            sb::log::error(std::string("character catalog: ") + e.what());
        }
        if (!catalog) catalog = std::make_shared<DataCharacter>();
    }
    return catalog;
}

int characterCount() { return static_cast<int>(characterCatalog()->characters.size()); }

bool unlockCharacter(int index) {
    if (index < 0 || index >= characterCount()) {
        sb::log::error("unlock character: no character " + std::to_string(index) + " in the catalog");
        return false;
    }
    auto& store = sb::preferences();
    return store.transaction([&] {
        // Index 3 raises the count to 4, since characterUnlocked tests index < count. The mark is
        // written only if that succeeds, and both share one transaction.
        if (!store.raiseInt("skin", index + 1)) return false;
        return store.setInt("checkSkinShopNotify" + std::to_string(index), 0);
    });
}

bool characterUnlocked(int index) { return index >= 0 && index < PlayerPrefsController::Skin(); }

}  // namespace economy
