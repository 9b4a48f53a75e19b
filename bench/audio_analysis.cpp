// How well and how fast the beat analysis of imported songs works.
//
// Prints three tables, then runs the timing benchmark:
// - every built-in song: its shipped audio analysed and compared with the beat grid of its own MIDI
//   content (tempo map): beat F-measure (70 ms window), tempo found vs written, and the beat string's
//   share on the eighth-note grid, its density and its agreement with the song's catalog beat string;
// - songs it has never seen: each AUDIO in --renders DIR beside NAME.mid (tools/render_midi.sh makes
//   them with fluidsynth from MIDI files of the shared corpus);
// - speed and memory: a 4-minute MP3 (built from a built-in song's audio by libsndfile's MP3 encoder)
//   analysed by skybeat-content, with its real-time ratio and peak memory.
// `--report-only` skips the Google Benchmark run, `--no-built-ins` and `--no-speed` their tables;
// `--detail AUDIO MIDI` prints, per 10 s of one song,
// where its tracked beats and beat-string times fall against the MIDI beat grid.
#include <benchmark/benchmark.h>

#include <sndfile.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/content/audio_analysis.h"
#include "game/content/beat_evaluation.h"
#include "game/content/content_settings.h"
#include "game/content/crypto_helper.h"

namespace fs = std::filesystem;
using namespace Belvoric;
using namespace Belvoric::Audio;

