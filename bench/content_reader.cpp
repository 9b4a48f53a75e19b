// Content reader throughput: decryption, MIDI parse and note generation of a large song,
// next to libsmf loading the same file and raw OpenSSL EVP decrypting the same buffer.
// Prints the ratios and the peak memory of one whole load at the end.
#include <time.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "game/content/crypto_helper.h"
#include "game/content/note_generation.h"

#ifdef SKYBEAT_HAVE_LIBSMF
#include <smf.h>
#endif

using namespace Belvoric;
using Bytes = std::vector<std::uint8_t>;

namespace {

// ---- the song: 16 tracks, about 2 million events, about 8 MB -------------------------

class Lcg {
public:
    // Needs n above 0. The result, 0 to n - 1, comes from the top 31 bits of the state, because
    // the low bits of a generator modulo 2^64 repeat after short periods.
    std::uint32_t next(std::uint32_t n) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33) % n;
    }
private:
    // The fixed seed makes the song the same bytes in every run and process, so figures from
    // separate runs can be compared.
    std::uint64_t state_ = 0x5eed;
};

// Writes a MIDI variable-length quantity. The 7-bit groups are collected lowest first and pushed
// in reverse, so the one group without the 0x80 flag comes last: 200 is collected as 48, 81 and
// written as 81 48. The four-byte buffer limits v to values below 2^28.
void vlq(Bytes& out, std::uint32_t v) {
    std::uint8_t buf[4];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7F));
    while (n) out.push_back(buf[--n]);
}

// The length goes out as one plain byte, so data must stay under 128 bytes; a longer block would
// need vlq. The helper does not touch the caller's running status, which a meta event cancels.
void meta(Bytes& t, std::uint32_t delta, std::uint8_t type, const Bytes& data) {
    vlq(t, delta);
    t.push_back(0xFF);
    t.push_back(type);
    t.push_back(static_cast<std::uint8_t>(data.size()));
    t.insert(t.end(), data.begin(), data.end());
}

