#include "game/run/run_setup.h"

#include "engine/assets/assets.h"
#include "engine/host/engine_setup.h"
#include "engine/audio/audio_source.h"
#include "engine/host/host.h"
#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/services/web_page.h"
#include "engine/core/world.h"
#include "game/frontend/sound_manager.h"
#include "game/ui/ui_game_play_controller.h"
#include "game/register_components.h"

void registerRunComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    sb::registerEngineComponents();
    registerGameComponents();
}

void registerGameScenes() {
    sb::World& w = sb::world();
    sb::Assets::registerScene(w, 0, "boot", "scenes/boot.json");
    sb::Assets::registerScene(w, 1, "menu", "scenes/menu.json");
    sb::Assets::registerScene(w, 2, "gameplay", "scenes/gameplay.json");
    sb::Assets::registerScene(w, 3, "thankyou", "scenes/thankyou.json");
}

bool makeSoundManager(std::string& why) {
    // The boot scene's own music player, so a run started directly has the same one.
    try {
        sb::GameObject& go = sb::world().instantiate(sb::Assets::prefab("prefabs/sound_manager.json"));
        go.name = "SoundManager";
        auto* sm = go.getComponent<SoundManager>();
        if (!sm || !sm->dataSong) {
            why = "song catalog: the music player has none";
            return false;
        }
    } catch (const std::exception& e) {
        why = std::string("music player: ") + e.what();
        return false;
    }
    return true;
}

bool runResultsShown() {
    UIGamePlayController* u = UIGamePlayController::Instance();
    if (!u) return false;
    auto shown = [](const sb::Ref<sb::GameObject>& go) { return go && go->activeInHierarchy(); };
    return shown(u->panelReplay_AD) || shown(u->panelTutorialFree);
}

HeadlessProcess::HeadlessProcess(bool quiet, bool preferenceFile) {
    if (quiet) {
        sb::log::setMinLevel(sb::log::Level::Warning);
        quiet_ = true;
    }
    if (preferenceFile) {
        // A headless run writes the store on every star; it keeps every write across a killed
        // process but does not wait for the disk on each one (the game on a phone does), nor on
        // each small copy of the log into the store (two disk waits each): it copies once a
        // run's worth of writes (a few hundred pages) has gathered, or at the end.
        sb::SqlitePreferenceOptions prefsOptions;
        prefsOptions.syncFull = false;
        prefsOptions.walCheckpointPages = 1000;
        previousPrefs_ = sb::installPreferences(
            std::make_unique<sb::SqlitePreferenceStore>(sb::writableDir() / "prefs.db", prefsOptions));
        swappedPrefs_ = true;
    }
}

HeadlessProcess::~HeadlessProcess() {
    // Put back even when nothing was installed before: the run's own service reads the run's clock.
    sb::installAnalytics(std::move(previousAnalytics));
    if (previousDevice) sb::installDeviceInfo(std::move(previousDevice));
    if (swappedPrefs_) sb::installPreferences(std::move(previousPrefs_));
    if (swappedPages) sb::installWebPages(nullptr);
    if (quiet_) sb::log::setMinLevel(sb::log::Level::Info);
    if (clearQuitRequest) sb::clearQuitRequest();
}
