#include "engine/core/registry.h"
#include "game/ui/item_song.h"
#include "game/ui/ui_game_play_controller.h"

void registerUiComponentsGame() {
    sb::ComponentRegistry::add<UIGamePlayController>();
    sb::ComponentRegistry::add<ItemSong>();
    sb::ComponentRegistry::add<AutoRound>();
}
