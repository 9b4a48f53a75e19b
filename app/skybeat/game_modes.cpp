/*
 * Turns the parsed options into a request for one way of running the game, starts it and maps the
 * outcome to an exit code. Planning, headless and boot runs fill a record, pass it to their runner
 * and print the summary. Tap calibration reads a file and prints an estimate. The window mode does
 * its own setup, where the order counts: preferences, sound and settings come before the scenes,
 * and the callbacks are set last, just before the window loop takes over.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <variant>

#include <SDL2/SDL.h>

#include "app/skybeat/modes.h"
#include "engine/assets/assets.h"
#include "engine/audio/audio.h"
#include "engine/audio/sdl_audio_backend.h"
#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/input/input.h"
#include "engine/input/input_script.h"
#include "engine/render/display.h"
#include "engine/services/analytics.h"
#include "engine/base/data_folders.h"
#include "engine/base/settings.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/base/random.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/util.h"
#include "game/run/boot_run.h"
#include "game/frontend/latency_calibration.h"
#include "game/frontend/list_song_controller.h"
#include "game/frontend/sound_manager.h"
#include "game/frontend/window_drop.h"
#include "game/level/game_manager.h"
#include "game/ui/ui_game_play_controller.h"
#include "game/level/plan_command.h"
#include "game/player/control_player.h"
#include "game/run/headless_run.h"
#include "game/run/run_observer.h"
#include "game/run/run_setup.h"

// A leak checker would see the world left for the exit as lost: sanitized builds free it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeaveWorldToExit = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// This branch asks through __has_feature, in an #if of its own because a compiler without it could
// not parse the call.
constexpr bool kLeaveWorldToExit = false;
#else
constexpr bool kLeaveWorldToExit = true;
#endif
#else
constexpr bool kLeaveWorldToExit = true;
#endif

int runPlanMode(const Options& o) {
    PlanRequest r;
    r.song = o.song;
    if (!o.beats.empty()) r.beats = o.beats;
    r.minGap = o.minGap;
    r.level = o.level.value_or(0);
    r.seed = o.seed;
    r.piece = o.piece.value_or(0);
    r.json = o.json;
    r.exitAfter = kLeaveWorldToExit;
    // With neither a song nor beats the plan is for song 0, the same case for which
    // checkRunArguments reads the catalog.
    if (!r.song && !r.beats) r.song = 0;
    return runPlanCommand(r, std::cout, std::cerr);
}

int runHeadlessMode(const Options& o) {
    RunOptions r;
    r.song = o.song.value_or(0);
    r.seed = o.seed;
    // Any text other than "fail" means a winning autoplay.
    r.autoplay = o.autoplay == "fail" ? AutoplayMode::Fail : AutoplayMode::Win;
    r.inputFile = o.inputFile;
    r.recordFile = o.recordFile;
    // Accepting goes before declining if both are set; with neither, the offer is left to time
    // out.
    r.continueAnswer = o.acceptContinue    ? ContinueAnswer::Accept
                       : o.declineContinue ? ContinueAnswer::Decline
                                           : ContinueAnswer::Timeout;
    r.framesDir = o.framesDir;
    r.frameEvery = o.frameEvery;
    r.handSync = o.handSync;
    r.level = o.level;
    r.piece = o.piece.value_or(0);
    r.preferenceFile = true;
    r.exitAfter = kLeaveWorldToExit;
    if (!r.framesDir.empty()) std::filesystem::create_directories(r.framesDir);
    // Taken before the run, to tell a recording written by it from an older file of the same name.
    const auto before = std::filesystem::file_time_type::clock::now();
    const RunSummary s = runHeadless(r);
    // The run logs a failed save; a recording asked for and not written is a failed command.
    bool recorded = true;
    if (!r.recordFile.empty()) {
        std::error_code ec;
        const auto written = std::filesystem::last_write_time(r.recordFile, ec);
        // The two seconds leave room for file systems with coarse time stamps. For a run started
        // at second 100, a file stamped 98 counts as written and one stamped 97 does not.
        recorded = !ec && written >= before - std::chrono::seconds(2);
        if (!recorded) std::fprintf(stderr, "skybeat: --record %s: the recording could not be written\n", r.recordFile.c_str());
    }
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
    // The three conditions are joined before the choice, so a recording that was not written gives
    // 1 even after a good run.
    return s.cause == RunCause::Error || s.cause == RunCause::NoLevel || !recorded ? 1 : 0;
}

void setCatalogOverride(const std::string& file) { SoundManager::catalogFile = file; }

int runBootMode(const Options& o) {
    BootOptions b;
    b.seed = o.seed;
    // Set only when the option was given, so the boot run can tell "not asked for" from a choice;
    // the headless mode falls back to winning instead.
    if (o.autoplayGiven) b.autoplay = o.autoplay == "fail" ? AutoplayMode::Fail : AutoplayMode::Win;
    b.inputFile = o.inputFile;
    b.framesDir = o.framesDir;
    b.frameEvery = o.frameEvery;
    const BootSummary s = runBoot(b);
    std::cout << (o.json ? toJson(s) + "\n" : toText(s));
    return s.end == "error" ? 1 : 0;
}

int runCalibrateTaps(const Options& o) {
    try {
        const LatencyEstimate e = latencyFromTapFile(o.calibrateTaps);
        std::printf("latency_ms %.0f\n", e.latencyMs);
        // With --json the second line is dropped and the latency line stands alone.
        if (!o.json) std::printf("taps used %d, rejected %d\n", e.tapsUsed, e.tapsRejected);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skybeat: %s\n", e.what());
        // An unreadable tap file gives 2, unlike the failed runs above, which give 1.
        return 2;
    }
}

int runWindowMode(const Options& o) {
    registerRunComponents();
    sb::openDefaultPreferences();
    sb::installAnalytics(std::make_unique<sb::FileAnalytics>(std::filesystem::path{}, sb::secondsSinceNow()));
    if (o.seed) sb::random().seed(*o.seed);
    // `--song N` goes straight into a run, with the music player the boot scene would have made.
    const bool straightToRun = o.song.has_value();
    std::string why;
    // Needed just for a direct start, since that skips the boot scene; without a music player the
    // run is given up before a window opens.
    if (straightToRun && !makeSoundManager(why)) {
        std::fprintf(stderr, "skybeat: %s\n", why.c_str());
        return 1;
    }
    sb::Audio& audio = sb::Audio::of(sb::world());
    // The player's own settings file; absent is normal.
    const std::filesystem::path settingsFile = sb::writableDir() / "settings.json";
    std::error_code ec;
    const sb::Settings settings =
        std::filesystem::exists(settingsFile, ec) ? sb::Settings::fromFile(settingsFile) : sb::Settings{};
    audio.configure(sb::AudioSettings::fromSettings(settings));
    // The command line goes before the settings file, and "drag" is used when neither says. A
    // wrong value from either source ends in a warning and dragging.
    std::string steering = o.steering.empty() ? settings.getString("input.steering", "drag") : o.steering;
    if (steering != "drag" && steering != "joystick") {
        sb::log::warning("settings: \"input.steering\" must be \"drag\" or \"joystick\", not \"" + steering + "\"; dragging");
        steering = "drag";
    }
    // Comes after configure so that the command line's latency replaces the one from the settings.
    if (o.audioLatencyMs) audio.setLatencyMs(*o.audioLatencyMs);
    if (audio.latencySeconds() != 0)
        sb::log::info("audio latency offset " + std::to_string(audio.latencySeconds() * 1000.0) + " ms");
    // A missing device is no error: the audio keeps the backend it had and the game goes on.
    if (auto sdl = sb::SdlAudioBackend::open()) audio.useBackend(std::move(sdl));
    else sb::log::warning("No audio device: the game plays silently");
    // A script (`press PATH` lines click buttons by their object path) drives the window alongside
    // the real pointer, e.g. to reach a screen for a check under a virtual display.
    std::unique_ptr<sb::InputScript> script;
    if (!o.inputFile.empty()) {
        try {
            // Loaded before the scenes and the window, so a bad script ends the command early. It
            // is held here because it must last as long as the window loop that plays it.
            script = std::make_unique<sb::InputScript>(sb::InputScript::load(o.inputFile));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "skybeat: %s\n", e.what());
            return 2;
        }
    }
    // The scenes must be known before either branch below loads one by its number.
    registerGameScenes();
    if (straightToRun) {
        // The music player starts first and decides hand-sync mode as the song list would; the
        // command line decides it after that, as headless.
        sb::world().step(1.0 / 60.0);
        PlayerPrefsController::MusicPlay(*o.song);
        Util::checkEnableSync = o.handSync;
        sb::world().loadSceneNow(2);
    } else {
        sb::world().loadSceneNow(0);
    }
    if (script) {
        sb::input().play(*script);
        // Keeps the real pointer working while the script plays.
        sb::input().setLiveWithScript(true);
    }

    // How the landings met the music as heard, reported when each run's results show.
    RunObserver run;
    bool reported = false;
    sb::WindowOptions w;
    w.clockDrift = [&audio] { return audio.clockDrift(); };
    // A file dropped on the window is imported into the song list's "My music".
    w.onEvent = importDroppedFile;
    // Draw every frame even when it would look like the last (to measure what keeping it saves).
    if (const char* every = std::getenv("SKYBEAT_DRAW_EVERY_FRAME"); every && std::string(every) == "1") w.skipUnchanged = false;
    // Screenshots of the window for checks under a virtual display.
    if (const char* dir = std::getenv("SKYBEAT_WINDOW_SHOTS"); dir && *dir) {
        const char* every = std::getenv("SKYBEAT_WINDOW_SHOT_EVERY");
        // At least 1, because the callback divides by it and atoi gives 0 for text that is no
        // number. When unset it is 30, which saves frames 0, 30, 60 and so on.
        const int n = std::max(1, every ? std::atoi(every) : 30);
        std::filesystem::create_directories(dir);
        w.afterRender = [folder = std::string(dir), n](sb::Display& d, std::int64_t frame) {
            if (frame % n) return;
            char name[40];
            // Six digits with leading zeros keep the names in frame order up to 999999, and 40
            // characters hold even the longest 64-bit number.
            std::snprintf(name, sizeof name, "/window_%06lld.png", static_cast<long long>(frame));
            try {
                d.savePng(folder + name);
            } catch (const std::exception& e) {
                sb::log::warning(std::string("window screenshot: ") + e.what());
            }
        };
    }
    // Besides answering whether to quit, this follows the runs. It captures locals by reference,
    // which is sound because runWindow returns before they go away.
    w.quitWhen = [&] {
        // Comes first, so that the questions below are answered from the current state of the
        // scene.
        run.observe();
        if (run.newRun()) {  // the scene was loaded again
            reported = false;
            // Applied again for each new run, as a reloaded scene brings its own player.
            if (ControlPlayer* cp = ControlPlayer::Instance(); cp && steering == "joystick") cp->useJoystick();
        }
        // Goes on only once per run, when its results are first shown; without the flag the report
        // would repeat while they stay on screen.
        if (!run.run() || reported || !run.resultsShown()) return false;
        reported = true;
        const BeatSyncStats b = run.beatSync().stats();
        const UIGamePlayController* ui = UIGamePlayController::Instance();
        char line[256];
        std::snprintf(line, sizeof line,
                      "run over: %s, score %d; %d landings over %d kept beats, %d off the beat, median %.1f ms, "
                      "p99 %.1f ms, max %.1f ms from the music as heard",
                      std::string(toString(run.won() ? RunOutcome::Won : RunOutcome::Lost)).c_str(), ui ? ui->score : 0,
                      b.landings, b.beats, b.off_beat, b.median, b.p99, b.max);
        sb::log::info(line);
        // Prints each beat with its crossing's distance in milliseconds: a beat at 12.000 s
        // crossed at 12.030 s gives 30.0, and a negative number means early.
        if (std::getenv("SKYBEAT_SYNC_TRACE"))
            for (const auto& [beat, at] : run.beatSync().crossings())
                std::fprintf(stderr, "sync %.3f %.1f\n", beat, (at - beat) * 1000);
        // Reached after a report: true closes the window, false lets the player go on to another
        // run.
        return o.exitAfterRun;
    };
    return sb::runWindow(w);
}
