#pragma once
// The audio latency a player hears: they tap along to clicks at a steady tempo and the typical gap
// between each click and its tap is the time sound takes to reach their ears (plus their reaction
// bias, which the game wants corrected the same way).
//
//   latencyFromTaps(120, {0.04, 0.54, 1.04, ...}) == 40 ms  (clicks at 0, 0.5, 1, ...)
//
// Each tap is paired with its nearest click, so offsets lie within half a beat. The median is taken,
// taps further than max(3 x the median absolute deviation, 25 ms) from it are dropped as slips, and
// the median of the rest is the answer. Fewer than 4 usable taps, a tempo outside 30 to 300 beats a
// minute or a non-finite time give no answer.
#include <optional>
#include <string>
#include <vector>

struct LatencyEstimate {
    double latencyMs = 0;
    int tapsUsed = 0;
    int tapsRejected = 0;
};

std::optional<LatencyEstimate> latencyFromOffsets(std::vector<double> offsetsSeconds);
std::optional<LatencyEstimate> latencyFromTaps(double bpm, const std::vector<double>& tapSeconds);

// Reads {"bpm": B, "taps": [seconds, ...]}; throws std::runtime_error naming what is wrong.
LatencyEstimate latencyFromTapFile(const std::string& path);

// The latency the settings dialog offers is kept to this range, milliseconds.
inline constexpr double kMinLatencyMs = -250;
inline constexpr double kMaxLatencyMs = 500;
