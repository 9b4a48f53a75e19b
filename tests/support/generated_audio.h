#pragma once
// Music made at test time with libsndfile: a drum-and-bass loop at a chosen tempo, silence, noise.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

namespace testaudio {

// A loop at `bpm`: a kick and a bass note on every beat, a snare on beats 2 and 4, a closed hat on
// every eighth. Beat k falls at `offset` + k * 60 / bpm seconds.
inline std::vector<float> drumLoop(double bpm, double seconds, int rate, double offset = 0.5) {
    std::vector<float> s(static_cast<std::size_t>(seconds * rate), 0.f);
    std::minstd_rand noise(7);
    std::uniform_real_distribution<float> white(-1.f, 1.f);
    const double beat = 60.0 / bpm;
    auto add = [&](double at, double length, auto voice) {
        const auto from = static_cast<std::size_t>(at * rate);
        for (std::size_t i = 0; i < static_cast<std::size_t>(length * rate) && from + i < s.size(); ++i)
            s[from + i] += voice(static_cast<double>(i) / rate);
    };
    const double pi = 3.14159265358979;
    for (int k = 0; offset + k * beat < seconds; ++k) {
        const double t = offset + k * beat;
        add(t, 0.25, [&](double x) { return static_cast<float>(0.7 * std::exp(-x * 18) * std::sin(2 * pi * (50 + 70 * std::exp(-x * 30)) * x)); });
        const double bassHz = (k / 4) % 2 ? 65.4 : 55.0;
        add(t, beat * 0.8, [&](double x) { return static_cast<float>(0.25 * std::exp(-x * 3) * std::sin(2 * pi * bassHz * x)); });
        if (k % 2 == 1)
            add(t, 0.18, [&](double x) { return static_cast<float>(std::exp(-x * 25) * (0.35 * white(noise) + 0.3 * std::sin(2 * pi * 190 * x))); });
        for (double h : {0.0, 0.5})
            add(t + h * beat, 0.04, [&](double x) { return static_cast<float>(0.08 * std::exp(-x * 90) * white(noise)); });
    }
    for (float& v : s) v = std::clamp(v, -1.f, 1.f);
    return s;
}

inline std::vector<float> whiteNoise(double seconds, int rate, float level = 0.3f) {
    std::vector<float> s(static_cast<std::size_t>(seconds * rate));
    std::minstd_rand noise(11);
    std::uniform_real_distribution<float> white(-level, level);
    for (float& v : s) v = white(noise);
    return s;
}

// Writes mono samples; `format` is a libsndfile major|minor format.
inline void write(const std::filesystem::path& file, const std::vector<float>& samples, int rate,
                  int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot write " + file.string() + ": " + sf_strerror(nullptr));
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
}

}  // namespace testaudio
