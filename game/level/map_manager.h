#pragma once
// The hand-built maps of the hand-sync songs (Id_Song 0 to 3). Active only in hand-sync mode: when
// started it makes the chosen song's map; each trampoline take-off switches on its next block.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "game/core/component_singleton.h"

class MapManager : public ComponentSingleton<MapManager> {
public:
    static constexpr const char* kTypeName = "MapManager";

    sb::Ref<sb::GameObject> MapSong0, DonLetMe, Monody, Nonono;  // map templates of songs 0 to 3
    sb::Ref<sb::Transform> blockSong0, blockDontLetMe, blockMonody, blockNoNoNo;  // the made maps
    std::int32_t idSong = 0;
    std::int32_t idBlock = 1;  // the last block switched on

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void SpawnPlatform();
    // The hand-built map of the song with this `Id_Song`, when the scene has one.
    bool hasMap(std::int32_t song) const;

    // Blocks of the map of a song id (0 for a song without a map).
    static int blockCount(std::int32_t idSong);
    sb::Transform* mapOf(std::int32_t idSong) const;
};
