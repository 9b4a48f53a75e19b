#pragma once
// Watches the gameplay scene's run from outside, after every world step, for whatever drives it (the
// headless driver, the game window): a new run when the scene is loaded again, the level placed, each
// life that ends and why, the runner live again after a continue, the results on screen, and how the
// landings met the beats.
//
//   RunObserver run;
//   ... step the world ... run.observe();
//   if (run.lifeLost()) log(toString(run.lastCause()));
#include <string>

#include "game/run/beat_sync_monitor.h"
#include "game/run/run_outcome.h"

class GameManager;

class RunObserver {
public:
    RunObserver();
    // After every step (and once before the first, with the scene loaded).
    void observe();

    // This observation saw another gameplay scene's run than the last (also none: the scene left).
    bool newRun() const { return newRun_; }
    const GameManager* run() const { return watched_; }
    // The level is placed; `levelError` is why it could not be, when it could not.
    bool placed() const { return placed_; }
    const std::string& levelError() const { return levelError_; }
    // The runner has run in this run.
    bool started() const { return started_; }
    bool live() const { return live_; }
    // A life ended with this step; the runner is live again with this step after having run (a continue).
    bool lifeLost() const { return lifeLost_; }
    bool resumed() const { return resumed_; }
    // Why the last life ended and what ended it (None and empty while no life has ended).
    RunCause lastCause() const { return lastCause_; }
    const std::string& obstacle() const { return obstacle_; }
    bool won() const { return lastCause_ == RunCause::Win; }
    // The runner has run and the results are on screen (read when asked).
    bool resultsShown() const;

    const BeatSyncMonitor& beatSync() const { return beatSync_; }
    // The landings so far (none before the level is placed).
    BeatSyncStats beatSyncStats() const;

private:
    void reset(const GameManager* run);
    void lifeEnded();

    const GameManager* watched_ = nullptr;
    BeatSyncMonitor beatSync_;
    bool newRun_ = false;
    bool placed_ = false;
    std::string levelError_;
    bool started_ = false;
    bool live_ = false;
    bool wasLive_ = false;
    bool lifeLost_ = false;
    bool resumed_ = false;
    RunCause lastCause_ = RunCause::None;
    std::string obstacle_;
    int fatalSeen_ = 0;
    int catchesSeen_ = 0;
};
