#include "game/content/audio_analysis.h"
#include "game/content/aubio_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>

#include <sndfile.h>

namespace Belvoric::Audio {
namespace fs = std::filesystem;

const char* toString(AnalysisFailure f) {
    switch (f) {
        case AnalysisFailure::Unreadable: return "unreadable";
        case AnalysisFailure::NotAudio: return "not audio";
        case AnalysisFailure::Truncated: return "truncated";
        case AnalysisFailure::TooShort: return "too short";
        case AnalysisFailure::TooLong: return "too long";
        case AnalysisFailure::Silent: return "silent";
        case AnalysisFailure::NoSteadyBeat: return "no steady beat";
        case AnalysisFailure::Cancelled: return "cancelled";
    }
    return "?";
}

std::string formatTime(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", seconds);
    std::string s = buf;
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
struct TempoDeleter {
    void operator()(aubio_tempo_t* t) const { aubio().del_aubio_tempo(t); }
};
struct FvecDeleter {
    void operator()(fvec_t* v) const { aubio().del_fvec(v); }
};
using Fvec = std::unique_ptr<fvec_t, FvecDeleter>;
struct CvecDeleter {
    void operator()(cvec_t* v) const { aubio().del_cvec(v); }
};
struct PvocDeleter {
    void operator()(aubio_pvoc_t* p) const { aubio().del_aubio_pvoc(p); }
};
struct FilterbankDeleter {
    void operator()(aubio_filterbank_t* f) const { aubio().del_aubio_filterbank(f); }
};

// Band edges of the accent filterbank, Hz: bands 0-1 hold the kick and bass, 2-10 the snare body,
// voices and chords; hats and cymbals above are left out, as they strike every eighth alike.
constexpr float kBandEdges[] = {30, 60, 100, 150, 220, 330, 500, 800, 1200, 1800, 2700, 4000};
constexpr std::size_t kLowBands = 2;
// Least ratio of the accent on tracked beats to the accent between them for a song to have a beat.
constexpr double kLeastClarity = 1.0;
// Least spread of the accent (standard deviation over mean): white and pink noise measure about 0.85,
// the music measured so far 1.04 and more.
constexpr double kLeastVariation = 0.95;
// Least repetition of the accent at the beat (pulseStrength) for a song whose accent varies less than that.
constexpr double kLeastPulse = 0.05;
// Least gridKeeping for a song whose tracker wavered (steadiness under minConfidence): songs refused for
// that measured 0.72 and less, songs whose beat strings then kept to the music 0.999 and more.
constexpr double kSteadyGrid = 0.9;

std::string secondsText(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", s);
    return buf;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// What decoding leaves for the beat choice: aubio's beats and, per hop, the rise of band energies.
struct Decoded {
    std::vector<double> beats;
    std::vector<float> loudness;  // RMS per hop
    std::vector<float> lowFlux;   // rise of kick and bass energy per hop
    std::vector<float> midFlux;   // rise of snare, voice and chord energy per hop
    float lowMean = 0, midMean = 0;
    double hopSeconds = 0;
    double duration = 0;
    float peak = 0;
    int sampleRate = 0;
    int channels = 0;
};

Decoded decode(const fs::path& file, const AnalysisOptions& options, const AnalysisProgress& progress,
               const std::atomic<bool>* cancel) {
    const std::string name = file.filename().string();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw AnalysisError(AnalysisFailure::Unreadable, name + ": no such file");
    {
        std::ifstream probe(file, std::ios::binary);
        if (!probe) throw AnalysisError(AnalysisFailure::Unreadable, name + ": cannot be read");
    }
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> sf(sf_open(file.c_str(), SFM_READ, &info));
    // libsndfile's own reason is for programmers ("File does not exist..." for a text file named .mp3).
    if (!sf)
        throw AnalysisError(AnalysisFailure::NotAudio,
                            name + ": not an audio file this game can read (it takes MP3, Ogg, FLAC, WAV and AIFF)");
    if (info.samplerate < 8000 || info.samplerate > 384000 || info.channels < 1 || info.channels > 64)
        throw AnalysisError(AnalysisFailure::NotAudio, name + ": unsupported sample rate or channel count");
    // A WAV or AIFF cut short still opens, with its length taken from what is there; the reader's log
    // says the data chunk promised more.
    bool cutShort = false;
    {
        std::vector<char> log(16384, '\0');
        sf_command(sf.get(), SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size() - 1));
        const std::string text(log.data());
        const auto data = text.find("\ndata");
        cutShort = data != std::string::npos && text.find("(should be", data) < text.find('\n', data + 1);
    }
    // Refused before decoding: a header that promises hours of audio costs nothing to check.
    const bool framesKnown = info.frames > 0 && info.frames < (sf_count_t{1} << 48);
    if (framesKnown) {
        const double headerSeconds = static_cast<double>(info.frames) / info.samplerate;
        if (headerSeconds > options.maxSeconds)
            throw AnalysisError(AnalysisFailure::TooLong, name + ": " + secondsText(headerSeconds) +
                                                              " long; songs of at most " +
                                                              secondsText(options.maxSeconds) + " can be played");
    }

    Decoded d;
    d.sampleRate = info.samplerate;
    d.channels = info.channels;
    // About 11.6 ms hops whatever the rate, so the tracker's windows span the same time.
    // (the power of two nearest to 512 at 44.1 kHz).
    uint_t hop = 64;
    while (std::uint64_t{hop} * 2 * 44100 * 1000 <= std::uint64_t(info.samplerate) * 512 * 1414) hop *= 2;
    const uint_t win = hop * 2;
    d.hopSeconds = static_cast<double>(hop) / info.samplerate;

    // aubio's tempo prior is set in hops of 512 at 44.1 kHz: the tracker gets the same hop in time.
    std::unique_ptr<aubio_tempo_t, TempoDeleter> tempo(
        aubio().new_aubio_tempo("specdiff", win, hop, static_cast<uint_t>(info.samplerate)));
    if (!tempo) throw AnalysisError(AnalysisFailure::NotAudio, name + ": the beat tracker refused the audio");
    Fvec in(aubio().new_fvec(hop)), tempoOut(aubio().new_fvec(2));
    constexpr std::size_t kBands = std::size(kBandEdges) - 2;
    std::unique_ptr<aubio_pvoc_t, PvocDeleter> pvoc(aubio().new_aubio_pvoc(win, hop));
    std::unique_ptr<aubio_filterbank_t, FilterbankDeleter> bank(aubio().new_aubio_filterbank(kBands, win));
    std::unique_ptr<cvec_t, CvecDeleter> spectrum(aubio().new_cvec(win));
    Fvec edges(aubio().new_fvec(std::size(kBandEdges))), bandEnergy(aubio().new_fvec(kBands));
    for (std::size_t i = 0; i < std::size(kBandEdges); ++i) edges->data[i] = kBandEdges[i];
    if (!pvoc || !bank || aubio().aubio_filterbank_set_triangle_bands(bank.get(), edges.get(), static_cast<smpl_t>(info.samplerate)) != 0)
        throw AnalysisError(AnalysisFailure::NotAudio, name + ": the filterbank refused the audio");
    std::vector<float> lastLog(kBands, 0.f);

    std::vector<float> block(static_cast<std::size_t>(hop) * static_cast<std::size_t>(info.channels));
    sf_count_t total = 0;
    const double maxFrames = options.maxSeconds * info.samplerate;
    int lastPercent = -1;
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            throw AnalysisError(AnalysisFailure::Cancelled, name + ": analysis cancelled");
        const sf_count_t n = sf_readf_float(sf.get(), block.data(), hop);
        if (n <= 0) break;
        double energy = 0;
        for (uint_t i = 0; i < hop; ++i) {
            float v = 0;
            if (static_cast<sf_count_t>(i) < n) {
                const float* frame = block.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(info.channels);
                for (int c = 0; c < info.channels; ++c) v += frame[c];
                v /= static_cast<float>(info.channels);
                if (!std::isfinite(v)) v = 0;
            }
            in->data[i] = v;
            energy += static_cast<double>(v) * v;
            d.peak = std::max(d.peak, std::fabs(v));
        }
        d.loudness.push_back(static_cast<float>(std::sqrt(energy / hop)));
        aubio().aubio_tempo_do(tempo.get(), in.get(), tempoOut.get());
        if (tempoOut->data[0] != 0) d.beats.push_back(aubio().aubio_tempo_get_last_s(tempo.get()));
        aubio().aubio_pvoc_do(pvoc.get(), in.get(), spectrum.get());
        aubio().aubio_filterbank_do(bank.get(), spectrum.get(), bandEnergy.get());
        float low = 0, mid = 0;
        for (std::size_t b = 0; b < kBands; ++b) {
            const float l = std::log1p(100.f * bandEnergy->data[b]);
            const float rise = std::max(0.f, l - lastLog[b]);
            lastLog[b] = l;
            (b < kLowBands ? low : mid) += rise;
        }
        d.lowFlux.push_back(low);
        d.midFlux.push_back(mid);
        total += n;
        if (static_cast<double>(total) > maxFrames)
            throw AnalysisError(AnalysisFailure::TooLong, name + ": longer than " + secondsText(options.maxSeconds) +
                                                              "; songs of at most that length can be played");
        if (progress && framesKnown) {
            const int percent = static_cast<int>(100.0 * static_cast<double>(total) / static_cast<double>(info.frames));
            if (percent != lastPercent) {
                lastPercent = percent;
                progress(std::min(1.0, percent / 100.0));
            }
        }
        if (n < static_cast<sf_count_t>(hop)) break;
    }
    if (sf_error(sf.get()) != SF_ERR_NO_ERROR)
        throw AnalysisError(AnalysisFailure::Truncated,
                            name + ": the audio breaks off after " + secondsText(static_cast<double>(total) / info.samplerate) +
                                " (" + sf_strerror(sf.get()) + ")");
    // A header that promises more than the file holds: the end of the song is missing.
    // MP3 headers count the encoder's padding too, so a little shortfall is normal.
    if (framesKnown && static_cast<double>(info.frames - total) >
                           std::max(0.5 * info.samplerate, 0.02 * static_cast<double>(info.frames)))
        throw AnalysisError(AnalysisFailure::Truncated,
                            name + ": the audio breaks off after " + secondsText(static_cast<double>(total) / info.samplerate) +
                                " of " + secondsText(static_cast<double>(info.frames) / info.samplerate));
    if (total == 0) throw AnalysisError(AnalysisFailure::Truncated, name + ": the file holds no audio");
    if (cutShort)
        throw AnalysisError(AnalysisFailure::Truncated, name + ": the audio breaks off after " +
                                                            secondsText(static_cast<double>(total) / info.samplerate) +
                                                            " (the file is shorter than its header says)");
    d.duration = static_cast<double>(total) / info.samplerate;
    for (std::size_t k = 0; k < d.lowFlux.size(); ++k) d.lowMean += d.lowFlux[k], d.midMean += d.midFlux[k];
    d.lowMean /= static_cast<float>(d.lowFlux.size());
    d.midMean /= static_cast<float>(d.midFlux.size());
    if (progress) progress(1.0);
    return d;
}

// Kick, bass and snare accent near `t`: each band's rise over its own mean, so loud bass does not drown
// the snare.
double accentAt(const Decoded& d, std::size_t hop) {
    return d.lowFlux[hop] / std::max(d.lowMean, 1e-6f) + d.midFlux[hop] / std::max(d.midMean, 1e-6f);
}

float accentNear(const Decoded& d, double t, double window) {
    const auto lo = static_cast<long>(std::floor((t - window) / d.hopSeconds - 0.5));
    const auto hi = static_cast<long>(std::ceil((t + window) / d.hopSeconds - 0.5));
    float low = 0, mid = 0;
    for (long k = std::max(0L, lo); k <= hi && k < static_cast<long>(d.lowFlux.size()); ++k) {
        low = std::max(low, d.lowFlux[static_cast<std::size_t>(k)]);
        mid = std::max(mid, d.midFlux[static_cast<std::size_t>(k)]);
    }
    return low / std::max(d.lowMean, 1e-6f) + mid / std::max(d.midMean, 1e-6f);
}

// Kick and bass alone near `t`.
float lowNear(const Decoded& d, double t, double window) {
    const auto lo = static_cast<long>(std::floor((t - window) / d.hopSeconds - 0.5));
    const auto hi = static_cast<long>(std::ceil((t + window) / d.hopSeconds - 0.5));
    float low = 0;
    for (long k = std::max(0L, lo); k <= hi && k < static_cast<long>(d.lowFlux.size()); ++k)
        low = std::max(low, d.lowFlux[static_cast<std::size_t>(k)]);
    return low / std::max(d.lowMean, 1e-6f);
}

// A beat tracker can lock onto the off-beat, for a stretch or a whole song, where hats and syncopated
// bass make the eighths between beats as busy as the beats. Where the kick, bass and snare accents of
// the in-between eighths outweigh those of the tracked beats over a few bars, the stretch is moved by
// half a beat.
std::vector<double> fixOffBeatStretches(const Decoded& d, const std::vector<double>& beats, double period) {
    const std::size_t n = beats.size();
    if (n < 8) return beats;
    const double window = std::min(0.035, period / 8);
    std::vector<double> onBeat(n), between(n);
    for (std::size_t i = 0; i < n; ++i) {
        onBeat[i] = accentNear(d, beats[i], window);
        const double next = i + 1 < n && beats[i + 1] - beats[i] < 1.5 * period ? beats[i + 1] : beats[i] + period;
        between[i] = accentNear(d, (beats[i] + next) / 2, window);
    }
    // Stretches of one phase: a gap that is not a whole number of beats starts a new one.
    std::vector<char> shift(n, 0);
    constexpr double kRatio = 1.15;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n) {
            const double k = std::round((beats[j] - beats[j - 1]) / period);
            if (k < 1 || std::fabs(beats[j] - beats[j - 1] - k * period) > 0.2 * period) break;
            ++j;
        }
        double b = 0, m = 0;
        for (std::size_t k = i; k < j; ++k) b += onBeat[k], m += between[k];
        if (j - i >= 4 && m > kRatio * b) std::fill(shift.begin() + static_cast<long>(i), shift.begin() + static_cast<long>(j), 1);
        i = j;
    }
    std::vector<double> out;
    for (std::size_t i = 0; i < n; ++i) {
        double t = beats[i];
        if (shift[i]) {
            const double next = i + 1 < n && beats[i + 1] - beats[i] < 1.5 * period ? beats[i + 1] : beats[i] + period;
            t = (beats[i] + next) / 2;
        }
        if (!out.empty() && t - out.back() < 0.6 * period) continue;
        out.push_back(t);
    }
    return out;
}

