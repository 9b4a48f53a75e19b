#include "game/content/note_generation.h"

#include "game/content/note_generation_internal.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace Belvoric::Data {
namespace {

std::array<std::int8_t, 256> makeBandTable() {
    std::array<std::int8_t, 256> table{};
    for (int key = 0; key < 256; ++key) {
        table[key] = static_cast<std::int8_t>(Difficulty::Easy);
        for (int d = 0; d < 5; ++d) {
            if (ContentNoteGenerator::lowestNotes[d] <= key && ContentNoteGenerator::highestNotes[d] >= key) {
                table[key] = static_cast<std::int8_t>(d);
                break;
            }
        }
    }
    return table;
}

}  // namespace

namespace detail {

const std::array<std::int8_t, 256> kBand = makeBandTable();

float secondsPerTickOf(std::uint32_t mpqn, std::int32_t division) {
    if (division == 0) throw NoteGenerationError("MIDI header has 0 ticks per quarter note");
    return (static_cast<float>(mpqn) / 1000000.0f) / static_cast<float>(division);
}

std::bitset<256> bandKeys(std::int32_t difficulty) {
    std::bitset<256> keys;
    for (int key = 0; key < 256; ++key) keys[static_cast<std::size_t>(key)] = kBand[key] == difficulty;
    return keys;
}

}  // namespace detail

namespace {

using Synth::BinaryContent::BinaryContentEvent;
using Synth::BinaryContent::BinaryContentFile;
using Synth::BinaryContent::MidiChannelEvent;
using Synth::BinaryContent::MidiMetaEvent;

constexpr std::array<const char*, 5> kDifficultyNames{"SuperEasy", "Easy", "Normal", "Advanced", "SuperHard"};

// Note-ons and note-offs alternate without a pattern and about half the closed notes fall
// in another band, so the walk selects instead of branching: every channel note event
// writes the slot above its key's open stack and a note past the end of the list, which
// only a note-off of the band that closes an open note then keeps.
struct Walk {
    float secondsPerTick;
    std::int32_t difficulty;
    NoteData* first;  // the list
    NoteData* next;   // where the next note goes; a pointer, so that no number store aliases it
    std::array<std::uint32_t, 256> depth{};
    std::array<std::uint64_t, 256 * detail::kOpenSlots> slots{};  // per key, ticks of the open note-ons
    std::array<std::vector<std::uint64_t>, 256> spill;  // deeper open notes, rarely any

    void write(std::uint8_t key, std::uint64_t start, std::uint64_t end, bool keep) {
        const std::uint64_t ticks = end >= start ? end - start : 0;
        // Ticks stay below 2^48, so the signed conversion rounds as the unsigned one would.
        const float length = static_cast<float>(static_cast<std::int64_t>(ticks)) * secondsPerTick;
        // A mask, as the compiler turns a select of the length into a branch.
        const std::uint32_t longNote = 0u - std::uint32_t{ticks > ContentNoteGenerator::kShortNoteTicks};
        NoteData& note = *next;
        note.timeAppear = static_cast<float>(static_cast<std::int64_t>(start)) * secondsPerTick;
        note.nodeID = key;
        note.duration = std::bit_cast<float>(std::bit_cast<std::uint32_t>(length) & longNote);
        note.stringIndex = key % 12;
        note.noteOrder = static_cast<std::int32_t>(next - first);
        note.type = static_cast<std::int32_t>(note.duration > 0);  // Multi, else Single
        note.isSlash = false;
        note.isShake = false;
        next += keep;
    }

    void visit(const BinaryContentEvent& e) {
        if (e.midiMetaEvent != MidiMetaEvent::None) return;
        const bool on = e.midiChannelEvent == MidiChannelEvent::Note_On;
        const bool off = e.midiChannelEvent == MidiChannelEvent::Note_Off;
        if (!on && !off) return;
        note(e.parameter1, e.deltaTimeFromStart, on, off);
    }

    void note(std::uint8_t key, std::uint64_t tick, bool on, bool off) {
        const std::uint32_t d = depth[key];
        const bool inBand = detail::kBand[key] == difficulty;
        if (d < detail::kOpenSlots) [[likely]] {
            std::uint64_t* stack = &slots[std::size_t{key} * detail::kOpenSlots];
            const bool closes = off && d != 0;  // a note-off with nothing open makes no note
            const std::uint64_t start = stack[(d - 1) & (detail::kOpenSlots - 1)];  // read before the write
            stack[d] = tick;  // above the stack: a push keeps it, anything else ignores it
            depth[key] = d + on - closes;
            write(key, start, tick, closes && inBand);
            return;
        }
        std::uint64_t start = 0;
        const std::uint64_t* table = &slots[std::size_t{key} * detail::kOpenSlots];
        if (detail::deepNoteEvent(depth[key], table, spill[key], tick, on, start)) write(key, start, tick, inBand);
    }
};

}  // namespace