// No F7 escape packets: libsmf aborts on them.
Bytes makeTrack(int index, std::size_t events, Lcg& rng) {
    Bytes t;
    const std::string name = "Track " + std::to_string(index);
    meta(t, 0, 0x03, Bytes(name.begin(), name.end()));
    if (index == 0) {
        // 0x07A120 is 500,000 microseconds per quarter note, or 120 beats per minute.
        meta(t, 0, 0x51, {0x07, 0xA1, 0x20});
        // The denominator is stored as a power of two, so 4, 2 means 4/4.
        meta(t, 0, 0x58, {4, 2, 24, 8});
    }
    const std::uint8_t ch = static_cast<std::uint8_t>(index % 16);
    std::vector<std::uint8_t> open;  // keys sounding
    std::uint8_t running = 0;
    // Starts at 2 for the track name and the closing end-of-track event, so a track after the
    // first holds exactly `events` events whenever that is at least 2.
    std::size_t n = t.empty() ? 0 : 2;
    // Running status: a channel message with the same status byte as the one before leaves that
    // byte out. Zero matches no status, so setting `running` to 0 forces the next message to write
    // its own.
    auto status = [&](std::uint8_t s) {
        if (s != running) t.push_back(s);
        running = s;
    };
    while (n < events) {
        // One draw picks both the kind of event and the range of the gap before it, so the
        // branches below are slices of 0 to 999: r < 8 is 0.8 percent of the events, r from 11 to
        // 14 is 0.4 percent.
        const std::uint32_t r = rng.next(1000);
        // At least a quarter of the gaps are zero, which makes events of one track fall on the
        // same tick. The delta is written before the branch, so each branch must add exactly one
        // event.
        std::uint32_t delta = rng.next(4) == 0 ? 0 : rng.next(r < 600 ? 320 : 100);
        vlq(t, delta);
        if (r < 8) {  // controller
            status(static_cast<std::uint8_t>(0xB0 | ch));
            // Stops at controller 119, since 120 to 127 are channel mode messages such as all
            // notes off.
            t.push_back(static_cast<std::uint8_t>(rng.next(120)));
            t.push_back(static_cast<std::uint8_t>(rng.next(128)));
        } else if (r < 10) {  // pitch bend
            status(static_cast<std::uint8_t>(0xE0 | ch));
            t.push_back(static_cast<std::uint8_t>(rng.next(128)));
            t.push_back(static_cast<std::uint8_t>(rng.next(128)));
        } else if (r < 11) {  // program change
            status(static_cast<std::uint8_t>(0xC0 | ch));
            t.push_back(static_cast<std::uint8_t>(rng.next(128)));
        } else if (r < 15) {  // sysex of 8 to 40 bytes, as GS and XG set-ups are
            // This n hides the event counter inside the branch. It is the number of data bytes, 6
            // to 37.
            const std::uint32_t n = 6 + rng.next(32);
            t.push_back(0xF0);
            // The stored length counts the closing F7 but not the leading F0, hence n + 1. The
            // data bytes stay below 0x80, so none can be taken for a status byte.
            vlq(t, n + 1);
            for (std::uint32_t i = 0; i < n; ++i) t.push_back(static_cast<std::uint8_t>(rng.next(128)));
            t.push_back(0xF7);
            // A sysex event cancels running status in a MIDI file; without the reset the next
            // channel message could lack its status byte.
            running = 0;
        } else if (r < 18) {  // lyric
            // The delta is already out, so the event is written by hand instead of through meta.
            // 0x0C is the 12 characters of four times "la ".
            t.insert(t.end(), {0xFF, 0x05, 0x0C, 'l', 'a', ' ', 'l', 'a', ' ', 'l', 'a', ' ', 'l', 'a', ' '});
            running = 0;
        } else if (open.size() < 6 && (open.empty() || r < 560)) {
            status(static_cast<std::uint8_t>(0x90 | ch));
            // Keys run from 60 to 103. A key that is already sounding can be drawn again; it is
            // then listed twice in `open` and needs two note-offs to leave it.
            const std::uint8_t key = static_cast<std::uint8_t>(60 + rng.next(44));
            open.push_back(key);
            t.push_back(key);
            // Velocity starts at 1 because a note-on with velocity 0 means note-off.
            t.push_back(static_cast<std::uint8_t>(1 + rng.next(127)));
        } else {
            // `open` cannot be empty here, since the branch above takes that case whatever r is;
            // the draw therefore has a range of at least 1.
            const std::size_t i = rng.next(static_cast<std::uint32_t>(open.size()));
            const std::uint8_t key = open[i];
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            // Most sequencers write 0x80 note-offs, which break running status.
            if (r % 20 < 17) {
                status(static_cast<std::uint8_t>(0x80 | ch));
                t.push_back(key);
                t.push_back(0x40);
            } else {
                // The other form of note-off, a note-on with velocity 0, shares its status with
                // real note-ons and so can continue their running status.
                status(static_cast<std::uint8_t>(0x90 | ch));
                t.push_back(key);
                t.push_back(0);
            }
        }
        ++n;
    }
    meta(t, 0, 0x2F, {});
    return t;
}

// Builds a format 1 file with 480 ticks per quarter note (0x01E0). The events are split evenly,
// 125,000 per track by default, with any remainder dropped. One generator runs through all tracks,
// so changing what one track draws changes the tracks after it too.
Bytes makeSong(std::size_t kEvents = 2'000'000) {
    constexpr int kTracks = 16;
    Lcg rng;
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks, 0x01, 0xE0};
    for (int i = 0; i < kTracks; ++i) {
        const Bytes t = makeTrack(i, kEvents / kTracks, rng);
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        // The chunk length is four bytes, highest first: 300 bytes of track become 00 00 01 2C.
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(t.size() >> s));
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// Shared by the encrypting and decrypting sides, which must derive the same key; a change to the
// salt, passphrase or iteration count has to reach both.
Content::ContentSettings benchSettings() {
    Content::ContentSettings s;
    s.passphrase = "benchmark passphrase";
    s.kdf.salt = {1, 2, 3, 4, 5, 6, 7, 8};
    s.kdf.iterations = 1000;
    return s;
}

// Members are initialised in the order they are declared, and the later ones use the earlier: the
// key needs the settings, the content needs the song and the key. Reordering them would read
// members not yet built.
struct Song {
    Bytes midi = makeSong();
    Content::ContentSettings settings = benchSettings();
    Content::ContentKey key = Content::ContentKey::fromSettings(settings);
    Bytes content = Content::CryptoHelper::encrypt(midi, key);
};

// Built on the first call and kept until exit. The benchmarks call it ahead of their timing loops,
// so generating and encrypting the song is not timed.
const Song& song() {
    static const Song s;
    return s;
}