// The tracker's period is a whole number of its hops, and beats fitted to it inherit that rounding. The
// accent's self-similarity over four beats (and eight with `eightToo`: the longer lag is the finer
// measure), searched in fractions of a hop within `reach` of the tracked period, finds the period to a
// small fraction of a percent. `centred` takes the accent's mean out first, so the peak is the music's
// swing and not its level.
double refinePeriod(const Decoded& d, double period, double reach, bool centred, bool eightToo) {
    const std::size_t n = d.lowFlux.size();
    std::vector<float> e(n);
    double mean = 0;
    for (std::size_t k = 0; k < n; ++k) mean += e[k] = static_cast<float>(accentAt(d, k));
    mean /= static_cast<double>(std::max<std::size_t>(n, 1));
    if (centred)
        for (float& v : e) v -= static_cast<float>(mean);
    auto similarity = [&](double lag) {
        const auto whole = static_cast<std::size_t>(lag);
        const float frac = static_cast<float>(lag - static_cast<double>(whole));
        double r = 0;
        for (std::size_t k = 0; k + whole + 1 < n; ++k) r += e[k] * ((1 - frac) * e[k + whole] + frac * e[k + whole + 1]);
        return r / static_cast<double>(n - whole - 1);
    };
    const double beat = period / d.hopSeconds;  // in hops
    if (beat * 8 >= static_cast<double>(n)) return period;
    const bool eight = eightToo && beat * 16 < static_cast<double>(n);
    double bestBeat = beat, best = -1e300;
    // Steps of a twentieth of a hop at the longest lag.
    for (double b = beat * (1 - reach); b <= beat * (1 + reach); b += 0.05 / (eight ? 8 : 4)) {
        const double r = similarity(4 * b) + (eight ? similarity(8 * b) : 0);
        if (r > best) {
            best = r;
            bestBeat = b;
        }
    }
    return bestBeat * d.hopSeconds;
}