const char* toString(Difficulty difficulty) {
    const auto i = static_cast<std::size_t>(difficulty);
    return i < kDifficultyNames.size() ? kDifficultyNames[i] : "NUM_TYPE";
}

std::optional<Difficulty> parseDifficulty(std::string_view text) {
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string wanted = lower(text);
    for (std::size_t i = 0; i < kDifficultyNames.size(); ++i)
        if (wanted == lower(kDifficultyNames[i]) || wanted == std::to_string(i)) return static_cast<Difficulty>(i);
    return std::nullopt;
}

std::int32_t ContentNoteGenerator::GetSuitableDifficulty(std::uint8_t note) { return detail::kBand[note]; }

NoteList ContentNoteGenerator::generate(BinaryContentFile& file, std::int32_t difficulty) {
    // The first tempo in file order; later tempo changes are not used.
    for (const auto& track : file.tracks) {
        auto it = std::find_if(track.midiEvents.begin(), track.midiEvents.end(), [](const BinaryContentEvent& e) {
            return e.midiMetaEvent == MidiMetaEvent::Tempo && e.midiChannelEvent == MidiChannelEvent::None;
        });
        if (it != track.midiEvents.end()) {
            file.MicroSecondsPerQuarterNote(it->value);
            break;
        }
    }
    const float secondsPerTick = detail::secondsPerTickOf(file.MPQN, file.mheader.deltaTicksPerQuarterNote);

    std::size_t bound = 0;  // every note closes on a note-off of its band
    for (int key = 0; key < 256; ++key)
        if (detail::kBand[key] == difficulty) bound += file.noteOffCount(static_cast<std::uint8_t>(key));

    // One note past the bound for the slot every note event writes.
    NoteList notes(bound + 1);
    auto walk = std::make_unique<Walk>();  // about 23 KB of tables: off the stack
    walk->secondsPerTick = secondsPerTick;
    walk->difficulty = difficulty;
    walk->first = walk->next = notes.data();

    // The merge shows its events as it goes; a file merged before is walked afterwards.
    if (!file.CombineTracks([w = walk.get()](const BinaryContentEvent& e) { w->visit(e); })) {
        if (const auto* combined = file.CombinedTrack()) {
            for (const BinaryContentEvent* e : combined->midiEvents) walk->visit(*e);
        } else if (file.tracks.size() == 1) {
            for (const BinaryContentEvent& e : file.tracks[0].midiEvents) walk->visit(e);
        }
    }
    notes.resize(static_cast<std::size_t>(walk->next - walk->first));
    return notes;
}

namespace {

bool reportEmpty(std::span<const std::uint8_t> source, const OnErrorFn& OnError, const ContentLog& log) {
    if (!source.empty()) return false;
    emit(log, LogLevel::Warning, "Trying to parse note data from empty MIDI content, stopping progress...");
    if (OnError) OnError("MIDI file is empty");
    return true;
}

// A cut file still gives notes (the missing bytes read as zeros), but far fewer than the song has.
void reportTruncation(const std::vector<std::string>& truncation, const ContentLog& log) {
    for (const std::string& line : truncation) emit(log, LogLevel::Warning, "Content is not whole: " + line);
}

void finish(const NoteScan& scan, const OnProgressFn& OnProgress, const OnCompleteFn& OnComplete,
            const OnErrorFn& OnError) {
    NoteList notes;
    try {
        notes = scan.notes();
    } catch (const NoteGenerationError& e) {
        if (OnError) OnError(e.what());
        return;
    }
    if (OnProgress) OnProgress(1.0f, notes);
    if (OnComplete) OnComplete(notes);
}

}  // namespace

void ContentNoteGenerator::GenerateNotes(std::span<const std::uint8_t> source, std::int32_t difficulty,
                                         const OnProgressFn& OnProgress, const OnCompleteFn& OnComplete,
                                         const OnErrorFn& OnError, const ContentLog& log) const {
    if (reportEmpty(source, OnError, log)) return;
    const NoteScan scan(source, difficulty);
    reportTruncation(scan.truncation(), log);
    finish(scan, OnProgress, OnComplete, OnError);
}

