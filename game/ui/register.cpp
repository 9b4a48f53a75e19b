/*
 * Adds the game's interface components to the component registry. AutoRound and AudioCalibration
 * need lines of their own although they are implemented alongside ItemSong and Setting.
 */
#include "engine/core/registry.h"
#include "game/ui/item_song.h"
#include "game/ui/setting.h"
#include "game/ui/ui_behaviours.h"
#include "game/ui/ui_game_play_controller.h"

void registerUiComponentsGame() {
    sb::ComponentRegistry::add<UIGamePlayController>();
    sb::ComponentRegistry::add<ItemSong>();
    sb::ComponentRegistry::add<AutoRound>();
    sb::ComponentRegistry::add<Setting>();
    sb::ComponentRegistry::add<AudioCalibration>();
    sb::ComponentRegistry::add<BtnClickPlaySound>();
    sb::ComponentRegistry::add<AutoHide>();
    sb::ComponentRegistry::add<BgrScaler>();
    sb::ComponentRegistry::add<OnPointerClickCloseDialog>();
}