// The accent's normalised autocorrelation, its mean taken out: how strongly it repeats after a lag.
class AccentRepetition {
public:
    explicit AccentRepetition(const Decoded& d) : hop_(d.hopSeconds), e_(d.lowFlux.size()) {
        double mean = 0;
        for (std::size_t k = 0; k < e_.size(); ++k) mean += e_[k] = static_cast<float>(accentAt(d, k));
        mean /= static_cast<double>(std::max<std::size_t>(e_.size(), 1));
        for (float& v : e_) {
            v -= static_cast<float>(mean);
            energy_ += static_cast<double>(v) * v;
        }
    }
    double operator()(double lagSeconds) const {
        const std::size_t n = e_.size();
        const double lag = lagSeconds / hop_;
        const auto whole = static_cast<std::size_t>(lag);
        if (whole + 1 >= n || energy_ <= 0) return 0.0;
        const float frac = static_cast<float>(lag - static_cast<double>(whole));
        double s = 0;
        for (std::size_t k = 0; k + whole + 1 < n; ++k) s += e_[k] * ((1 - frac) * e_[k + whole] + frac * e_[k + whole + 1]);
        return s / energy_ * static_cast<double>(n) / static_cast<double>(n - whole - 1);
    }

private:
    double hop_;
    std::vector<float> e_;
    double energy_ = 0;
};

