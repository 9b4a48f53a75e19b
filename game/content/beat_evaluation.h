#pragma once
// How well found beats match a song's written timing: the beat grid of a MIDI file's tempo map and the
// standard beat-tracking F-measure. Used by the analysis benchmark and tests, never by the game.
#include <cstdint>
#include <span>
#include <vector>

namespace Belvoric::Audio {

struct MidiTiming {
    std::vector<double> beats;  // quarter notes, seconds, from the first note's beat to the last note
    double tempo = 0;           // beats per minute that hold for most of the song
};

// The quarter-note grid of a plain MIDI file (throws the content reader's errors).
MidiTiming midiTiming(std::span<const std::uint8_t> midi);

// The grid with the eighth between every two beats added.
std::vector<double> eighthGrid(const std::vector<double>& beats);

struct BeatScore {
    double fMeasure = 0, precision = 0, recall = 0;
};

// One-to-one matches within `window` seconds; beats before `skip` seconds are left out of both lists
// (the tracker's first seconds are its warm-up).
BeatScore beatFMeasure(const std::vector<double>& reference, const std::vector<double>& found, double window = 0.07,
                       double skip = 5.0);

// Share of `times` within `window` seconds of some grid time.
double shareOnGrid(const std::vector<double>& times, const std::vector<double>& grid, double window = 0.07);

// |found / truth - 1|, with no folding of double or half tempo: an octave error is a large error.
double tempoError(double found, double truth);

}  // namespace Belvoric::Audio