// ---- ours -----------------------------------------------------------------------------

// The library's whole path: key derivation, decryption, parse, merge and Easy notes.
std::size_t loadSong(const Bytes& content, const Content::ContentSettings& settings) {
    std::size_t notes = 0;
    // The callback writes to a local by reference and the count is returned right after the call,
    // so this relies on the callback having run by then; if it has not, the result is 0.
    Data::NoteGeneration::LoadFileContent(
        content, static_cast<std::int32_t>(Data::Difficulty::Easy), [&](const Data::NoteList& n) { notes = n.size(); },
        nullptr, Content::ContentKey::fromSettings(settings));
    return notes;
}

void BM_DecryptParseNotes(benchmark::State& state) {
    const Song& s = song();
    std::size_t notes = 0;
    for (auto _ : state) benchmark::DoNotOptimize(notes = loadSong(s.content, s.settings));
    // Throughput here is per byte of encrypted content, whereas the parse and scan benchmarks
    // count MIDI bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.content.size()));
    state.counters["notes"] = static_cast<double>(notes);
    state.counters["MB"] = static_cast<double>(s.content.size()) / 1e6;
}
// The reader spreads a large file over a few threads: CPU time counts them all.
BENCHMARK(BM_DecryptParseNotes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_ParseNotes(benchmark::State& state) {
    const Song& s = song();
    std::size_t events = 0;
    for (auto _ : state) {
        // Parsed anew on each pass, so generate never meets a file that an earlier pass has worked
        // on. Freeing the file at the end of the pass is part of the time.
        Synth::BinaryContent::BinaryContentFile file(s.midi);
        events = 0;
        for (const auto& t : file.tracks) events += t.midiEvents.size();
        benchmark::DoNotOptimize(Data::ContentNoteGenerator::generate(file, 1));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.midi.size()));
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_ParseNotes)->Unit(benchmark::kMillisecond);

// The streaming reader the game and the beat-string tool use: only the band's note events kept.
void BM_ScanNotes(benchmark::State& state) {
    const Song& s = song();
    std::size_t notes = 0;
    for (auto _ : state) {
        const Data::NoteScan scan(s.midi, 1);
        // Reset on each pass, so the counter reports the notes of one scan, not the sum over all
        // iterations. The notes arrive in pieces, whose sizes are added up.
        notes = 0;
        scan.notes([&](std::span<const Data::NoteData> piece) { notes += piece.size(); });
        benchmark::DoNotOptimize(notes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.midi.size()));
    state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_ScanNotes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same with the beat string written out (to nowhere), as `skybeat-content beats` does.
void BM_ScanBeatString(benchmark::State& state) {
    const Song& s = song();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Data::NoteScan scan(s.midi, 1);
        bytes = 0;
        // The text is counted and dropped, which keeps file or terminal output out of the figure.
        Data::writeBeatString(scan, [&](std::string_view piece) { bytes += piece.size(); });
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.midi.size()));
    state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ScanBeatString)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_Parse(benchmark::State& state) {
    const Song& s = song();
    for (auto _ : state) {
        Synth::BinaryContent::BinaryContentFile file(s.midi);
        benchmark::DoNotOptimize(file.tracks.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.midi.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// The two halves of note generation, each on a freshly parsed file (the parse is not timed):
// the merge of the tracks alone, and the walk of an already merged file.
void BM_Combine(benchmark::State& state) {
    const Song& s = song();
    for (auto _ : state) {
        // Parsing and freeing both happen with the timer paused. The file sits behind a pointer so
        // that it can be freed at a chosen point, and the timer must be running again when the
        // pass ends, as the library stops it itself after the last one.
        state.PauseTiming();
        auto file = std::make_unique<Synth::BinaryContent::BinaryContentFile>(s.midi);
        state.ResumeTiming();
        file->CombineTracks();
        benchmark::DoNotOptimize(file->combinedTrack->midiEvents.data());
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.midi.size()));
}
BENCHMARK(BM_Combine)->Unit(benchmark::kMillisecond);

void BM_NotesOfMerged(benchmark::State& state) {
    const Song& s = song();
    Synth::BinaryContent::BinaryContentFile file(s.midi);
    // Merged once before the loop, so the merge is not timed and every pass walks the same file.
    file.CombineTracks();
    for (auto _ : state) benchmark::DoNotOptimize(Data::ContentNoteGenerator::generate(file, 1));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.midi.size()));
}
BENCHMARK(BM_NotesOfMerged)->Unit(benchmark::kMillisecond);