// How strongly the accent repeats at one, two and four beats. Noise and held sounds measure about 0.02
// or less, the music measured so far 0.04 and more.
double pulseStrength(const AccentRepetition& r, double period) { return (r(period) + r(2 * period) + r(4 * period)) / 3; }

// The tracker's beats slide against the music as its rounded period runs ahead or behind, then jump
// back. Each beat is put where the beats around it say, on the measured period, and nudged to where the
// accents of those beats line up best (never far enough to reach the off-beat).
std::vector<double> alignBeats(const Decoded& d, const std::vector<double>& beats, double period) {
    const std::size_t n = beats.size();
    std::vector<double> out(beats);
    constexpr int kReach = 4;
    const double window = std::min(0.035, period / 8);
    for (std::size_t i = 0; i < n; ++i) {
        // Neighbours in the same phase, numbered in whole periods from beat i.
        double sum = 0;
        int count = 0;
        std::vector<int> numbers;
        for (int dir : {-1, 1}) {
            double number = 0;
            for (int step = 1; step <= kReach; ++step) {
                const long j = static_cast<long>(i) + dir * step;
                if (j < 0 || j >= static_cast<long>(n)) break;
                const double gap = beats[static_cast<std::size_t>(j)] - beats[static_cast<std::size_t>(j - dir)];
                const double k = std::round(dir * gap / period);
                if (k < 1 || std::fabs(dir * gap - k * period) > 0.2 * period) break;
                number += dir * k;
                sum += beats[static_cast<std::size_t>(j)] - number * period - beats[i];
                ++count;
                numbers.push_back(static_cast<int>(number));
            }
        }
        const double centre = beats[i] + (count ? sum / (count + 1) : 0);
        numbers.push_back(0);
        double best = -1, bestShift = 0;
        for (double shift = -period / 6; shift <= period / 6; shift += d.hopSeconds / 2) {
            double score = 0;
            for (int k : numbers) score += accentNear(d, centre + k * period + shift, window);
            // A slight pull toward the fitted place keeps flat stretches where they are.
            score *= 1 - 0.5 * std::fabs(shift) / period;
            if (score > best) {
                best = score;
                bestShift = shift;
            }
        }
        out[i] = centre + bestShift;
    }
    for (std::size_t i = 1; i < n; ++i) out[i] = std::max(out[i], out[i - 1] + 0.5 * period);
    return out;
}

// The eighth-note grid the beats keep to, as a whole: each beat is an angle on a circle one eighth
// round, so beats on the beat and on the off-beat agree, and a stretch the tracker spent a sixteenth off
// pulls against the rest instead of moving it. The period is searched finely about `period`: over a
// whole song the grid pins it down far finer than any lag of a few beats.
struct Grid {
    double period = 0;    // seconds per beat
    double origin = 0;    // a point of the eighth grid
    double strength = 0;  // 0..1: how closely the beats keep to it
};
constexpr double kTwoPi = 6.283185307179586;

Grid eighthGridOf(const std::vector<double>& beats, double period) {
    Grid best{period, 0, -1};
    for (double p = period * 0.997; p <= period * 1.003; p += period * 0.00002) {
        double c = 0, s = 0;
        for (double b : beats) {
            const double th = kTwoPi * 2 * b / p;
            c += std::cos(th);
            s += std::sin(th);
        }
        const double r = std::hypot(c, s) / static_cast<double>(std::max<std::size_t>(beats.size(), 1));
        if (r > best.strength) best = {p, std::atan2(s, c) / kTwoPi * p / 2, r};
    }
    return best;
}

