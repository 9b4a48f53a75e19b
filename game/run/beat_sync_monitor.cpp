/*
 * Measures how closely the runner's landings meet the beats of the song. `prepare` turns the
 * placed level into a sorted list of landing z positions and loads the beats; `observe` then walks
 * that list with one cursor, `next_`, and works out the music position at which the runner crossed
 * each entry. Each crossing is stored with its nearest beat, and `stats` reduces the stored pairs
 * to milliseconds whenever it is asked. `prepare` has to run first, and again for each newly
 * placed level, because it also resets the cursor and the crossings.
 */
#include "game/run/beat_sync_monitor.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/tween/tween.h"
#include "game/frontend/sound_manager.h"
#include "game/core/util.h"
#include "game/level/game_manager.h"
#include "game/level/map_manager.h"
#include "game/player/control_player.h"

namespace {

// Interpolates between the two ranks around `q`, on a sorted copy of its own. Four values at q
// 0.99 give pos 2.97, so the result lies 97% of the way from the third value to the fourth.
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
    s.landings = s.count = static_cast<int>(crossings.size());
    // The zeros stand when nothing was measured; the mean's division and the dereferenced maximum
    // below need at least one crossing.
    if (crossings.empty()) return s;
    std::vector<double> abs;
    double sum = 0;
    for (const auto& [beat, at] : crossings) {
        double ms = (at - beat) * 1000.0;
        sum += ms;
        abs.push_back(std::fabs(ms));
        if (std::fabs(ms) > BeatSyncStats::kOffBeatMs) ++s.off_beat;
    }
    s.mean = sum / static_cast<double>(crossings.size());
    s.median = percentile(abs, 0.5);
    s.p99 = percentile(abs, 0.99);
    s.max = *std::max_element(abs.begin(), abs.end());
    return s;
}

void BeatSyncMonitor::prepare(const GameManager& gm) {
    landings_.clear();
    crossings_.clear();
    next_ = 0;
    haveLast_ = false;
    furthestMusic_ = -1;
    if (Util::checkEnableSync) {
        prepareHandSync(gm);
        return;
    }
    beats_.assign(gm.arrayBeatFilter.begin(), gm.arrayBeatFilter.end());
    const auto& plan = gm.listDetailPlatform;
    const float speed = gm.runnerSpeed();
    auto slotOf = [&](const PlacedPiece& p) -> const DetailPlatformBeat* {
        // A piece whose slot lies outside the plan gives null and marks no landing.
        if (p.slot < 0 || p.slot >= static_cast<int>(plan.size())) return nullptr;
        return &plan[static_cast<std::size_t>(p.slot)];
    };
    const auto& placed = gm.placedPieces;
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const DetailPlatformBeat* slot = slotOf(placed[k]);
        if (!slot) continue;
        if (slot->isAction) {
            // An action's beat falls `timePre` seconds after its piece begins: a piece at z 10
            // with speed 4 and timePre 0.5 lands at z 12.
            landings_.push_back(placed[k].z + speed * slot->timePre);
            continue;
        }
        // The end of a plain platform, unless an action's lead-in starts there (its beat moment,
        // further on, is the landing).
        const DetailPlatformBeat* next = k + 1 < placed.size() ? slotOf(placed[k + 1]) : nullptr;
        if (next && next->isAction && next->timePre > 0) continue;
        landings_.push_back(placed[k].z + placed[k].length);
    }
    // `unique` compares neighbours, and `observe` stops at the first landing still ahead, so both
    // need the order.
    std::sort(landings_.begin(), landings_.end());
    // A pickup's beat moment is the end of the platform before it: one landing.
    landings_.erase(std::unique(landings_.begin(), landings_.end(), [](float a, float b) { return b - a < 1e-4f; }),
                    landings_.end());
    prepared_ = true;
}

namespace {

// Walks the whole subtree depth first, so the positions come out in hierarchy order and the caller
// has to sort them.
void collectBeatMarks(const sb::Transform& t, std::vector<float>& out) {
    for (int i = 0; i < t.childCount(); ++i) {
        const sb::Transform& c = t.child(i);
        if (c.gameObject().name == "BeatMark") out.push_back(c.position().z);
        collectBeatMarks(c, out);
    }
}

}  // namespace

void BeatSyncMonitor::prepareHandSync(const GameManager& gm) {
    // Nothing plans a hand-sync run: the hand-built map marks where its landings and running beats
    // are, and they are measured against every kept beat of the song.
    beats_.assign(gm.arrayBeat.begin(), gm.arrayBeat.end());
    std::sort(beats_.begin(), beats_.end());
    const MapManager* maps = MapManager::Instance();
    const sb::Transform* map = maps ? maps->mapOf(maps->idSong) : nullptr;
    if (map) collectBeatMarks(*map, landings_);
    std::sort(landings_.begin(), landings_.end());
    prepared_ = true;
}

// Needs at least one beat, which `observe` checks before calling. A tie goes to the earlier beat:
// between beats at 1.0 and 1.5, music at 1.25 gives 1.0.
double BeatSyncMonitor::nearestBeat(double music) const {
    auto it = std::lower_bound(beats_.begin(), beats_.end(), music);
    if (it == beats_.end()) return beats_.back();
    if (it == beats_.begin()) return *it;
    return music - *(it - 1) <= *it - music ? *(it - 1) : *it;
}

BeatSyncStats BeatSyncMonitor::stats() const {
    const auto passed = std::upper_bound(beats_.begin(), beats_.end(), furthestMusic_ + 1e-3) - beats_.begin();
    return beatSyncStats(crossings_, static_cast<int>(passed));
}

void BeatSyncMonitor::observe(const ControlPlayer* runner, const SoundManager* sound) {
    const bool live = runner && runner->_isLive;
    if (live && sound && sound->music && sound->music->isPlaying()) {
        double z = runner->transform().position().z;
        double music = sound->music->time();
        furthestMusic_ = std::max(furthestMusic_, music);
        if (haveLast_) {
            // An eased move (a roll-out) reaches its end z in float rounding frames before it ends:
            // a landing exactly at the runner counts once nothing carries the runner there any more.
            const bool carried = sb::tween::isTweening(runner->transform());
            while (next_ < landings_.size() && landings_[next_] <= z) {
                const double at = landings_[next_];
                if (at == z && carried) break;
                // A landing behind the previous sample was not crossed between the two samples, so
                // the cursor passes it without recording it.
                if (at >= lastZ_ && !beats_.empty()) {
                    // Assumes steady movement between two samples: from z 10 to 10.5 a landing at
                    // 10.2 gives f 0.4, so music going from 3.00 to 3.02 was at 3.008. A runner
                    // that stood still takes the current music position, which avoids dividing by
                    // zero.
                    const double f = z > lastZ_ ? (at - lastZ_) / (z - lastZ_) : 1.0;
                    const double heard = lastMusic_ + (music - lastMusic_) * f;
                    crossings_.emplace_back(nearestBeat(heard), heard);
                }
                ++next_;
            }
        }
        lastZ_ = z;
        lastMusic_ = music;
        haveLast_ = true;
    } else {
        // Forgets the last sample, so the next live frame doesn't interpolate across the gap.
        haveLast_ = false;
        if (runner) {
            // Moves the cursor back over landings that are ahead of the runner again. Their
            // earlier crossings stay in the list, so a stretch run twice is measured twice.
            float z = runner->transform().position().z;
            while (next_ > 0 && landings_[next_ - 1] > z) --next_;
        }
    }
}
