#pragma once
// The beat string: '#'-separated beat times in seconds of the song's audio clip, and the filters the
// level builder runs over it. Plain functions, no engine.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Beats kept only inside [start, end] (both included) when section play is on.
struct BeatSection {
    bool on = false;
    float start = 0;  // seconds of the audio
    float end = 0;
};

struct BeatParseResult {
    std::vector<float> beats;
    std::string error;  // empty when every field parsed
    bool ok() const { return error.empty(); }
};

// Parses every field; a field that is empty or not a finite decimal number fails the whole string
// with an error naming the field (1-based) and its text. Spaces around a field are allowed.
BeatParseResult parseBeatString(std::string_view beat, const BeatSection& section = {});

// Hand-sync parse: with the section on, the same section filter; with it off, field j is kept only if
// j < count - 2 and its text differs from field j+1 (equal neighbours collapse to the last of them,
// the last two fields are never kept).
BeatParseResult parseBeatStringSyncTay(std::string_view beat, const BeatSection& section = {});

// Keeps a beat when it lies at least `minGap` after the last kept one; the first is measured from
// `from` (time 0, or the section start when the music starts there).
std::vector<float> filterBeatGaps(const std::vector<float>& beats, float minGap, float from = 0);

// Element 0 is the first kept beat measured from `from`, element k the kept beat k minus beat k-1.
std::vector<float> beatGaps(const std::vector<float>& kept, float from = 0);