// The eighth grid of beats lo..hi-1 on `period`, its origin near beats[centre]; nearer beats weigh more.
Grid gridAround(const std::vector<double>& beats, std::size_t lo, std::size_t hi, std::size_t centre, double period) {
    const double t0 = beats[centre];
    const double reach = static_cast<double>(std::max(centre - lo, hi - 1 - centre)) + 2;
    double c = 0, s = 0, w = 0;
    for (std::size_t j = lo; j < hi; ++j) {
        const double wj = 1 - std::fabs(static_cast<double>(j) - static_cast<double>(centre)) / reach;
        const double th = kTwoPi * 2 * (beats[j] - t0) / period;
        c += wj * std::cos(th);
        s += wj * std::sin(th);
        w += wj;
    }
    return {period, t0 + std::atan2(s, c) / kTwoPi * period / 2, std::hypot(c, s) / std::max(w, 1e-9)};
}

// How closely the beats keep to the eighth grid of the half-minute around them (0..1), over the song.
double gridKeeping(const std::vector<double>& beats, double period) {
    constexpr std::size_t kReach = 32, kStep = 8;
    const std::size_t n = beats.size();
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t c = 0; c < n; c += kStep, ++count)
        sum += gridAround(beats, c >= kReach ? c - kReach : 0, std::min(n, c + kReach + 1), c, period).strength;
    return count ? sum / static_cast<double>(count) : 0;
}

// Puts every beat on the eighth grid that the beats of the half-minute around it keep to, on the beat or
// on the off-beat as most beats near it are: stretches the tracker spent a sixteenth off come back onto
// the grid, on the side of their neighbours.
std::vector<double> lockToGrid(const std::vector<double>& beats, double period) {
    constexpr std::size_t kGridReach = 64;  // beats each side that set the grid
    constexpr std::size_t kSideReach = 16;  // beats each side that choose the beat from the off-beat
    constexpr std::size_t kBlock = 8;       // beats that share one grid
    const std::size_t n = beats.size();
    std::vector<double> out;
    out.reserve(n);
    const double half = period / 2;
    Grid g;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % kBlock == 0) {
            const std::size_t c = std::min(n - 1, i + kBlock / 2);
            g = gridAround(beats, c >= kGridReach ? c - kGridReach : 0, std::min(n, c + kGridReach + 1), c, period);
        }
        int votes[2] = {0, 0};
        for (std::size_t j = i >= kSideReach ? i - kSideReach : 0; j < std::min(n, i + kSideReach + 1); ++j) {
            const double m = (beats[j] - g.origin) / half;
            if (std::fabs(m - std::round(m)) <= 0.25) ++votes[static_cast<long>(std::round(m)) & 1];
        }
        const long side = votes[1] > votes[0] ? 1 : 0;
        const double m = (beats[i] - g.origin) / half;
        double k = std::round(m);
        if ((static_cast<long>(k) & 1) != side) k = m > k ? k + 1 : k - 1;
        const double t = g.origin + k * half;
        if (!out.empty() && t - out.back() < 0.6 * period) continue;
        out.push_back(t);
    }
    return out;
}

// Where the tempo moves, one grid cannot hold it and the locked beats miss the accents the aligned beats
// land on. Per 16 beats, a stretch whose locked beats carry much less accent keeps the aligned ones.
std::vector<double> keepWhereAccented(const Decoded& d, const std::vector<double>& locked,
                                      const std::vector<double>& aligned, double period) {
    constexpr double kLeastShare = 0.75;
    if (locked.empty() || aligned.empty()) return aligned;
    const double w = std::min(0.035, period / 8);
    const double span = 16 * period;
    std::vector<double> out;
    std::size_t ia = 0, il = 0;
    for (double from = std::min(aligned.front(), locked.front()); ia < aligned.size() || il < locked.size(); from += span) {
        double sa = 0, sl = 0;
        std::size_t ja = ia, jl = il;
        while (ja < aligned.size() && aligned[ja] < from + span) sa += accentNear(d, aligned[ja++], w);
        while (jl < locked.size() && locked[jl] < from + span) sl += accentNear(d, locked[jl++], w);
        const bool useLocked = sl >= kLeastShare * sa;
        const std::vector<double>& src = useLocked ? locked : aligned;
        for (std::size_t k = useLocked ? il : ia; k < (useLocked ? jl : ja); ++k)
            if (out.empty() || src[k] - out.back() >= 0.6 * period) out.push_back(src[k]);
        ia = ja;
        il = jl;
    }
    return out;
}

// A tracker can beat twice for each beat of the music: every other tracked beat is then the off-beat,
// and carries much less of the accent. The two readings are weighed by that contrast against a prior on
// tempo (log-normal about 120 BPM, an octave wide, as is usual), so a song that is fast and that accents
// every other beat is read at half the rate; a fast song whose beats are struck alike is not.
std::vector<double> halveIfSlower(const Decoded& d, const std::vector<double>& beats, double& period) {
    constexpr double kCentre = 120, kWidth = 1;  // BPM, octaves
    constexpr double kEvidence = 0.2;            // weight of the log of the accent contrast
    constexpr double kMargin = 0.02;
    const double leastContrast = std::log(1.1);  // the prior alone never halves a tempo
    if (beats.size() < 32) return beats;
    const Grid g = eighthGridOf(beats, period);
    const double w = std::min(0.035, period / 8);
    double accent[2] = {0, 0};
    for (double b : beats) accent[std::lround((b - g.origin) / period) & 1] += accentNear(d, b, w);
    if (accent[0] <= 0 || accent[1] <= 0) return beats;
    auto cost = [&](double bpm) {
        const double o = std::log2(bpm / kCentre);
        return o * o / (2 * kWidth * kWidth);
    };
    const double bpm = 60 / period;
    const double contrast = std::log(std::max(accent[0], accent[1]) / std::min(accent[0], accent[1]));
    const double gain = kEvidence * contrast - (cost(bpm / 2) - cost(bpm));
    if (contrast < leastContrast || gain <= kMargin) return beats;
    const long strong = accent[1] > accent[0] ? 1 : 0;
    std::vector<double> out;
    for (double b : beats)
        if ((std::lround((b - g.origin) / period) & 1) == strong) out.push_back(b);
    period *= 2;
    return out;
}

