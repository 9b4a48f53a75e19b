#pragma once
// The game's character catalog and the unlocks kept in the progress store, for the shop, the unlock
// after a win and rewards (the daily bonus).
#include <memory>

struct DataCharacter;

namespace economy {

// The built-in catalog (loaded once; an unreadable catalog logs an error and is empty).
std::shared_ptr<DataCharacter> characterCatalog();
// Number of characters in the built-in catalog.
int characterCount();
// Makes character `index` wearable: the unlocked count rises to at least index + 1 and the character
// gets its new-character mark. False (nothing stored) for an index outside the catalog or a store failure.
bool unlockCharacter(int index);
// True when character `index` is unlocked.
bool characterUnlocked(int index);

}  // namespace economy
