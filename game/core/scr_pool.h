#pragma once
// The object pool: scene objects keyed by the template they were copied from. Instances stay in their
// entry for the entry's whole life and the pool never destroys anything. The pool outlives scene loads
// but its objects do not, so the gameplay scene flushes it before building a level.
// An instance destroyed with its scene is skipped (it can be neither reused nor reactivated).
#include <vector>

#include "engine/core/game_object.h"

struct PoolEntry {
    const sb::GameObject* prefab = nullptr;  // found by identity
    std::vector<sb::Ref<sb::GameObject>> listObject;
    // Every instance before `scanFrom` was active (or gone) when GameObject::deactivationCount() read
    // `scanEpoch`; only a deactivation can free one, so the search starts there while the count holds.
    std::size_t scanFrom = 0;
    std::uint64_t scanEpoch = ~std::uint64_t{0};
};

class SCR_Pool {
public:
    static inline std::vector<PoolEntry> entries;

    // The first inactive instance of the template, made active; or a new active copy.
    // It keeps whatever parent, position and state it had when it was last deactivated.
    static sb::GameObject* GetFreeObject(const sb::GameObject* prefab);
    static sb::GameObject* GetFreeObjectFromEntry(PoolEntry& entry, const sb::GameObject* prefab);
    static std::vector<sb::Ref<sb::GameObject>>& GetObjectList(const sb::GameObject* prefab);
    // Every instance of every entry: detached from its parent and made inactive.
    static void DeactivateAllObject();
    // Forgets every entry without touching the objects.
    static void Flush();

private:
    static PoolEntry& entryFor(const sb::GameObject* prefab);
};