void NoteGeneration::LoadFileContent(std::span<const std::uint8_t> data, std::int32_t difficulty,
                                     const NoteCallback& callbackNoteData, const ErrorCallback& errorLog,
                                     const Content::ContentKey& key, const ContentLog& log) {
    std::optional<NoteScan> scan;
    {
        // The scan holds what it needs: the plaintext goes before the notes are made.
        const Content::Bytes plain = Content::CryptoHelper::decrypt(data, key);
        if (reportEmpty(plain, errorLog, log)) return;
        scan.emplace(plain, difficulty);
    }
    reportTruncation(scan->truncation(), log);
    finish(*scan, nullptr, callbackNoteData, errorLog);
}

namespace {

// The shortest decimal that reads back as the float, in fixed form, as std::to_chars gives it,
// for the values beat strings hold (2^-13 <= v < 2^23); nullptr for the rest. About a tenth of
// the cost of the general routine.
//
// A float is m / 2^k (m < 2^24), and at d decimals the neighbouring floats lie 10^d / 2^k
// apart. Reading a decimal rounds it to the nearest float, so the digits at d decimals are an
// integer within half that gap of v * 10^d (at the gap's ends only for an even m, as a tie
// reads as the even one). In units of 2^-k, v * 10^d is m * 10^d, an exact integer below 2^64
// for d <= 12.
// - Where the gap first passes 1, at d0, there is such an integer, and the one nearest to
//   v * 10^d is the text to_chars gives (the even one on a tie).
// - At d0 - 1 the gap is below 1: there is at most one. If there is, fewer decimals may do,
//   which trailing zeros tell.
// - Above a power of two the float below is half as far, so at d0 there may be none; d0 + 1
//   then does.
char* shortestFixed(float v, char* out) {
    if (!(v >= 0x1p-13f) || !(v < 8388608.0f)) return v == 0.0f && !std::signbit(v) ? (*out = '0', out + 1) : nullptr;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const std::uint64_t m = (bits & 0x7FFFFF) | 0x800000;
    const int k = 150 - static_cast<int>(bits >> 23);  // 1 to 36 here
    const std::uint64_t unit = std::uint64_t{1} << k;
    const bool inclusive = (m & 1) == 0;
    const std::uint64_t lowScale = (bits & 0x7FFFFF) == 0 ? 4 : 2;  // the float below is nearer
    static constexpr std::uint64_t kPow10[14] = {1,           10,           100,           1000,           10000,
                                                 100000,      1000000,      10000000,      100000000,      1000000000,
                                                 10000000000, 100000000000, 1000000000000, 10000000000000};
    // Whether the integer below (lo) and the one above v * 10^d lie within the half-gaps.
    struct Fit {
        std::uint64_t y;  // the integer below
        bool lo, hi;
        std::uint64_t rest;  // v * 10^d - y, in units of 2^-k
    };
    auto fitAt = [&](int d) {
        const std::uint64_t t = kPow10[d];
        const std::uint64_t p = m * t;
        const std::uint64_t rest = p & (unit - 1);
        const std::uint64_t downGap = lowScale * rest, upGap = 2 * (unit - rest);
        return Fit{p >> k, inclusive ? downGap <= t : downGap < t, inclusive ? upGap <= t : upGap < t, rest};
    };
    const int d0 = (k * 1233 >> 12) + 1;  // floor(k log10 2) + 1, exact for these k
    int d = d0 - 1;
    std::uint64_t y;
    if (const Fit f = fitAt(d); f.lo || f.hi) {
        y = f.y + (f.lo ? 0 : 1);
        while (d > 0 && y % 10 == 0) {
            y /= 10;
            --d;
        }
    } else {
        Fit g = fitAt(++d);
        if (!g.lo && !g.hi) g = fitAt(++d);  // d0 <= 11 here
        const std::uint64_t below = g.rest, above = unit - g.rest;
        const bool up = g.lo && g.hi ? (below > above || (below == above && (g.y & 1) != 0)) : !g.lo;
        y = g.y + (up ? 1 : 0);
    }
    // y < 2^31. Its digits, zero-padded to 16, then the point before the last d of them.
    char digits[40] = {};
    std::memset(digits, '0', 8);
    const std::uint32_t high = static_cast<std::uint32_t>(y / 100000000), low = static_cast<std::uint32_t>(y % 100000000);
    digits[6] = static_cast<char>('0' + high / 10);
    digits[7] = static_cast<char>('0' + high % 10);
    if constexpr (std::endian::native == std::endian::little) {
        // Eight digits at once: 4 + 4 in 32-bit lanes, then 2 + 2 in 16-bit, then 1 + 1 in bytes.
        std::uint64_t x = (low / 10000) | std::uint64_t{low % 10000} << 32;
        const std::uint64_t hundreds = (x * 10486 >> 20) & 0x0000007F0000007Full;
        x = hundreds | (x - hundreds * 100) << 16;
        const std::uint64_t tens = (x * 103 >> 10) & 0x000F000F000F000Full;
        x = tens | (x - tens * 10) << 8;
        x += 0x3030303030303030ull;
        std::memcpy(digits + 8, &x, 8);
    } else {
        std::uint32_t rest = low;
        for (int i = 15; i >= 8; --i, rest /= 10) digits[i] = static_cast<char>('0' + rest % 10);
    }
    const int t = static_cast<int>(std::bit_width(y) * 1233 >> 12);
    const int n = t + 1 - (y < kPow10[t] ? 1 : 0);  // digits of y
    // Fixed 16-byte copies, as a copy of a variable length is a call: digits[] has room to read
    // past its 16, and `out` has kBeatTimeRoom to write past the end.
    const int from = std::min(16 - n, 15 - d);  // "0" before the point of a fraction
    std::memcpy(out, digits + from, 16);
    out += 16 - d - from;
    if (d > 0) {
        *out++ = '.';
        std::memcpy(out, digits + 16 - d, 16);
        out += d;
    }
    return out;
}

}  // namespace

