// skybeat: the game. Argument parsing and wiring only.
#include <CLI/CLI.hpp>
// On Android this renames main to the SDL_main that SDLActivity calls.
#include <SDL_main.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "app/skybeat/arguments.h"
#include "app/skybeat/modes.h"
#include "engine/base/data_folders.h"
#include "engine/base/log.h"

// Works in stages: CLI11 fills the options, values it cannot judge are checked by hand, the folder
// and catalog overrides are set, and one mode runs. Rejected arguments return 2, a mode that
// throws returns 1, help and version return through app.exit, and otherwise the mode's own code is
// passed on.
int main(int argc, char** argv) {
    CLI::App app{"Skybeat: a music runner on the rooftops of a city"};
    app.set_version_flag("--version", "skybeat 0.1");

    Options o;
    app.add_flag("--headless", o.headless, "No window and no audio device: fixed 60 Hz steps on a virtual audio clock");
    app.add_option("--data-dir", o.dataDir, "Read-only game data folder (default: the game's assets)");
    app.add_option("--user-dir", o.userDir, "Writable per-user folder (default: the system's per-user folder)");
    // Read as text and checked here: CLI11's numeric checks accept "1e23" and wrap "-1".
    std::string songText, seedText;
    auto* songOpt = app.add_option("--song", songText, "Catalog index of the song to play");
    auto* seedOpt = app.add_option("--seed", seedText, "Seed of the process-wide random generator, 0 to 2^64-1");
    app.add_flag("--json", o.json, "Print the summary as JSON");
    app.add_option("--frames", o.framesDir, "Write PNG frames of a headless run into this folder");
    // The lower bound keeps out an interval of zero steps. With the default of 6, a 60 Hz run
    // gives 10 frames per second.
    app.add_option("--frame-every", o.frameEvery, "Write one frame every this many steps")->check(CLI::Range(1, 1000000));
    // The word after the option may be left out, so a bare --autoplay is valid. Which words are
    // allowed is checked after parsing.
    auto* autoplay = app.add_option("--autoplay", o.autoplay, "Automatic player: win (default) or fail")
                         ->expected(0, 1)
                         ->default_str("win");
    app.add_option("--input", o.inputFile, "Replay a recorded pointer script");
    app.add_option("--record", o.recordFile, "Record the pointer frames played into this file");
    // Kept in a variable so the decline flag can name it: giving both flags is a parse error.
    auto* accept = app.add_flag("--accept-continue", o.acceptContinue, "Answer the continue offer with a rewarded video");
    app.add_flag("--decline-continue", o.declineContinue, "Decline the continue offer")->excludes(accept);
    app.add_flag("--events", o.printEvents, "Print the analytics events of the run");
    app.add_flag("--demo", o.demo, "Show the engine demo scene instead of the game");
    app.add_flag("--plan", o.plan, "Print the level plan of a song (--song or --beats) and exit");
    app.add_option("--beats", o.beats, "A beat string to plan instead of a catalog song ('#'-separated seconds)");
    app.add_option("--min-gap", o.minGap, "Minimum gap between kept beats, in seconds");
    app.add_option("--level", o.level, "Obstacle level 0 to 9 for the plan or the headless run (stored: a win raises it)")
        ->check(CLI::Range(0, 9));
    app.add_option("--piece", o.piece, "Headless run or plan: every obstacle slot uses this level piece id")
        ->check(CLI::Range(1, 1000));
    app.add_flag("--hand-sync", o.handSync, "Play in hand-sync mode");
    app.add_flag("--exit-after-run", o.exitAfterRun, "Window: close once the first run's results show");
    app.add_option("--steering", o.steering,
                   "Window: drag (hold and drag, the default) or joystick (on-screen stick); "
                   "default: \"input.steering\" of settings.json in the user folder")
        ->check(CLI::IsMember({"drag", "joystick"}));
    app.add_option("--audio-latency", o.audioLatencyMs,
                   "Window: milliseconds between the mixer's position and the sound reaching the ears "
                   "(default: \"audio.latency_ms\" of settings.json in the user folder, else 0)");
    app.add_option("--import", o.importFile,
                   "Add an audio file (MP3, Ogg, FLAC, WAV) to My music: its level is built from its beats");
    app.add_flag("--play", o.play, "With --import: open the window on the imported song");

    app.add_flag("--boot", o.boot,
                 "Headless: start at the boot scene and follow the menus with --input (and --autoplay for runs)");
    app.add_option("--calibrate-taps", o.calibrateTaps,
                   "Headless: print the audio latency of a tap file {\"bpm\": B, \"taps\": [seconds, ...]}");

    app.add_option("--catalog", o.catalog, "Use this song catalog file instead of the game's")->check(CLI::ExistingFile);

    // The help and version exceptions derive from ParseError, so their handlers must stay above
    // its own. Below it they would never be reached, and --help would end as an error with code 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "skybeat: %s (see --help)\n", e.what());
        return 2;
    }
    // count() tells an option that was left out from one given with unusable text. Left out,
    // o.song stays empty and no error is raised.
    if (songOpt->count() > 0) {
        o.song = parseSongNumber(songText);
        // Tests whether there is a value, not what it is, so song 0 passes.
        if (!o.song) {
            std::fprintf(stderr, "skybeat: --song takes a song number (0, 1, 2, ...), not '%s'\n", songText.c_str());
            return 2;
        }
    }
    if (seedOpt->count() > 0) {
        o.seed = parseSeed(seedText);
        if (!o.seed) {
            std::fprintf(stderr, "skybeat: --seed takes a whole number from 0 to 18446744073709551615, not '%s'\n",
                         seedText.c_str());
            return 2;
        }
    }
    // Must be noted on its own, because the next line makes a missing --autoplay look the same as
    // --autoplay win.
    o.autoplayGiven = autoplay->count() > 0;
    if (o.autoplay.empty()) o.autoplay = "win";
    if (o.autoplay != "win" && o.autoplay != "fail") {
        std::fprintf(stderr, "skybeat: --autoplay takes win or fail, not '%s'\n", o.autoplay.c_str());
        return 2;
    }
    // The option beats the environment variable, and a variable set to empty text counts as unset.
    if (!o.dataDir.empty()) {
        o.dataDir = assetsFolderFrom(o.dataDir, "--data-dir");
    } else if (const char* env = std::getenv("SKYBEAT_DATA_DIR"); env && *env) {
        const std::string dir = assetsFolderFrom(env, "SKYBEAT_DATA_DIR");
        // When assetsFolderFrom hands the variable's folder back unchanged, o.dataDir stays empty
        // and no data override is passed on.
        if (dir != env) o.dataDir = dir;
    }
    sb::setDataFolderOverrides(o.dataDir, o.userDir);
    // An empty string means the combination of options is acceptable; otherwise the text is the
    // message to print.
    if (const std::string bad = checkRunArguments(o); !bad.empty()) {
        std::fprintf(stderr, "skybeat: %s\n", bad.c_str());
        return 2;
    }
    setCatalogOverride(o.catalog);

    try {
        // The order settles what wins when several modes are asked for. Import comes first because
        // it reads --headless and --play itself and starts the following mode; --plan and --demo
        // in turn win over --headless.
        if (!o.importFile.empty()) return runImportMode(o);
        if (o.plan) return runPlanMode(o);
        if (o.demo) return runDemoMode(o);
        // The tap file and the boot scene count only together with --headless. Without it both are
        // passed over here and the window opens.
        if (o.headless && !o.calibrateTaps.empty()) return runCalibrateTaps(o);
        if (o.headless && o.boot) return runBootMode(o);
        if (o.headless) return runHeadlessMode(o);
        return runWindowMode(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skybeat: %s\n", e.what());
        return 1;
    }
}
