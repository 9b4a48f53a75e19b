/*
 * Adds the level's component types to the engine's component registry in one call.
 * registerLevelComponents() has to run before anything looks up one of these types in the
 * registry, and a new level component that should be found there needs its own add line.
 */
#include "engine/core/registry.h"
#include "game/level/game_manager.h"
#include "game/level/get_info_animation.h"
#include "game/level/level_config.h"
#include "game/level/map_manager.h"
#include "game/level/remote_sync_animation.h"
#include "game/level/set_id_anim.h"
#include "game/level/set_target.h"
#include "game/level/sync_beat_platform.h"
#include "game/level/test_config_remote.h"

void registerLevelComponents() {
    sb::ComponentRegistry::add<GameManager>();
    sb::ComponentRegistry::add<MapManager>();
    sb::ComponentRegistry::add<LevelConfig>();
    sb::ComponentRegistry::add<PaserJsonToStringFormat>();
    sb::ComponentRegistry::add<TestConfigRemote>();
    sb::ComponentRegistry::add<GetInfoAnimation>();
    sb::ComponentRegistry::add<RemoteSyncAnimation>();
    sb::ComponentRegistry::add<SetTarget>();
    sb::ComponentRegistry::add<SyncBeatPlatform>();
    sb::ComponentRegistry::add<SetIdAnim>();
}
