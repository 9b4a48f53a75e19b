/*
 * Supplies what the gameplay scene expects to be in place already: registered component types and
 * a music player with its song catalog. It also tells whether a run's results are on screen.
 */
#include "game/player/run_setup.h"

#include "game/frontend/song_import.h"

#include "engine/assets/assets.h"
#include "engine/assets/engine_setup.h"
#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "game/frontend/sound_manager.h"
#include "game/ui/ui_game_play_controller.h"
#include "game/register_components.h"

void registerRunComponents() {
    static bool done = false;
    if (done) return;
    // Set for the life of the process, so later runs return early.
    done = true;
    sb::registerEngineComponents();
    registerGameComponents();
}

bool makeSoundManager(std::string& why) {
    std::shared_ptr<DataSong> catalog;
    try {
        // Loaded before anything is created, so a failure leaves no half-built object in the
        // world.
        catalog = loadCatalogWithImports();
    } catch (const std::exception& e) {
        why = std::string("song catalog: ") + e.what();
        return false;
    }
    sb::GameObject& go = sb::world().create("SoundManager");
    auto& music = go.addComponent<sb::AudioSource>();
    // Neither source may sound by itself; playback waits for an explicit start.
    music.setPlayOnAwake(false);
    auto& click = go.addComponent<sb::AudioSource>();
    click.setPlayOnAwake(false);
    auto& sm = go.addComponent<SoundManager>();
    sm.dataSong.ptr = catalog;
    sm.dataSong.path = "songs/catalog.json";
    sm.music = &music;
    sm.buttonClick = &click;
    return true;
}

bool runResultsShown() {
    UIGamePlayController* u = UIGamePlayController::Instance();
    if (!u) return false;
    auto shown = [](const sb::Ref<sb::GameObject>& go) { return go && go->activeInHierarchy(); };
    return shown(u->panelReplay_AD) || shown(u->panelTutorialFree);
}
