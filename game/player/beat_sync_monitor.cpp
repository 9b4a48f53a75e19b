/*
 * Measures how far the runner's crossings of platform ends lie from the song's beats. prepare()
 * turns the placed pieces into a list of boundaries in running order, each paired with the beat it
 * should fall on. observe() then walks that list with one cursor as the runner advances and
 * records a beat and crossing time pair for each boundary passed. beatSyncStats() reduces the
 * pairs to milliseconds. prepare() has to come first, since it resets the cursor and the recorded
 * pairs.
 */
#include "game/player/beat_sync_monitor.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "game/frontend/sound_manager.h"
#include "game/level/game_manager.h"
#include "game/player/control_player.h"

namespace {

// Takes its own copy, so sorting leaves the caller's order alone. Interpolates between neighbours:
// four values at q 0.5 give position 1.5, halfway between the second and third smallest.
double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    double pos = q * static_cast<double>(v.size() - 1);
    auto lo = static_cast<std::size_t>(std::floor(pos));
    auto hi = static_cast<std::size_t>(std::ceil(pos));
    return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

}  // namespace

BeatSyncStats beatSyncStats(const std::vector<std::pair<double, double>>& crossings, int beats) {
    BeatSyncStats s;
    s.beats = beats;
    s.count = static_cast<int>(crossings.size());
    if (crossings.empty()) return s;
    std::vector<double> abs;
    double sum = 0;
    for (const auto& [beat, at] : crossings) {
        // Positive when the runner lands after the beat, negative when before.
        double ms = (at - beat) * 1000.0;
        sum += ms;
        abs.push_back(std::fabs(ms));
    }
    s.mean = sum / static_cast<double>(crossings.size());
    s.median = percentile(abs, 0.5);
    s.p99 = percentile(abs, 0.99);
    s.max = *std::max_element(abs.begin(), abs.end());
    return s;
}

void BeatSyncMonitor::prepare(const GameManager& gm) {
    boundaries_.clear();
    crossings_.clear();
    next_ = 0;
    haveLast_ = false;
    // Plan time 0 is the first touch; the music starts at the section start after the song's start delay.
    const double origin = GameManager::beatOrigin(gm.song) - GameManager::musicDelay(gm.song.Id_Song);
    const auto& beats = gm.arrayBeatFilter;
    beats_ = static_cast<int>(beats.size());
    double planTime = 0;
    std::size_t next = 0;
    for (const PlacedPiece& p : gm.placedPieces) {
        // A piece without a valid slot adds neither time nor a boundary.
        if (p.slot < 0 || p.slot >= static_cast<int>(gm.listDetailPlatform.size())) continue;
        const DetailPlatformBeat& slot = gm.listDetailPlatform[static_cast<std::size_t>(p.slot)];
        double run = slot.isAction ? slot.timePre + slot.timeNext : slot.timeRun;
        planTime += run;
        double end = origin + planTime;
        while (next < beats.size() && beats[next] < end - 1e-3) ++next;
        // A piece end that matches no beat within 1 ms gets no boundary, though its time still
        // counts towards later ends.
        if (next < beats.size() && std::fabs(beats[next] - end) <= 1e-3) {
            boundaries_.push_back({p.z + p.length, beats[next]});
            ++next;
        }
    }
    prepared_ = true;
}

void BeatSyncMonitor::observe(const ControlPlayer* runner, const SoundManager* sound) {
    const bool live = runner && runner->_isLive;
    if (live && sound && sound->music && sound->music->isPlaying()) {
        double z = runner->transform().position().z;
        double music = sound->music->time();
        if (haveLast_) {
            while (next_ < boundaries_.size() && boundaries_[next_].z <= z) {
                const Boundary& b = boundaries_[next_];
                // A boundary already behind the previous sample is passed over without a record,
                // because there is no step to interpolate over.
                if (b.z > lastZ_ && z > lastZ_) {
                    // Interpolates within the step: from z 4.9 at 2.00 s to z 5.1 at 2.02 s, a
                    // boundary at 5.0 is recorded at 2.01 s.
                    double f = (b.z - lastZ_) / (z - lastZ_);
                    crossings_.emplace_back(b.beat, lastMusic_ + (music - lastMusic_) * f);
                }
                ++next_;
            }
        }
        lastZ_ = z;
        lastMusic_ = music;
        haveLast_ = true;
    } else {
        // Forgets the last sample, so that no interpolation spans a pause or a jump of the runner.
        haveLast_ = false;
        if (runner) {
            float z = runner->transform().position().z;
            while (next_ > 0 && boundaries_[next_ - 1].z > z) --next_;
        }
    }
}
