#include <cstdio>
#include <filesystem>
#include <iostream>
#include <variant>

#include "app/skybeat/modes.h"
#include "engine/assets/assets.h"
#include "engine/audio/audio.h"
#include "engine/audio/sdl_audio_backend.h"
#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/services/analytics.h"
#include "engine/services/log.h"
#include "engine/services/preferences.h"
#include "engine/services/random.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/util.h"
#include "game/level/plan_command.h"
#include "game/player/headless_run.h"
#include "game/player/run_setup.h"

int runPlanMode(const Options& o) {
    PlanRequest r;
    r.song = o.song;
    if (!o.beats.empty()) r.beats = o.beats;
    r.minGap = o.minGap;
    r.level = o.level.value_or(0);
    r.seed = o.seed;
    r.json = o.json;
    if (!r.song && !r.beats) r.song = 0;
    return runPlanCommand(r, std::cout, std::cerr);
}

int runHeadlessMode(const Options& o) {
    RunOptions r;
    r.song = o.song.value_or(0);
    r.seed = o.seed;
    r.autoplay = o.autoplay == "fail" ? AutoplayMode::Fail : AutoplayMode::Win;
    r.inputFile = o.inputFile;
    r.recordFile = o.recordFile;
    r.continueAnswer = o.acceptContinue    ? ContinueAnswer::Accept
                       : o.declineContinue ? ContinueAnswer::Decline
                                           : ContinueAnswer::Timeout;
    r.framesDir = o.framesDir;
    r.frameEvery = o.frameEvery;
    r.handSync = o.handSync;
    r.preferenceFile = true;
    if (!r.framesDir.empty()) std::filesystem::create_directories(r.framesDir);
    const RunSummary s = runHeadless(r);
    if (o.json) {
        std::cout << toJson(s) << "\n";
    } else {
        std::cout << toText(s);
        if (o.printEvents)
            for (const auto& e : s.events) {
                std::cout << "event " << e.name;
                for (const auto& p : e.params) {
                    std::cout << " " << p.name << "=";
                    std::visit([](const auto& v) { std::cout << v; }, p.value);
                }
                std::cout << "\n";
            }
        if (!r.framesDir.empty()) std::cout << "frames written to " << r.framesDir << "\n";
    }
    return s.cause == "error" || s.cause == "no level" ? 1 : 0;
}

int runWindowMode(const Options& o) {
    registerRunComponents();
    sb::openDefaultPreferences();
    sb::installAnalytics(std::make_unique<sb::FileAnalytics>(std::filesystem::path{}, sb::secondsSinceNow()));
    if (o.seed) sb::random().seed(*o.seed);
    std::string why;
    if (!makeSoundManager(why)) {
        std::fprintf(stderr, "skybeat: %s\n", why.c_str());
        return 1;
    }
    if (auto sdl = sb::SdlAudioBackend::open()) sb::Audio::of(sb::world()).useBackend(std::move(sdl));
    else sb::log::warning("No audio device: the game plays silently");
    PlayerPrefsController::MusicPlay(o.song.value_or(PlayerPrefsController::MusicPlay()));
    Util::checkEnableSync = o.handSync;
    sb::Assets::registerScene(sb::world(), 2, "gameplay", "scenes/gameplay.json");
    sb::world().loadSceneNow(2);
    sb::WindowOptions w;
    return sb::runWindow(w);
}