// ---- libsmf: load the same bytes and count the note-ons ---------------------------------
// smf_delete is quadratic in the events of a track (tens of seconds here), so it is no part of the
// figure: each load runs in a child process that times load + count on its own CPU clock, reports
// it and exits without freeing.

#ifdef SKYBEAT_HAVE_LIBSMF
double libsmfLoadAndCountMs(const Bytes& midi, long* noteOns) {
    int fd[2];
    if (pipe(fd) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        timespec a{}, b{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
        smf_t* smf = smf_load_from_memory(midi.data(), static_cast<int>(midi.size()));
        // Stays -1 when the load fails, which BM_LibsmfLoad turns into an error instead of a count
        // of zero.
        long n = -1;
        if (smf) {
            n = 0;
            // libsmf numbers tracks and events from 1, so both loops include the upper bound.
            for (int ti = 1; ti <= smf->number_of_tracks; ++ti) {
                smf_track_t* track = smf_get_track_by_number(smf, ti);
                for (int ei = 1; ei <= track->number_of_events; ++ei) {
                    const smf_event_t* e = smf_track_get_event_by_number(track, ei);
                    // The mask drops the channel, so 0x90 to 0x9F all match. Velocity 0 is left
                    // out because it ends a note; the length test comes first so that byte 2
                    // exists.
                    if (e->midi_buffer_length >= 3 && (e->midi_buffer[0] & 0xF0) == 0x90 && e->midi_buffer[2] != 0) ++n;
                }
            }
        }
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
        // Milliseconds and count travel as two doubles in one 16-byte write, small enough for a
        // pipe to take whole.
        const double result[2] = {(b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6, static_cast<double>(n)};
        if (write(fd[1], result, sizeof result) != sizeof result) _exit(1);
        // _exit skips the exit handlers and the flushing of stdio, so output still buffered by the
        // parent at the fork is not printed a second time.
        _exit(0);
    }
    // The parent must drop its own write end before reading. Otherwise a child that dies without
    // writing would leave read waiting for an end of file that never comes.
    close(fd[1]);
    double result[2] = {-1, -1};
    if (read(fd[0], result, sizeof result) != sizeof result) result[0] = -1;
    close(fd[0]);
    int status = 0;
    // Reaps the child, so that repeated iterations do not pile up zombies. The exit status is not
    // needed: a missing result has already shown up as a short read.
    waitpid(pid, &status, 0);
    *noteOns = static_cast<long>(result[1]);
    return result[0];
}
#endif

// Manual time: the child's CPU time of load + count.
void BM_LibsmfLoad(benchmark::State& state) {
#ifdef SKYBEAT_HAVE_LIBSMF
    const Song& s = song();
    long noteOns = 0;
    for (auto _ : state) {
        const double ms = libsmfLoadAndCountMs(s.midi, &noteOns);
        if (ms < 0 || noteOns < 0) {
            state.SkipWithError("libsmf failed to load the song");
            return;
        }
        // The library expects seconds for manual time. The parent's own clock would also count the
        // fork and the wait.
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["note_ons"] = static_cast<double>(noteOns);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.midi.size()));
#else
    // The benchmark stays registered without the library and reports an error, which Collector
    // leaves out, so main prints no comparison with libsmf.
    state.SkipWithError("built without libsmf (Debian libsmf-dev)");
#endif
}
BENCHMARK(BM_LibsmfLoad)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- decryption against raw EVP -------------------------------------------------------

Bytes rawEvpDecrypt(const Bytes& in, const std::uint8_t* key, const std::uint8_t* iv) {
    // EVP may write up to one block more than its input during an update, hence the 16 spare
    // bytes.
    Bytes out(in.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n1 = 0, n2 = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
    EVP_DecryptUpdate(ctx, out.data(), &n1, in.data(), static_cast<int>(in.size()));
    // Update holds back the last block, because it may be padding; Final strips the padding and
    // writes the rest behind the first n1 bytes. For 30 bytes of plain text in 32 of cipher text,
    // n1 is 16 and n2 is 14.
    EVP_DecryptFinal_ex(ctx, out.data() + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n1 + n2));
    return out;
}

void BM_DecryptOurs(benchmark::State& state) {
    const Song& s = song();
    // Uses the key derived once in Song, so this and the raw EVP run below time the cipher plus
    // the allocation and release of the output.
    for (auto _ : state) benchmark::DoNotOptimize(Content::CryptoHelper::decrypt(s.content, s.key).data());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.content.size()));
}
BENCHMARK(BM_DecryptOurs)->Unit(benchmark::kMillisecond);