char* writeBeatTime(float seconds, char* out) {
    if (char* end = shortestFixed(seconds, out)) return end;
    return std::to_chars(out, out + kBeatTimeRoom, seconds, std::chars_format::fixed).ptr;
}

std::string formatBeatTime(float seconds) {
    char buf[kBeatTimeRoom];  // a float in fixed form takes at most about 50 characters
    return std::string(buf, writeBeatTime(seconds, buf));
}

std::string joinBeatString(const NoteList& notes) {
    std::string out;
    out.reserve(notes.size() * 8);
    char buf[kBeatTimeRoom];
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i > 0) out.push_back('#');
        out.append(buf, writeBeatTime(notes[i].timeAppear, buf));
    }
    return out;
}

namespace {

// The note and error callbacks of the tool; `beats` is set only when the note callback runs.
struct BeatTool {
    const ContentLog& log;
    std::optional<std::string> beats;

    void onNotes(const NoteList& notes) {
        emit(log, LogLevel::Warning, "Here is the result of Content Tool");
        emit(log, LogLevel::Warning,
             "Each Note of content 2 important key are: <timeAppear>: Time It Appeare and  <stingIndex>: line index "
             "(max=5 line)");
        std::string report = "ID\tIndex\t TimeAppear:";
        for (const NoteData& n : notes) {
            report += '\n';
            report += std::to_string(n.noteOrder);
            report += '\t';
            report += std::to_string(n.stringIndex);
            report += '\t';
            report += formatBeatTime(n.timeAppear);
        }
        beats = joinBeatString(notes);
        emit(log, LogLevel::Warning, report);
    }
    void onError(const std::string& message) { emit(log, LogLevel::Error, "Error:" + message); }
};

}  // namespace

std::optional<std::string> buildBeatString(std::span<const std::uint8_t> contentFileBytes,
                                           const Content::ContentKey& key, const ContentLog& log,
                                           std::int32_t difficulty) {
    emit(log, LogLevel::Warning, "Size Of File:" + std::to_string(contentFileBytes.size()));
    BeatTool tool{log, std::nullopt};
    NoteGeneration::LoadFileContent(
        contentFileBytes, difficulty, [&](const NoteList& n) { tool.onNotes(n); },
        [&](const std::string& m) { tool.onError(m); }, key, log);
    return tool.beats;
}

std::optional<std::string> buildBeatStringFromMidi(std::span<const std::uint8_t> midiBytes, const ContentLog& log,
                                                   std::int32_t difficulty) {
    BeatTool tool{log, std::nullopt};
    ContentNoteGenerator generator;
    generator.GenerateNotes(
        midiBytes, difficulty, nullptr, [&](const NoteList& n) { tool.onNotes(n); },
        [&](const std::string& m) { tool.onError(m); }, log);
    return tool.beats;
}

}  // namespace Belvoric::Data
