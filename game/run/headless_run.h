#pragma once
// One whole run of the gameplay scene without a window: a fixed 60 Hz step on the virtual audio clock,
// the runner steered by the automatic player or by a script of pointer frames, from the first tap on
// the start panel to the results screen. It returns what happened: outcome, score, stars, progress,
// the analytics events sent and how the landings met the beats.
//
//   RunOptions o; o.song = 3; o.seed = 7;
//   RunSummary s = runHeadless(o);
//   std::cout << toText(s);           // or toJson(s)
//
// The run uses the process's preference store as it finds it unless `preferenceFile` is set (then
// "prefs.db" in the user folder), and installs a memory analytics service for its duration (the
// previous one is put back). `level` is stored before the run, as the game would find it. Hand-sync
// mode is off unless `handSync` is set. The global game state of `Util` is reset first, so runs in
// one process do not see each other's counters.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/services/analytics.h"
#include "game/run/auto_player.h"
#include "game/run/beat_sync_monitor.h"
#include "game/run/run_outcome.h"

enum class ContinueAnswer { Accept, Decline, Timeout };

struct RunOptions {
    int song = 0;                          // catalog index (stored as MusicPlay)
    std::optional<std::uint64_t> seed;     // seeds sb::random() when given
    AutoplayMode autoplay = AutoplayMode::Win;
    std::string inputFile;                 // script of pointer frames (input_script.h); replaces autoplay
    std::string recordFile;                // writes the frames played, replayable with inputFile
    ContinueAnswer continueAnswer = ContinueAnswer::Decline;
    int maxContinues = 3;                  // offers after that many continues are declined
    double maxSeconds = 900;               // seconds of game time before the run is given up
    std::string framesDir;                 // PNG frames, when the host can render (empty: none)
    int frameEvery = 6;                    // one PNG every this many steps
    int width = 540;                       // frame size in pixels (a taller phone: 540 x 1170, ...)
    int height = 960;
    float safeAreaTop = 0;                 // frame pixels at the top the system covers
    bool handSync = false;
    std::optional<int> level;              // obstacle level for the run (stored, so a win raises it)
    int piece = 0;                         // every obstacle slot of the plan uses this piece (0: chosen)
    bool preferenceFile = false;           // open "prefs.db" in the user folder for the run
    bool quiet = true;                     // raise the log level to warnings for the run
    // The process exits right after the run: the world's objects are not freed one by one
    // (sb::World::leaveMemoryToExit).
    bool exitAfter = false;
    // Called after every step with the frame number (tests reach into the scene here).
    std::function<void(std::int64_t frame)> onStep;
};


struct RunSummary {
    RunOutcome outcome = RunOutcome::Lost;
    RunCause cause = RunCause::None;  // always decided by the end of the run
    std::string obstacle;          // name of the obstacle that ended the last life, if any
    int song = 0;
    std::string songName;
    int score = 0;
    int coins = 0;
    int stars_collected = 0;
    int stars_placed = 0;
    double progress = 0;  // 0 to 1
    int continues = 0;
    // Music positions around each continue: where the music was when the life was lost, and where
    // the continued run resumed it (the checkpoint's).
    std::vector<std::pair<double, double>> rewinds;
    int bags = 0;           // bags of stars picked up
    int stars_doubled = 0;  // stars eaten while the double score was on
    std::vector<sb::AnalyticsEvent> events;
    BeatSyncStats beat_sync_ms;
    std::vector<std::pair<int, int>> pieces;  // level pieces placed: (id, count), by id
    std::map<std::string, int> actions;       // how often each action ran, by its operation name
    std::map<std::string, int> sounds;        // how often each sound effect played, by its name
    double realtime_factor = 0;  // song seconds per wall-clock second
    double game_seconds = 0;     // simulated seconds from the scene load to the results
    std::int64_t frames = 0;
    std::string error;           // why the run could not be played, when cause is "error"
};

RunSummary runHeadless(const RunOptions& options);

std::string toJson(const RunSummary& summary);
std::string toText(const RunSummary& summary);