// Music that groups its sixteenths in threes (3+3+2) can make a tracker beat every dotted eighth, at
// 4/3 of the tempo. Then the accent repeats more strongly at 4/3 of the tracked period than at it. So can
// a song in three that the tracker counts in four. The beats are then laid out afresh on the longer
// period, where the kick and bass line up best.
std::vector<double> onDottedPulse(const Decoded& d, const std::vector<double>& beats, double& period, double from,
                                  double to) {
    constexpr double kLeastGain = 1.2;
    const double longer = period * 4 / 3;
    const AccentRepetition r(d);
    const double atLonger = pulseStrength(r, longer);
    // Music in three whose tracker counts four to the bar: the accent repeats at the bar (four tracked
    // beats) and at the beat (4/3 of a tracked one) more than at the tracked beat, and hardly at three
    // tracked beats, which is no whole number of beats of the music.
    constexpr double kBarOverThree = 3;
    const bool inThree = r(longer) > r(period) && r(4 * period) >= kLeastPulse &&
                         r(4 * period) > kBarOverThree * std::max(r(3 * period), 0.01);
    const bool dotted = atLonger >= kLeastPulse && atLonger >= kLeastGain * pulseStrength(r, period);
    if (!dotted && !inThree) return beats;
    // Period and phase together: the grid whose beats gather the most accent over the whole song.
    const double w = std::min(0.035, longer / 8);
    double best = -1, bestStart = from, p = longer;
    for (double q = longer * 0.99; q <= longer * 1.01; q += longer * 0.0002)
        for (double start = from; start < from + q; start += d.hopSeconds / 2) {
            double sum = 0;
            for (double t = start; t <= to; t += q) sum += lowNear(d, t, w);
            if (sum > best) {
                best = sum;
                bestStart = start;
                p = q;
            }
        }
    std::vector<double> out;
    for (double t = bestStart; t <= to; t += p) out.push_back(t);
    period = p;
    return out;
}

struct Candidate {
    double t;
    double value;  // what keeping it adds to the string
};

