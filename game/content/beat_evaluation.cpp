/*
 * Turns a MIDI tempo map into reference beat times and scores other lists of times against such a
 * reference. midiTiming lays out the quarter notes in seconds, and eighthGrid can refine that
 * list. beatFMeasure then pairs two lists one to one, while shareOnGrid only asks how near each
 * time lies to the grid. The functions share no state; eighthGrid relies on its input being in
 * order, and the two comparisons sort copies of what they need sorted.
 */
#include "game/content/beat_evaluation.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "game/content/binary_content.h"

namespace Belvoric::Audio {
using namespace Synth::BinaryContent;

MidiTiming midiTiming(std::span<const std::uint8_t> midi) {
    BinaryContentFile file(midi);
    const double tpq = file.MidiHeader().deltaTicksPerQuarterNote;
    MidiTiming out;
    if (tpq <= 0) return out;
    std::map<std::uint64_t, double> tempoAt;  // tick -> microseconds per quarter
    std::uint64_t firstNote = UINT64_MAX, lastNote = 0;
    for (const auto& track : file.tracks)
        for (const auto& e : track.midiEvents) {
            // Tempo events of all tracks go into one map; at equal ticks the later track wins.
            // Zero is kept out because the tempo is later found by dividing by this value.
            if (e.midiMetaEvent == MidiMetaEvent::Tempo && e.value > 0) tempoAt[e.deltaTimeFromStart] = e.value;
            if (e.midiChannelEvent == MidiChannelEvent::Note_On && e.parameter2 > 0) {
                firstNote = std::min<std::uint64_t>(firstNote, e.deltaTimeFromStart);
                lastNote = std::max<std::uint64_t>(lastNote, e.deltaTimeFromStart);
            }
        }
    if (firstNote == UINT64_MAX) return out;
    // Until the first tempo event MIDI's default holds: 500000 microseconds per quarter, or 120
    // beats per minute.
    if (!tempoAt.count(0)) tempoAt[0] = tempoAt.empty() ? 500000.0 : 500000.0;
    // Seconds at each tempo change, then the grid walks quarter by quarter.
    std::map<double, double> longest;  // mpqn -> seconds it holds
    // Adds up the stretches between tempo changes before the tick, then the rest at the last
    // tempo. With 480 ticks per quarter, 500000 from tick 0 and 250000 from 960, tick 1440 is at
    // 1.0 + 0.25 = 1.25 s.
    auto seconds = [&](std::uint64_t tick) {
        double t = 0;
        std::uint64_t at = 0;
        double mpqn = 500000;
        for (const auto& [changeTick, value] : tempoAt) {
            if (changeTick >= tick) break;
            t += static_cast<double>(changeTick - at) / tpq * mpqn / 1e6;
            at = changeTick;
            mpqn = value;
        }
        return t + static_cast<double>(tick - at) / tpq * mpqn / 1e6;
    };
    const auto q = static_cast<std::uint64_t>(tpq);
    // Starts on the quarter at or before the first note: with q = 480, a first note at 1000 starts
    // the grid at 960.
    for (std::uint64_t tick = firstNote / q * q; tick <= lastNote; tick += q) out.beats.push_back(seconds(tick));
    for (auto it = tempoAt.begin(); it != tempoAt.end(); ++it) {
        const std::uint64_t from = std::max(it->first, firstNote);
        const std::uint64_t to = std::next(it) == tempoAt.end() ? lastNote : std::min(std::next(it)->first, lastNote);
        // Only time between the first and last note counts, and a tempo that returns adds to its
        // earlier total. With a single note nothing is added and the tempo stays 0.
        if (to > from) longest[it->second] += seconds(to) - seconds(from);
    }
    double best = -1;
    for (const auto& [mpqn, held] : longest)
        if (held > best) {
            best = held;
            out.tempo = 60e6 / mpqn;
        }
    return out;
}

std::vector<double> eighthGrid(const std::vector<double>& beats) {
    std::vector<double> g;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        g.push_back(beats[i]);
        // Beats at 1.0 and 1.5 gain 1.25 between them; nothing follows the last beat.
        if (i + 1 < beats.size()) g.push_back((beats[i] + beats[i + 1]) / 2);
    }
    return g;
}

BeatScore beatFMeasure(const std::vector<double>& reference, const std::vector<double>& found, double window,
                       double skip) {
    std::vector<double> ref, est;
    for (double t : reference)
        if (t >= skip) ref.push_back(t);
    for (double t : found)
        if (t >= skip) est.push_back(t);
    std::sort(ref.begin(), ref.end());
    std::sort(est.begin(), est.end());
    BeatScore s;
    if (ref.empty() || est.empty()) return s;
    // Both lists are sorted and the window is shorter than half a beat: a merge pairs each reference
    // beat with the nearest unused found beat, as an optimal matching would.
    std::size_t matches = 0, j = 0;
    for (double r : ref) {
        while (j < est.size() && est[j] < r - window) ++j;
        if (j < est.size() && std::fabs(est[j] - r) <= window) {
            ++matches;
            ++j;
        }
    }
    s.precision = static_cast<double>(matches) / static_cast<double>(est.size());
    s.recall = static_cast<double>(matches) / static_cast<double>(ref.size());
    // Without a match both shares are 0 and the formula would divide 0 by 0.
    s.fMeasure = matches ? 2 * s.precision * s.recall / (s.precision + s.recall) : 0;
    return s;
}

double shareOnGrid(const std::vector<double>& times, const std::vector<double>& grid, double window) {
    if (times.empty()) return 0;
    std::vector<double> g = grid;
    std::sort(g.begin(), g.end());
    std::size_t on = 0;
    for (double t : times) {
        auto it = std::lower_bound(g.begin(), g.end(), t);
        // Stays this large when the grid is empty, so no time counts as on it.
        double d = 1e9;
        if (it != g.end()) d = *it - t;
        if (it != g.begin()) d = std::min(d, t - *std::prev(it));
        if (d <= window) ++on;
    }
    return static_cast<double>(on) / static_cast<double>(times.size());
}

// Without a true tempo the error is 1, the same as finding twice the true tempo.
double tempoError(double found, double truth) { return truth > 0 ? std::fabs(found / truth - 1) : 1; }

}  // namespace Belvoric::Audio
