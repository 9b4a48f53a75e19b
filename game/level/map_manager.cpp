/*
 * Makes the hand-built map of the chosen song under this object and switches its blocks on one at
 * a time. start() finds the song through the stored music choice, keeps its id in idSong and puts
 * the made map's transform in the matching block field; SpawnPlatform() reaches that map again
 * through mapOf() with the same id. The switches over ids 0 to 3 must agree with one another: an
 * id that one of them lacks ends up with no map or no blocks.
 */
#include "game/level/map_manager.h"

#include "engine/core/world.h"
#include "engine/base/log.h"
#include "game/core/player_prefs_controller.h"
#include "game/frontend/sound_manager.h"

void MapManager::reflect(sb::Fields& f) {
    f.field("MapSong0", MapSong0);
    f.field("DonLetMe", DonLetMe);
    f.field("Monody", Monody);
    f.field("Nonono", Nonono);
    f.field("blockSong0", blockSong0);
    f.field("blockDontLetMe", blockDontLetMe);
    f.field("blockMonody", blockMonody);
    f.field("blockNoNoNo", blockNoNoNo);
    f.field("idSong", idSong);
    f.field("idBlock", idBlock);
}

void MapManager::operations(sb::Operations& ops) { ops.add("SpawnPlatform", [this] { SpawnPlatform(); }); }

int MapManager::blockCount(std::int32_t id) {
    switch (id) {
        case 0: return 13;
        case 1: return 12;
        case 2: return 13;
        case 3: return 9;
        default: return 0;
    }
}

sb::Transform* MapManager::mapOf(std::int32_t id) const {
    switch (id) {
        case 0: return blockSong0.get();
        case 1: return blockDontLetMe.get();
        case 2: return blockMonody.get();
        case 3: return blockNoNoNo.get();
        default: return nullptr;
    }
}

// Each early return leaves the block fields as they were, so mapOf() can still give null
// afterwards, which SpawnPlatform() allows for.
void MapManager::start() {
    idBlock = 1;
    SoundManager* sound = SoundManager::Instance();
    Song* s = sound ? sound->song(PlayerPrefsController::MusicPlay()) : nullptr;
    if (!s) return;
    idSong = s->Id_Song;
    const sb::Ref<sb::GameObject>* map = nullptr;
    sb::Ref<sb::Transform>* block = nullptr;
    switch (idSong) {
        case 0: map = &MapSong0; block = &blockSong0; break;
        case 1: map = &DonLetMe; block = &blockDontLetMe; break;
        case 2: map = &Monody; block = &blockMonody; break;
        case 3: map = &Nonono; block = &blockNoNoNo; break;
        default: return;
    }
    if (!*map) {
        sb::log::warning("MapManager: song " + std::to_string(idSong) + " has no hand-built map");
        return;
    }
    *block = &sb::world().instantiate(*map->get(), &transform()).transform();
}

bool MapManager::hasMap(std::int32_t song) const {
    switch (song) {
        case 0: return static_cast<bool>(MapSong0);
        case 1: return static_cast<bool>(DonLetMe);
        case 2: return static_cast<bool>(Monody);
        case 3: return static_cast<bool>(Nonono);
        default: return false;
    }
}

// The limit is tested before the increment, so idBlock stops at the count: song 3 has 9 blocks,
// and calls take idBlock from 1 up to 9, then do nothing. A step without a map, or beyond the
// map's last child, still counts but switches nothing on.
void MapManager::SpawnPlatform() {
    const int count = blockCount(idSong);
    if (idBlock >= count) return;
    ++idBlock;
    sb::Transform* map = mapOf(idSong);
    if (map && idBlock < map->childCount()) map->child(idBlock).gameObject().setActive(true);
}
