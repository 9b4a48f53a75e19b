#pragma once
// The whole game without a window, from the boot scene: a fixed 60 Hz step on the virtual audio clock,
// the menus driven by an input script (taps, and presses of buttons by their object path), runs
// started on the way played by the script or by the automatic player. It ends when the script is used
// up, no run is in progress and nothing has changed for 1 s of game time, when the game quits, or at
// `maxSeconds` of game time.
//
//   BootOptions o; o.autoplay = AutoplayMode::Win;
//   BootSummary s = runBoot(o);
//   std::cout << toJson(s);   // scenes visited, each run, the progress store, events
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/services/analytics.h"
#include "game/run/auto_player.h"
#include "game/run/run_outcome.h"

struct BootOptions {
    std::optional<std::uint64_t> seed;
    AutoplayMode autoplay = AutoplayMode::Off;  // plays every run started on the way
    std::string inputFile;
    std::string framesDir;
    int frameEvery = 6;
    double maxSeconds = 600;
    double idleSeconds = 1;       // nothing changing for this long ends the session
    bool preferenceFile = true;   // "prefs.db" in the user folder (else the process's store)
    bool quiet = true;
    std::function<void(std::int64_t frame)> onStep;
};

struct BootRun {
    int song = 0;
    std::string songName;
    RunOutcome outcome = RunOutcome::Lost;
    int score = 0;
    int coins = 0;
    double progress = 0;
    int character = 0;          // the character the runner wore
    double magnet_seconds = 0;  // how long its last magnet lasted (0: none eaten)
};

struct BootSummary {
    std::vector<int> scenes;      // scene indices, in the order they became active
    std::vector<BootRun> runs;    // every run that reached its results
    nlohmann::json store;         // progress keys at the end
    bool fog = false;             // the gameplay scene's fog was on when a run was seen
    bool quit = false;            // the game quit (the thank-you scene)
    std::string end;              // "idle", "quit", "timeout" or "error"
    std::vector<sb::AnalyticsEvent> events;
    std::vector<std::string> messages;  // the error panels shown, in order
    bool downloadShown = false;         // a download's loading panel was on screen
    double game_seconds = 0;
    std::int64_t frames = 0;
    std::string error;
};

BootSummary runBoot(const BootOptions& options);
// The progress keys the summary reports, read from the store as it is now.
nlohmann::json progressStore();
std::string toJson(const BootSummary& summary);
std::string toText(const BootSummary& summary);