// Picks the string: the best-scoring chain whose gaps stay within [minGap, maxGap].
std::vector<double> chooseTimes(const std::vector<Candidate>& c, double first, double last, const AnalysisOptions& o) {
    const std::size_t n = c.size();
    if (n == 0) return {};
    constexpr double kNone = -1e18;
    std::vector<double> best(n, kNone);
    std::vector<long> from(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        double bestPrev = c[i].t - first <= o.maxGap ? 0.0 : kNone;
        long prev = -1;
        bool windowHasOne = false;
        for (long j = static_cast<long>(i) - 1; j >= 0; --j) {
            const double gap = c[i].t - c[static_cast<std::size_t>(j)].t;
            if (gap < o.minGap) continue;
            if (gap > o.maxGap) break;
            windowHasOne = true;
            if (best[static_cast<std::size_t>(j)] > bestPrev) {
                bestPrev = best[static_cast<std::size_t>(j)];
                prev = j;
            }
        }
        // Nothing in reach (a long break in the music): bridge from the nearest earlier time.
        if (!windowHasOne && prev < 0 && bestPrev <= kNone) {
            for (long j = static_cast<long>(i) - 1; j >= 0; --j)
                if (c[i].t - c[static_cast<std::size_t>(j)].t >= o.minGap && best[static_cast<std::size_t>(j)] > kNone) {
                    prev = j;
                    bestPrev = best[static_cast<std::size_t>(j)];
                    break;
                }
        }
        if (bestPrev <= kNone) continue;
        best[i] = bestPrev + c[i].value;
        from[i] = prev;
    }
    long end = -1;
    for (std::size_t i = 0; i < n; ++i) {
        if (best[i] <= kNone) continue;
        if (last - c[i].t > o.maxGap) continue;
        if (end < 0 || best[i] > best[static_cast<std::size_t>(end)]) end = static_cast<long>(i);
    }
    if (end < 0)  // the chain cannot reach the end within maxGap: take the latest that is reachable
        for (long i = static_cast<long>(n) - 1; i >= 0 && end < 0; --i)
            if (best[static_cast<std::size_t>(i)] > kNone) end = i;
    std::vector<double> out;
    for (long i = end; i >= 0; i = from[static_cast<std::size_t>(i)]) out.push_back(c[static_cast<std::size_t>(i)].t);
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace

AudioAnalysis analyzeAudio(const fs::path& file, const AnalysisOptions& options, const AnalysisProgress& progress,
                           const std::atomic<bool>* cancel) {
    const std::string name = file.filename().string();
    const Decoded d = decode(file, options, progress, cancel);

    AudioAnalysis a;
    a.duration = d.duration;
    a.sampleRate = d.sampleRate;
    a.channels = d.channels;
    if (d.duration < options.minSeconds)
        throw AnalysisError(AnalysisFailure::TooShort, name + ": " + secondsText(d.duration) + " long; songs need at least " +
                                                           secondsText(options.minSeconds));
    constexpr float kSilenceFloor = 0.001f;  // -60 dBFS
    if (d.peak < kSilenceFloor) throw AnalysisError(AnalysisFailure::Silent, name + ": the audio is silent");

    // Where the music plays: from the first to the last hop within 40 dB of the loudest.
    float loudest = 0;
    for (float l : d.loudness) loudest = std::max(loudest, l);
    const float floor = std::max(loudest * 0.01f, kSilenceFloor * 0.1f);
    std::size_t firstHop = 0, lastHop = d.loudness.size();
    while (firstHop < d.loudness.size() && d.loudness[firstHop] < floor) ++firstHop;
    while (lastHop > firstHop && d.loudness[lastHop - 1] < floor) --lastHop;
    const double musicStart = static_cast<double>(firstHop) * d.hopSeconds;
    const double musicEnd = static_cast<double>(lastHop) * d.hopSeconds;
    if (musicEnd - musicStart < options.minSeconds)
        throw AnalysisError(AnalysisFailure::TooShort, name + ": only " + secondsText(musicEnd - musicStart) +
                                                           " of it is not silent; songs need at least " +
                                                           secondsText(options.minSeconds));

    for (double b : d.beats)
        if (b >= musicStart - 0.05 && b <= musicEnd + 0.05) a.beats.push_back(b);
    constexpr std::size_t kFewestBeats = 16;
    if (a.beats.size() < kFewestBeats)
        throw AnalysisError(AnalysisFailure::NoSteadyBeat, name + ": no steady beat was found (" +
                                                               std::to_string(a.beats.size()) + " beats)");
    std::vector<double> gaps;
    for (std::size_t i = 1; i < a.beats.size(); ++i) gaps.push_back(a.beats[i] - a.beats[i - 1]);
    const double period0 = median(gaps);
    double sum = 0;
    std::size_t steady = 0;
    for (double g : gaps)
        if (std::fabs(g - period0) <= 0.06 * period0) {
            sum += g;
            ++steady;
        }
    double period = steady ? sum / static_cast<double>(steady) : period0;
    // The tempo from lines fitted through runs of beats that keep one phase, each beat numbered by the
    // whole periods since the run began: single gaps carry the tracker's hop-sized jitter, long runs do
    // not. Runs are weighted by how many periods they span.
    {
        double slopeSum = 0, weight = 0;
        std::vector<double> n, t;
        auto closeRun = [&] {
            if (n.size() >= 8) {
                double mn = 0, mt = 0;
                for (std::size_t i = 0; i < n.size(); ++i) mn += n[i], mt += t[i];
                mn /= static_cast<double>(n.size());
                mt /= static_cast<double>(t.size());
                double num = 0, den = 0;
                for (std::size_t i = 0; i < n.size(); ++i)
                    num += (n[i] - mn) * (t[i] - mt), den += (n[i] - mn) * (n[i] - mn);
                if (den > 0) {
                    slopeSum += num / den * n.back();
                    weight += n.back();
                }
            }
            n.clear();
            t.clear();
        };
        for (std::size_t i = 0; i < a.beats.size(); ++i) {
            if (i > 0) {
                const double k = std::round(gaps[i - 1] / period);
                if (k < 1 || k > 4 || std::fabs(gaps[i - 1] - k * period) > 0.1 * period) closeRun();
                else if (!n.empty()) {
                    n.push_back(n.back() + k);
                    t.push_back(a.beats[i]);
                    continue;
                }
            }
            n.push_back(0);
            t.push_back(a.beats[i]);
        }
        closeRun();
        if (weight > 0 && std::fabs(slopeSum / weight - period) < 0.06 * period) period = slopeSum / weight;
    }
    // Where the beats kept one phase the line through them is the finer measure; where they slid (the
    // fit then disagrees with the accent), the accent's period is the one to trust.
    if (period > 0) {
        const double refined = refinePeriod(d, period, 0.04, false, false);
        if (std::fabs(period / refined - 1) > 0.005) period = refined;
        // Then the fine measure within half a percent, from the accent's swing about its mean and over
        // eight beats as well as four: a longer lag pins the period down finer.
        period = refinePeriod(d, period, 0.005, true, true);
    }
    a.tempo = period > 0 ? 60.0 / period : 0;
    a.confidence = gaps.empty() ? 0 : static_cast<double>(steady) / static_cast<double>(gaps.size());
    if (period <= 0)
        throw AnalysisError(AnalysisFailure::NoSteadyBeat,
                            name + ": no steady beat was found (beat steadiness " + formatTime(a.confidence) + ")");
    a.beats = onDottedPulse(d, a.beats, period, musicStart, musicEnd);
    a.beats = fixOffBeatStretches(d, a.beats, period);
    a.beats = alignBeats(d, a.beats, period);
    // Put on the period, a slide onto the off-beat shows as a half-beat step: judge the stretches again.
    a.beats = fixOffBeatStretches(d, a.beats, period);
    // The beats as one grid: the period over the whole song, and each stretch on its eighth grid.
    {
        const Grid g = eighthGridOf(a.beats, period);
        period = g.period;
        a.tempo = 60 / period;
        a.beats = keepWhereAccented(d, lockToGrid(a.beats, period), a.beats, period);
        a.beats = halveIfSlower(d, a.beats, period);
        a.tempo = 60 / period;
    }
    // A tracker that wavers between readings of a steady song still leaves beats the grid holds: only
    // unsteady beats that no grid holds either are refused.
    if (a.confidence < options.minConfidence && gridKeeping(a.beats, period) < kSteadyGrid)
        throw AnalysisError(AnalysisFailure::NoSteadyBeat,
                            name + ": no steady beat was found (beat steadiness " + formatTime(a.confidence) + ")");
    // Noise and beatless textures still give a tracker something to follow: a real beat is accented
    // against the sixteenths between beats.
    {
        const double w = std::min(0.035, period / 8);
        double on = 0, off = 0;
        for (double b : a.beats) {
            on += accentNear(d, b, w);
            off += (accentNear(d, b + period / 4, w) + accentNear(d, b + 3 * period / 4, w)) / 2;
        }
        const double clarity = off > 0 ? on / off : 0;
        // How much the accent varies from hop to hop: steady noise and held tones have no attacks to land on.
        double mean = 0, var = 0;
        for (std::size_t k = 0; k < d.lowFlux.size(); ++k) mean += accentAt(d, k);
        mean /= static_cast<double>(d.lowFlux.size());
        for (std::size_t k = 0; k < d.lowFlux.size(); ++k) var += (accentAt(d, k) - mean) * (accentAt(d, k) - mean);
        const double variation = mean > 0 ? std::sqrt(var / static_cast<double>(d.lowFlux.size())) / mean : 0;
        // Noise has neither; a song whose sounds swell more than they strike still repeats at its beat
        // (over two and four beats, or over three).
        const AccentRepetition rep(d);
        const double pulse = std::max(pulseStrength(rep, period), (rep(period) + rep(3 * period)) / 2);
        if (variation < kLeastVariation && pulse < kLeastPulse)
            throw AnalysisError(AnalysisFailure::NoSteadyBeat, name + ": no steady beat was found (the sound has no "
                                                                      "attacks to land on)");
        if (clarity < kLeastClarity)
            throw AnalysisError(AnalysisFailure::NoSteadyBeat, name + ": no steady beat was found (the beats are no "
                                                                      "stronger than what lies between them)");
    }
    gaps.clear();
    for (std::size_t i = 1; i < a.beats.size(); ++i) gaps.push_back(a.beats[i] - a.beats[i - 1]);
    if (a.confidence < options.warnConfidence)
        a.warnings.push_back("the beat is not steady everywhere (steadiness " + formatTime(a.confidence) +
                             "); some platforms may miss the music");

    // Candidates: every beat, and the eighth between two regular beats, each scored by how strongly the
    // music accents it against the beats around it.
    struct Raw {
        double t;
        bool onBeat;
        double s;
    };
    std::vector<Raw> raw;
    const double window = std::min(0.04, period / 8);
    for (std::size_t i = 0; i < a.beats.size(); ++i) {
        raw.push_back({a.beats[i], true, accentNear(d, a.beats[i], window)});
        if (i + 1 < a.beats.size() && std::fabs(gaps[i] - period) <= 0.15 * period) {
            const double mid = (a.beats[i] + a.beats[i + 1]) / 2;
            raw.push_back({mid, false, accentNear(d, mid, window)});
        }
    }
    std::vector<Candidate> candidates;
    constexpr double kNearby = 8;  // seconds each side that set the local level of accent
    std::size_t lo = 0, hi = 0;
    std::vector<double> local;
    double lastTime = std::min(musicEnd, d.duration - 0.5);
    // A ringing or fading tail sounds on after the last note: the string ends with the last beat that is
    // still struck (a quarter of the song's usual beat accent).
    {
        std::vector<double> onBeats;
        for (const Raw& r : raw)
            if (r.onBeat) onBeats.push_back(r.s);
        const double struck = 0.25 * median(onBeats);
        for (auto it = raw.rbegin(); it != raw.rend(); ++it)
            if (it->onBeat && it->s >= struck) {
                lastTime = std::min(lastTime, it->t + 0.05);
                break;
            }
    }
    for (const Raw& r : raw) {
        if (r.t < options.leadIn || r.t > lastTime) continue;
        while (lo < raw.size() && raw[lo].t < r.t - kNearby) ++lo;
        hi = std::max(hi, lo);
        while (hi < raw.size() && raw[hi].t <= r.t + kNearby) ++hi;
        local.clear();
        for (std::size_t k = lo; k < hi; ++k)
            if (raw[k].onBeat) local.push_back(raw[k].s);
        const double level = std::max(median(local), 1e-6);
        const double score = std::min(r.s / level, 3.0);
        const double value = r.onBeat ? score - 0.35 : 0.8 * score - 1.2;
        candidates.push_back({r.t, value});
    }
    a.times = chooseTimes(candidates, std::max(musicStart, 0.0), lastTime, options);
    if (a.times.size() < 8)
        throw AnalysisError(AnalysisFailure::NoSteadyBeat, name + ": too few beats to build a level on");
    for (std::size_t i = 0; i < a.times.size(); ++i) {
        if (i) a.beatString += '#';
        a.beatString += formatTime(a.times[i]);
    }
    return a;
}

}  // namespace Belvoric::Audio
