#pragma once
// How the runner's landings meet the beats, as the player hears them: for each kept beat, the music's
// heard position at the moment the runner crosses the matching platform boundary, minus the beat.
// Fed once per update by whatever drives the run (the headless driver, the game window).
#include <cstddef>
#include <utility>
#include <vector>

class GameManager;
class ControlPlayer;
class SoundManager;

struct BeatSyncStats {
    int count = 0;        // kept beats whose platform boundary the runner crossed
    int beats = 0;        // kept beats of the song
    double mean = 0;      // signed: landing audio time minus beat time, milliseconds
    double median = 0;    // of the absolute differences
    double p99 = 0;       // of the absolute differences
    double max = 0;       // largest absolute difference
};

// `crossings` holds (beat time, crossing audio time).
BeatSyncStats beatSyncStats(const std::vector<std::pair<double, double>>& crossings, int beats);

class BeatSyncMonitor {
public:
    // Once the level is placed.
    void prepare(const GameManager& gm);
    bool prepared() const { return prepared_; }
    // After every update. Landings count only while the runner runs and the music plays; a continue
    // that puts the runner back makes the boundaries behind it count again.
    void observe(const ControlPlayer* runner, const SoundManager* sound);
    BeatSyncStats stats() const { return beatSyncStats(crossings_, beats_); }
    const std::vector<std::pair<double, double>>& crossings() const { return crossings_; }

private:
    struct Boundary {
        float z;
        double beat;
    };
    std::vector<Boundary> boundaries_;
    std::size_t next_ = 0;
    std::vector<std::pair<double, double>> crossings_;
    int beats_ = 0;
    bool prepared_ = false;
    bool haveLast_ = false;
    double lastZ_ = 0, lastMusic_ = 0;
};
