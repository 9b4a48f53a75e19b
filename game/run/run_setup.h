#pragma once
// What a run of the gameplay scene needs besides the scene itself: every component type registered
// (engine and game), and the music player that in the full game comes with the boot scene.
#include <memory>
#include <string>

#include "engine/services/analytics.h"
#include "engine/services/device_info.h"
#include "engine/services/preferences.h"

// Registers the engine's and the game's component types (safe to call more than once).
void registerRunComponents();
// Registers the game's four scenes: 0 boot, 1 menu, 2 gameplay, 3 thank-you.
void registerGameScenes();
// Makes the music player of the boot scene (prefabs/sound_manager.json) in the current world, kept
// across scene loads, for runs that start without the boot scene. False with `why` set when it or its
// song catalog cannot be read.
bool makeSoundManager(std::string& why);
// True while the in-game interface shows a run's results (the replay panel or the free-song tutorial).
bool runResultsShown();

// What a headless run (straight into gameplay, or from the boot scene) changes in the process: the
// log level, a preference file in the user folder and the services it installs. Each is put back when
// the run ends, so runs in one process do not see each other.
struct HeadlessProcess {
    HeadlessProcess(bool quiet, bool preferenceFile);
    ~HeadlessProcess();
    HeadlessProcess(const HeadlessProcess&) = delete;
    HeadlessProcess& operator=(const HeadlessProcess&) = delete;

    std::unique_ptr<sb::AnalyticsService> previousAnalytics;
    std::unique_ptr<sb::DeviceInfo> previousDevice;
    bool swappedPages = false;     // a recording web-page opener was installed
    bool clearQuitRequest = false;  // a quit asked by the scenes ends with the run

private:
    std::unique_ptr<sb::PreferenceStore> previousPrefs_;
    bool swappedPrefs_ = false;
    bool quiet_ = false;
};
