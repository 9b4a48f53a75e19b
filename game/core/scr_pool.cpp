/*
 * Reuses inactive copies of a template before making new ones. A lookup goes through entryFor,
 * which finds or creates the template's entry, then searches that entry from its scan mark and
 * instantiates a copy when nothing is free. The entries are static state shared by all callers.
 */
#include "game/core/scr_pool.h"

#include "engine/core/world.h"
#include "engine/base/log.h"

PoolEntry& SCR_Pool::entryFor(const sb::GameObject* prefab) {
    for (auto& e : entries)
        if (e.prefab == prefab) return e;
    // Growing the vector can move the entries, so a PoolEntry reference or a list from
    // GetObjectList holds only until another template gets its entry.
    entries.push_back(PoolEntry{prefab, {}});
    return entries.back();
}

sb::GameObject* SCR_Pool::GetFreeObject(const sb::GameObject* prefab) {
    PoolEntry& e = entryFor(prefab);
    return GetFreeObjectFromEntry(e, prefab);
}

sb::GameObject* SCR_Pool::GetFreeObjectFromEntry(PoolEntry& entry, const sb::GameObject* prefab) {
    const std::uint64_t epoch = sb::GameObject::deactivationCount();
    // With five instances and a mark of 3, an unchanged count checks only 3 and 4; a changed one
    // starts at 0.
    if (entry.scanEpoch != epoch) entry.scanFrom = 0;
    for (std::size_t i = entry.scanFrom; i < entry.listObject.size(); ++i) {
        sb::GameObject* go = entry.listObject[i].get();
        if (go && !go->destroyed() && !go->activeSelf()) {
            // Stamped with the count from before activating: whatever the activation deactivates
            // makes the next search start over.
            entry.scanFrom = i + 1;
            entry.scanEpoch = epoch;
            go->setActive(true);
            return go;
        }
    }
    if (!prefab) {
        sb::log::error("SCR_Pool: cannot copy a null template");
        return nullptr;
    }
    sb::GameObject& copy = sb::world().instantiate(*prefab);
    copy.setActive(true);
    entry.listObject.emplace_back(&copy);
    // The new copy is active, so nothing before the end is free.
    entry.scanFrom = entry.listObject.size();
    entry.scanEpoch = epoch;
    return &copy;
}

std::vector<sb::Ref<sb::GameObject>>& SCR_Pool::GetObjectList(const sb::GameObject* prefab) {
    return entryFor(prefab).listObject;
}

void SCR_Pool::DeactivateAllObject() {
    for (auto& e : entries)
        for (auto& r : e.listObject)
            if (sb::GameObject* go = r.get()) {
                go->transform().setParent(nullptr);
                go->setActive(false);
            }
}

void SCR_Pool::Flush() { entries.clear(); }