void BM_DecryptRawEvp(benchmark::State& state) {
    const Song& s = song();
    for (auto _ : state) benchmark::DoNotOptimize(rawEvpDecrypt(s.content, s.key.key().data(), s.key.iv().data()).data());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.content.size()));
}
BENCHMARK(BM_DecryptRawEvp)->Unit(benchmark::kMillisecond);

// The same with the key derivation (SHA-256 + PBKDF2) on every call.
void BM_DecryptContentFileOurs(benchmark::State& state) {
    const Song& s = song();
    for (auto _ : state) benchmark::DoNotOptimize(Content::CryptoHelper::DeCryptContentFile(s.content, s.settings).data());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.content.size()));
}
BENCHMARK(BM_DecryptContentFileOurs)->Unit(benchmark::kMillisecond);

void BM_DecryptContentFileRawEvp(benchmark::State& state) {
    const Song& s = song();
    for (auto _ : state) {
        std::uint8_t password[32], material[48];
        unsigned int len = 0;
        // The passphrase is hashed first, and the 32 raw digest bytes serve as the PBKDF2
        // password. Their length is passed explicitly because a digest may contain zero bytes.
        EVP_Digest(s.settings.passphrase.data(), s.settings.passphrase.size(), password, &len, EVP_sha256(), nullptr);
        // The 48 bytes are the 32-byte key followed by the 16-byte IV. SHA-1 yields 20 bytes per
        // PBKDF2 block, so this takes three blocks, each with the full iteration count: 3,000
        // rounds at the 1,000 set in benchSettings.
        PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password), 32, s.settings.kdf.salt.data(),
                          static_cast<int>(s.settings.kdf.salt.size()), static_cast<int>(s.settings.kdf.iterations),
                          EVP_sha1(), 48, material);
        benchmark::DoNotOptimize(rawEvpDecrypt(s.content, material, material + 32).data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.content.size()));
}
BENCHMARK(BM_DecryptContentFileRawEvp)->Unit(benchmark::kMillisecond);

// ---- summary --------------------------------------------------------------------------

