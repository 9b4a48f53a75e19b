/*
 * Turns tap times into one latency figure through three layers. The file reader checks the JSON
 * and passes tempo and taps on, the tap layer reduces each tap to its distance from the nearest
 * click, and the offset layer drops outliers and takes a median. The two lower layers answer bad
 * input with nullopt, which the file reader turns into an exception naming the path.
 */
#include "game/frontend/latency_calibration.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace {

constexpr int kMinTaps = 4;
constexpr double kMinSpreadSeconds = 0.025;

// Takes a copy because it sorts. The list must not be empty, which the kMinTaps check ahead of the
// first call ensures. An even count averages the middle two.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

std::optional<LatencyEstimate> latencyFromOffsets(std::vector<double> offsets) {
    for (double o : offsets)
        if (!std::isfinite(o)) return std::nullopt;
    if (static_cast<int>(offsets.size()) < kMinTaps) return std::nullopt;
    const double m = median(offsets);
    std::vector<double> dev;
    dev.reserve(offsets.size());
    for (double o : offsets) dev.push_back(std::abs(o - m));
    // Offsets 0.039, 0.040, 0.041, 0.042 and 0.200 have median 0.041 and median deviation 0.001.
    // Three times that is 0.003, so the 0.025 floor applies: 0.200 is dropped and the answer is
    // 40.5 ms.
    const double limit = std::max(3 * median(dev), kMinSpreadSeconds);
    std::vector<double> kept;
    for (double o : offsets)
        if (std::abs(o - m) <= limit) kept.push_back(o);
    // Counted again, since dropping outliers can leave too few taps.
    if (static_cast<int>(kept.size()) < kMinTaps) return std::nullopt;
    LatencyEstimate e;
    e.latencyMs = median(kept) * 1000.0;
    e.tapsUsed = static_cast<int>(kept.size());
    e.tapsRejected = static_cast<int>(offsets.size() - kept.size());
    return e;
}

std::optional<LatencyEstimate> latencyFromTaps(double bpm, const std::vector<double>& taps) {
    if (!std::isfinite(bpm) || bpm < 30 || bpm > 300) return std::nullopt;
    const double period = 60.0 / bpm;
    std::vector<double> offsets;
    offsets.reserve(taps.size());
    for (double t : taps) {
        if (!std::isfinite(t)) return std::nullopt;
        // At 120 bpm the period is 0.5 s: a tap at 0.54 rounds to click 1 and gives 0.04, while
        // one at 0.95 rounds to click 2 and gives -0.05, so early taps count as negative.
        offsets.push_back(t - std::round(t / period) * period);
    }
    return latencyFromOffsets(std::move(offsets));
}

LatencyEstimate latencyFromTapFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
    if (!doc.is_object() || !doc.contains("bpm") || !doc["bpm"].is_number() || !doc.contains("taps") ||
        !doc["taps"].is_array())
        throw std::runtime_error(path + ": expected {\"bpm\": number, \"taps\": [seconds, ...]}");
    std::vector<double> taps;
    for (const auto& t : doc["taps"]) {
        if (!t.is_number()) throw std::runtime_error(path + ": every tap must be a number of seconds");
        taps.push_back(t.get<double>());
    }
    const double bpm = doc["bpm"].get<double>();
    auto e = latencyFromTaps(bpm, taps);
    if (!e)
        throw std::runtime_error(path + ": no latency from " + std::to_string(taps.size()) +
                                 " taps at " + std::to_string(bpm) + " bpm (need 4 steady taps, 30 to 300 bpm)");
    return *e;
}