namespace {

// The folder is fixed when the bench is compiled, so the assets are not looked up beside the
// executable.
const fs::path kAssets = fs::path(SKYBEAT_SOURCE_DIR) / "assets";

// A file that cannot be opened gives an empty vector rather than an exception, so a missing file
// shows up only when its bytes are parsed.
std::vector<std::uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits '#'-separated seconds: "0.5#1.25" gives 0.5 and 1.25. A missing last '#' is handled by
// clamping find's npos to the length, a trailing '#' adds nothing, and empty text gives an empty
// list. An empty entry between two '#' makes stod throw.
std::vector<double> parseTimes(const std::string& s) {
    std::vector<double> out;
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t end = std::min(s.find('#', start), s.size());
        out.push_back(std::stod(s.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

// One song's line in a table. If error is set, the figures are not to be read. onGrid is a share
// from 0 to 1, printed as a percentage, and vsCatalog stays at -1 until a comparison with the
// catalog string has been made.
struct Row {
    std::string name;
    double midiTempo = 0, tempo = 0, fMeasure = 0, onGrid = 0, perFourSeconds = 0, vsCatalog = -1, seconds = 0;
    std::string error;
};

// Returns true only if each row meets its goals. A song whose analysis failed counts as a miss,
// while an empty list counts as met. tempoGoal is a fraction, so 0.01 allows one percent.
bool printRows(const std::vector<Row>& rows, bool withCatalog, double fGoal, double tempoGoal) {
    bool allMet = true;
    std::printf("%-26s %9s %9s %7s %6s %7s %6s%s %s\n", "song", "midi bpm", "found", "tempo", "F", "on 1/8", "per4s",
                withCatalog ? "  vs str" : "", "goals");
    for (const Row& r : rows) {
        if (!r.error.empty()) {
            std::printf("%-26s analysis failed: %s\n", r.name.c_str(), r.error.c_str());
            allMet = false;
            continue;
        }
        const double tErr = tempoError(r.tempo, r.midiTempo);
        // Four conditions must hold together. The agreement with the catalog string is printed but
        // takes no part in the verdict.
        const bool met = r.fMeasure >= fGoal && tErr <= tempoGoal && r.onGrid >= 0.9 && r.perFourSeconds >= 1;
        allMet = allMet && met;
        std::printf("%-26s %9.2f %9.2f %6.2f%% %6.3f %6.1f%% %6.2f", r.name.c_str(), r.midiTempo, r.tempo, tErr * 100,
                    r.fMeasure, r.onGrid * 100, r.perFourSeconds);
        if (withCatalog) std::printf("  %6.3f", r.vsCatalog);
        std::printf(" %s\n", met ? "met" : "MISSED");
    }
    return allMet;
}

// Turns an exception into the row's error text, so one unreadable song becomes a failed line and
// the table goes on with the next.
Row measure(const std::string& name, const fs::path& audio, const std::vector<std::uint8_t>& midi) {
    Row r;
    r.name = name;
    try {
        const MidiTiming timing = midiTiming(midi);
        const AudioAnalysis a = analyzeAudio(audio);
        r.midiTempo = timing.tempo;
        r.tempo = a.tempo;
        r.fMeasure = beatFMeasure(timing.beats, a.beats).fMeasure;
        r.onGrid = shareOnGrid(a.times, eighthGrid(timing.beats));
        // Beat-string times per four seconds of audio: 90 times in 180 s are 90 / 45 = 2.
        r.perFourSeconds = static_cast<double>(a.times.size()) / (a.duration / 4);
        r.seconds = a.duration;
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

bool builtInTable() {
    std::printf("\n== built-in songs: shipped audio vs the MIDI content's beat grid (goal F >= 0.90, tempo within 1%%)\n");
    const auto catalog = nlohmann::json::parse(readAll(kAssets / "songs" / "catalog.json"));
    const auto key = Content::ContentKey::fromSettings(
        Content::loadContentSettings(Content::contentSettingsPath(kAssets / "data")));
    std::vector<Row> rows;
    for (const auto& s : catalog.at("songs")) {
        const std::string bin = s.value("Name_Bin", "");
        const fs::path audio = kAssets / "audio" / (bin + ".mp3");
        // Catalog entries without a file name or without shipped audio are left out of the table
        // and do not count as misses.
        if (bin.empty() || !fs::exists(audio)) continue;
        const auto midi = Content::CryptoHelper::decrypt(readAll(kAssets / "data" / (bin + ".bin")), key);
        Row r = measure(s.value("Name_Song", bin), audio, midi);
        // The song is analysed a second time because measure keeps only the figures, not the
        // times. That call has no try around it, so it is made only for a song that has just been
        // analysed without an error.
        if (r.error.empty()) {
            const AudioAnalysis a = analyzeAudio(audio);
            r.vsCatalog = beatFMeasure(parseTimes(s.value("Time_Beat", "")), a.times, 0.07, 0).fMeasure;
        }
        rows.push_back(r);
    }
    const bool ok = printRows(rows, true, 0.90, 0.01);
    std::printf("(vs str: F-measure of the analysed beat string against the song's own catalog beat string)\n");
    return ok;
}

bool rendersTable(const fs::path& dir) {
    std::printf("\n== songs it has never seen: %s (goal tempo within 2%%, 90%% on the eighth grid, 1 time per 4 s)\n",
                dir.c_str());
    std::vector<Row> rows;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        // The comparison is case-sensitive, so a file ending in ".MP3" is not picked up.
        const auto ext = e.path().extension();
        if (ext == ".wav" || ext == ".mp3" || ext == ".ogg" || ext == ".flac") files.push_back(e.path());
    }
    // directory_iterator gives files in no fixed order; sorting keeps the rows comparable from run
    // to run.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        // take1.ogg is paired with take1.mid in the same folder. Audio without such a partner has
        // no grid to compare with and is skipped.
        fs::path mid = f;
        mid.replace_extension(".mid");
        if (!fs::exists(mid)) continue;
        rows.push_back(measure(f.filename().string(), f, readAll(mid)));
    }
    // F-measure against a corpus file's grid is shown for information: those goals are tempo, grid, density.
    bool ok = true;
    std::printf("%-26s %9s %9s %7s %6s %7s %6s %s\n", "song", "midi bpm", "found", "tempo", "F", "on 1/8", "per4s", "goals");
    for (const Row& r : rows) {
        if (!r.error.empty()) {
            std::printf("%-26s analysis failed: %s\n", r.name.c_str(), r.error.c_str());
            ok = false;
            continue;
        }
        const double tErr = tempoError(r.tempo, r.midiTempo);
        const bool met = tErr <= 0.02 && r.onGrid >= 0.9 && r.perFourSeconds >= 1;
        ok = ok && met;
        std::printf("%-26s %9.2f %9.2f %6.2f%% %6.3f %6.1f%% %6.2f %s\n", r.name.c_str(), r.midiTempo, r.tempo, tErr * 100,
                    r.fMeasure, r.onGrid * 100, r.perFourSeconds, met ? "met" : "MISSED");
    }
    return ok;
}

// A 4-minute MP3 from a built-in song's audio, repeated.
fs::path makeLongMp3() {
    // The process id in the name keeps two benches running at once from writing the same file. The
    // caller has to delete the file; an empty path means it could not be made.
    const fs::path out = fs::temp_directory_path() / ("skybeat-bench-4min-" + std::to_string(::getpid()) + ".mp3");
    // libsndfile wants the format field to be zero when it opens a file for reading, hence the
    // braces.
    SF_INFO inInfo{};
    SNDFILE* in = sf_open((kAssets / "audio" / "neon_rooftops.mp3").c_str(), SFM_READ, &inInfo);
    if (!in) return {};
    std::vector<float> song(static_cast<std::size_t>(inInfo.frames * inInfo.channels));
    // The number of frames really read is used from here on, since it can be lower than the count
    // in the header.
    const sf_count_t got = sf_readf_float(in, song.data(), inInfo.frames);
    sf_close(in);
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = 2;
    outInfo.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* o = sf_open(out.c_str(), SFM_WRITE, &outInfo);
    if (!o) return {};
    std::vector<float> stereo(static_cast<std::size_t>(got) * 2);
    // Copies the first channel of the source to both sides, whatever its channel count. With a
    // stereo source, frame 3 reads sample 6 and fills samples 6 and 7.
    for (sf_count_t i = 0; i < got; ++i)
        stereo[static_cast<std::size_t>(2 * i)] = stereo[static_cast<std::size_t>(2 * i + 1)] =
            song[static_cast<std::size_t>(i * inInfo.channels)];
    sf_count_t written = 0;
    while (written < 240 * inInfo.samplerate) {
        // The last copy is cut to end at 240 s: a 100 s song is written as 100, 100 and 40 s.
        const sf_count_t n = std::min<sf_count_t>(got, 240 * inInfo.samplerate - written);
        sf_writef_float(o, stereo.data(), n);
        written += n;
    }
    sf_close(o);
    return out;
}

// Runs the analysis in a child process, so that the peak memory is the tool's own and not that of
// this bench, which has held whole songs by now. The time is the best of three runs, the memory
// the worst.
bool speedTable(const char* argv0) {
    std::printf("\n== speed and memory: a 4-minute stereo MP3 on one core (goal under 2 s, under 100 MB)\n");
    const fs::path mp3 = makeLongMp3();
    if (mp3.empty()) {
        std::printf("could not write the MP3 (libsndfile without an MP3 encoder)\n");
        return false;
    }
    std::error_code ec;
    // The tool is expected beside this executable. If the /proc link cannot be read, the folder is
    // taken from argv[0].
    fs::path tool = fs::read_symlink("/proc/self/exe", ec).parent_path() / "skybeat-content";
    if (ec) tool = fs::path(argv0).parent_path() / "skybeat-content";
    double best = 1e9;
    long maxKb = 0;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            // The child's standard output is discarded so that it does not land in the table; its
            // error output still shows.
            const int devnull = ::open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            execl(tool.c_str(), "skybeat-content", "analyze", mp3.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl failed. _exit leaves the stdio buffers copied by fork alone;
            // exit would flush them and print pending text twice.
            _exit(127);
        }
        int status = 0;
        rusage use{};
        // wait4 gives the resource use of this one child, where getrusage would add up all
        // children waited for so far.
        wait4(pid, &status, 0, &use);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The status printed is the raw wait value: a tool that could not be started exits with
        // 127 and shows as 127 * 256 = 32512.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("skybeat-content analyze failed (status %d)\n", status);
            fs::remove(mp3, ec);
            return false;
        }
        const double cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
        // Takes the smaller of processor time and wall time, so waiting for the disk or for other
        // processes does not count. A processor time of zero means too little was recorded, and
        // wall time is used.
        best = std::min(best, std::max(cpu, 0.0) > 0 ? std::min(cpu, wall) : wall);
        maxKb = std::max(maxKb, use.ru_maxrss);
    }
    fs::remove(mp3, ec);
    // Linux reports ru_maxrss in kilobytes, so the limit is 102400.
    const bool met = best < 2.0 && maxKb < 100 * 1024;
    std::printf("analysis of 240 s: %.2f s (%.0fx real time), peak memory %.1f MB %s\n", best, 240 / best, maxKb / 1024.0,
                met ? "met" : "MISSED");
    return met;
}

// Phase of `t` on the grid, in beats (-0.5..0.5: 0 on the beat, +-0.5 on the eighth between).
double gridPhase(const std::vector<double>& grid, double t) {
    const auto it = std::upper_bound(grid.begin(), grid.end(), t);
    // Times before the first beat, or from the last beat on, have no beat on both sides to measure
    // between. They return 0, which looks the same as being on the beat.
    if (it == grid.begin() || it == grid.end()) return 0;
    const double a = *(it - 1), b = *it;
    double p = (t - a) / (b - a);
    // The second half of a beat is counted back from the next one. Between beats at 10.0 and 10.5,
    // a time of 10.4 gives 0.8 and so -0.2: a fifth of a beat early.
    if (p >= 0.5) p -= 1;
    return p;
}

int detail(const fs::path& audio, const fs::path& midiFile) {
    const MidiTiming timing = midiTiming(readAll(midiFile));
    AudioAnalysis a;
    try {
        a = analyzeAudio(audio);
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    std::printf("%s: midi %.2f bpm, found %.2f, confidence %.2f, %zu beats, %zu string times\n",
                audio.filename().c_str(), timing.tempo, a.tempo, a.confidence, a.beats.size(), a.times.size());
    std::printf("phase in beats per 10 s: tracked beats (median, share within 70 ms) | string (on-beat, eighth, off)\n");
    const auto grid8 = eighthGrid(timing.beats);
    // The windows include their start but not their end, so a beat at exactly 20 s is counted
    // once, in the window from 20.
    for (double from = 0; from < a.duration; from += 10) {
        std::vector<double> ph;
        int near = 0;
        for (double b : a.beats)
            if (b >= from && b < from + 10) {
                ph.push_back(gridPhase(timing.beats, b));
                // Finds the first grid beat not more than 70 ms before b, then checks that it is
                // not more than 70 ms after. For b = 12.04 the search starts at 11.97, and a beat
                // at 12.0 counts.
                const auto it = std::lower_bound(timing.beats.begin(), timing.beats.end(), b - 0.07);
                if (it != timing.beats.end() && *it <= b + 0.07) ++near;
            }
        int on = 0, eighth = 0, off = 0;
        for (double t : a.times)
            if (t >= from && t < from + 10) {
                // The beats are tried before the eighths, so a time within reach of both counts as
                // on the beat.
                const auto it = std::lower_bound(timing.beats.begin(), timing.beats.end(), t - 0.07);
                const auto it8 = std::lower_bound(grid8.begin(), grid8.end(), t - 0.07);
                if (it != timing.beats.end() && *it <= t + 0.07) ++on;
                else if (it8 != grid8.end() && *it8 <= t + 0.07) ++eighth;
                else ++off;
            }
        std::sort(ph.begin(), ph.end());
        // With an even count this is the upper of the two middle values. Phases near half a beat
        // change sign, so +0.49 and -0.49 are close neighbours although they sort to opposite
        // ends.
        const double med = ph.empty() ? 0 : ph[ph.size() / 2];
        std::printf("%5.0f s  beats %2zu  phase %+.2f  near %3.0f%%  |  string %2d %2d %2d\n", from, ph.size(), med,
                    ph.empty() ? 0.0 : 100.0 * near / static_cast<double>(ph.size()), on, eighth, off);
    }
    return 0;
}

// Times the analysis inside this process, unlike the speed table, which also pays for starting a
// program.
void BM_AnalyzeBuiltInSong(benchmark::State& state) {
    const fs::path audio = kAssets / "audio" / "neon_rooftops.mp3";
    for (auto _ : state) benchmark::DoNotOptimize(analyzeAudio(audio));
}
// A fixed count of three stops the library from choosing its own number of repeats for such a slow
// call.
BENCHMARK(BM_AnalyzeBuiltInSong)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    bool reportOnly = false, builtIns = true, speed = true;
    std::string renders;
    // Arguments not known here are collected for Google Benchmark, which expects the program name
    // first. An option that lacks its value, such as a final --renders, ends up here too.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--report-only")) reportOnly = true;
        else if (!std::strcmp(argv[i], "--no-built-ins")) builtIns = false;
        else if (!std::strcmp(argv[i], "--no-speed")) speed = false;
        else if (!std::strcmp(argv[i], "--renders") && i + 1 < argc) renders = argv[++i];
        else if (!std::strcmp(argv[i], "--detail") && i + 2 < argc) return detail(argv[i + 1], argv[i + 2]);
        else rest.push_back(argv[i]);
    }
    // A table that is switched off counts as met.
    bool ok = !builtIns || builtInTable();
    // The table is called on the left of && so that it is still printed after an earlier one has
    // missed its goals.
    if (!renders.empty()) ok = rendersTable(renders) && ok;
    if (speed) ok = speedTable(argv[0]) && ok;
    std::printf("\n%s\n", ok ? "all goals met" : "some goals missed");
    if (!reportOnly) {
        // Initialize takes the count by pointer because it removes the arguments it recognises.
        int n = static_cast<int>(rest.size());
        benchmark::Initialize(&n, rest.data());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    // The exit code reflects the goals of the tables alone; the benchmark timings do not affect
    // it.
    return ok ? 0 : 1;
}
