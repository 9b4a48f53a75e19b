#pragma once
// How the runner's landings meet the beats, as the player hears them. A landing is the runner crossing
// a plain platform's end (taking off from it or landing past it; not where an action's lead-in begins)
// or an action's beat moment; each is measured against the nearest kept beat: the music's heard
// position at the crossing minus that beat. Fed once per update by whatever drives the run (the
// headless driver, the game window).
#include <cstddef>
#include <utility>
#include <vector>

class GameManager;
class ControlPlayer;
class SoundManager;

struct BeatSyncStats {
    static constexpr double kOffBeatMs = 16.7;  // one 60 Hz frame
    int beats = 0;        // kept beats the run's music passed while the runner ran
    int landings = 0;     // landings measured
    int count = 0;        // the same as landings
    int off_beat = 0;     // landings more than kOffBeatMs from their beat
    double mean = 0;      // signed: landing audio time minus beat time, milliseconds
    double median = 0;    // of the absolute differences
    double p99 = 0;       // of the absolute differences
    double max = 0;       // largest absolute difference
};

// `crossings` holds (nearest kept beat, crossing audio time), in seconds.
BeatSyncStats beatSyncStats(const std::vector<std::pair<double, double>>& crossings, int beats);

class BeatSyncMonitor {
public:
    // Once the level is placed.
    void prepare(const GameManager& gm);
    bool prepared() const { return prepared_; }
    // After every update. Landings count only while the runner runs and the music plays; a continue
    // that puts the runner back makes the landings behind it count again.
    void observe(const ControlPlayer* runner, const SoundManager* sound);
    BeatSyncStats stats() const;
    const std::vector<std::pair<double, double>>& crossings() const { return crossings_; }
    // Where the landings are, along z (for tests).
    const std::vector<float>& landingZ() const { return landings_; }

private:
    void prepareHandSync(const GameManager& gm);
    double nearestBeat(double music) const;
    std::vector<float> landings_;  // z, increasing
    std::vector<double> beats_;    // kept beats, audio seconds, increasing
    std::size_t next_ = 0;
    std::vector<std::pair<double, double>> crossings_;
    double furthestMusic_ = -1;    // furthest music position heard while running
    bool prepared_ = false;
    bool haveLast_ = false;
    double lastZ_ = 0, lastMusic_ = 0;
};