class Collector : public benchmark::ConsoleReporter {
public:
    // CPU time, so that other processes on the machine do not count; with repetitions, the median.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // A failed run has no usable time. Leaving it out of the maps is what makes main skip
            // the lines that depend on it.
            if (r.error_occurred) continue;
            // Single runs are stored too; the median is reported after the repetitions and
            // overwrites them under the same name. Mean and deviation must not get in.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            // A manual-time run reports its own CPU clock (a child process's) as its time.
            seconds[r.run_name.function_name] = r.run_name.time_type == "manual_time"
                                                    ? r.GetAdjustedRealTime()
                                                    : r.GetAdjustedCPUTime();
            wall[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        // Passes the runs on to the base class, which prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;  // in each benchmark's time unit (all ms)
    std::map<std::string, double> wall;
};

// Peak resident memory of a fresh process that builds the content file and loads it once.
long peakMemoryKiB(long* baselineKiB) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFd[0]);
        long before = 0;
        Bytes content;
        {
            Bytes midi = makeSong();
            content = Content::CryptoHelper::EnCryptContentFile(midi, benchSettings());
        }
        // ru_maxrss is a high-water mark that does not fall when `midi` is freed above. The value
        // read here is thus the peak of building and encrypting the song, and the final peak
        // cannot be lower.
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        before = ru.ru_maxrss;
        benchmark::DoNotOptimize(loadSong(content, benchSettings()));
        if (write(pipeFd[1], &before, sizeof before) != sizeof before) _exit(1);
        _exit(0);
    }
    close(pipeFd[1]);
    long before = -1;
    if (read(pipeFd[0], &before, sizeof before) != sizeof before) before = -1;
    close(pipeFd[0]);
    int status = 0;
    rusage ru{};
    // wait4 returns the usage of this one child, while RUSAGE_CHILDREN would mix in other children
    // already waited for.
    wait4(pid, &status, 0, &ru);
    *baselineKiB = before;
    return ru.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    // For the whole-process figures (bench/tools/content_whole_process.sh): write the song as a
    // plain MIDI file, with this many events, and stop.
    if (const char* out = std::getenv("SKYBEAT_BENCH_SONG_OUT")) {
        const char* n = std::getenv("SKYBEAT_BENCH_SONG_EVENTS");
        // Text that is not a number gives 0, and then each track holds just its opening meta
        // events and the end of track.
        const Bytes midi = makeSong(n ? std::strtoull(n, nullptr, 10) : 2'000'000);
        FILE* f = std::fopen(out, "wb");
        const bool ok = f && std::fwrite(midi.data(), 1, midi.size(), f) == midi.size();
        if (f) std::fclose(f);
        std::printf("%s: %zu bytes\n", out, midi.size());
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    long baseline = 0;
    // Runs before the first call of song(), since a forked child would otherwise start with the
    // parent's song in its memory and show a higher peak.
    const long peak = peakMemoryKiB(&baseline);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    // Each lookup below is guarded by count, because operator[] would insert a zero for a
    // benchmark that was filtered out or failed, and the ratio would then divide by it.
    auto& t = collector.seconds;
    const Song& s = song();
    std::size_t events = 0;
    {
        Synth::BinaryContent::BinaryContentFile file(s.midi);
        for (const auto& tr : file.tracks) events += tr.midiEvents.size();
    }
    std::printf("\nsong: %zu tracks, %zu events, %.2f MB MIDI, %.2f MB content file\n", std::size_t{16}, events,
                s.midi.size() / 1e6, s.content.size() / 1e6);
    // The stored times are milliseconds, hence the 1e3: 8 MB in 50 ms is 8 / 0.05 = 160 MB/s.
    if (t.count("BM_DecryptParseNotes"))
        std::printf("decrypt + parse + notes: %.1f MB/s (target >= 100)\n",
                    s.content.size() / 1e6 / (t["BM_DecryptParseNotes"] / 1e3));
    if (t.count("BM_ParseNotes") && t.count("BM_LibsmfLoad"))
        std::printf("parse + notes (whole file kept) vs libsmf load: %.1fx faster\n",
                    t["BM_LibsmfLoad"] / t["BM_ParseNotes"]);
    // CPU time adds up the reader's threads and wall time does not. With libsmf at 600 ms and a
    // scan of 50 ms CPU and 20 ms wall, the line shows 12x and 30x.
    if (t.count("BM_ScanNotes") && t.count("BM_LibsmfLoad"))
        std::printf("scan + notes vs libsmf load: %.1fx faster in CPU time (all threads), %.1fx in wall time "
                    "(target >= 10)\n",
                    t["BM_LibsmfLoad"] / t["BM_ScanNotes"], t["BM_LibsmfLoad"] / collector.wall["BM_ScanNotes"]);
    if (t.count("BM_ScanBeatString") && t.count("BM_LibsmfLoad"))
        std::printf("scan + notes + beat string vs libsmf load: %.1fx faster\n",
                    t["BM_LibsmfLoad"] / t["BM_ScanBeatString"]);
    if (t.count("BM_DecryptParseNotes") && t.count("BM_LibsmfLoad"))
        std::printf("decrypt + parse + notes vs libsmf load: %.1fx faster\n",
                    t["BM_LibsmfLoad"] / t["BM_DecryptParseNotes"]);
    // Raw time over our time, so 100% is equal speed and more is faster: 9 ms raw against 10 ms is
    // 90%.
    if (t.count("BM_DecryptOurs") && t.count("BM_DecryptRawEvp"))
        std::printf("decryption vs raw EVP, derived key: %.0f%% (target >= 90)\n",
                    100.0 * t["BM_DecryptRawEvp"] / t["BM_DecryptOurs"]);
    if (t.count("BM_DecryptContentFileOurs") && t.count("BM_DecryptContentFileRawEvp"))
        std::printf("decryption vs raw EVP, with key derivation: %.0f%% (target >= 90)\n",
                    100.0 * t["BM_DecryptContentFileRawEvp"] / t["BM_DecryptContentFileOurs"]);
    if (peak > 0)
        std::printf("peak memory of one load (fresh process, content file held): %.1f MB; %.1f MB before the load "
                    "(target < 150)\n",
                    peak / 1024.0, baseline / 1024.0);
    return 0;
}
