#include "game/content/note_generation.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <memory>

namespace Belvoric::Data {
namespace {

using Synth::BinaryContent::BinaryContentEvent;
using Synth::BinaryContent::BinaryContentFile;
using Synth::BinaryContent::MidiChannelEvent;
using Synth::BinaryContent::MidiMetaEvent;

constexpr std::array<const char*, 5> kDifficultyNames{"SuperEasy", "Easy", "Normal", "Advanced", "SuperHard"};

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

const std::array<std::int8_t, 256> kBand = makeBandTable();

// Note-ons and note-offs alternate without a pattern and about half the closed notes fall
// in another band, so the walk selects instead of branching: every channel note event
// writes the slot above its key's open stack and a note past the end of the list, which
// only a note-off of the band that closes an open note then keeps.
constexpr std::uint32_t kSlots = 8;  // open notes per key kept in the table

struct Walk {
    float secondsPerTick;
    std::int32_t difficulty;
    NoteData* first;  // the list
    NoteData* next;   // where the next note goes; a pointer, so that no number store aliases it
    std::array<std::uint32_t, 256> depth{};
    std::array<std::uint64_t, 256 * kSlots> slots{};  // per key, ticks of the open note-ons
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
        const std::uint8_t key = e.parameter1;
        const std::uint64_t tick = e.deltaTimeFromStart;
        const std::uint32_t d = depth[key];
        const bool inBand = kBand[key] == difficulty;
        if (d < kSlots) [[likely]] {
            std::uint64_t* stack = &slots[std::size_t{key} * kSlots];
            const bool closes = off && d != 0;  // a note-off with nothing open makes no note
            const std::uint64_t start = stack[(d - 1) & (kSlots - 1)];  // read before the write
            stack[d] = tick;  // above the stack: a push keeps it, anything else ignores it
            depth[key] = d + on - closes;
            write(key, start, tick, closes && inBand);
            return;
        }
        if (on) {
            spill[key].push_back(tick);
            depth[key] = d + 1;
            return;
        }
        std::uint64_t start;
        if (d > kSlots) {
            start = spill[key].back();
            spill[key].pop_back();
        } else {
            start = slots[std::size_t{key} * kSlots + kSlots - 1];
        }
        depth[key] = d - 1;
        write(key, start, tick, inBand);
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

std::int32_t ContentNoteGenerator::GetSuitableDifficulty(std::uint8_t note) { return kBand[note]; }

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
    const std::int32_t division = file.mheader.deltaTicksPerQuarterNote;
    if (division == 0) throw NoteGenerationError("MIDI header has 0 ticks per quarter note");
    const float secondsPerTick = (static_cast<float>(file.MPQN) / 1000000.0f) / static_cast<float>(division);

    std::size_t bound = 0;  // every note closes on a note-off of its band
    for (int key = 0; key < 256; ++key)
        if (kBand[key] == difficulty) bound += file.noteOffCount(static_cast<std::uint8_t>(key));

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
void reportTruncation(const BinaryContentFile& file, const ContentLog& log) {
    for (const std::string& line : file.truncation) emit(log, LogLevel::Warning, "Content is not whole: " + line);
}

void finish(BinaryContentFile& file, std::int32_t difficulty, const OnProgressFn& OnProgress,
            const OnCompleteFn& OnComplete, const OnErrorFn& OnError) {
    NoteList notes;
    try {
        notes = ContentNoteGenerator::generate(file, difficulty);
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
    BinaryContentFile file(source);
    reportTruncation(file, log);
    finish(file, difficulty, OnProgress, OnComplete, OnError);
}

void NoteGeneration::LoadFileContent(std::span<const std::uint8_t> data, std::int32_t difficulty,
                                     const NoteCallback& callbackNoteData, const ErrorCallback& errorLog,
                                     const Content::ContentKey& key, const ContentLog& log) {
    std::optional<BinaryContentFile> file;
    {
        // The parsed file holds what it needs: the plaintext goes before the notes are made.
        const Content::Bytes plain = Content::CryptoHelper::decrypt(data, key);
        if (reportEmpty(plain, errorLog, log)) return;
        file.emplace(plain);
    }
    reportTruncation(*file, log);
    finish(*file, difficulty, nullptr, callbackNoteData, errorLog);
}

std::string formatBeatTime(float seconds) {
    char buf[128];  // a float in fixed form takes at most about 50 characters
    const auto result = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed);
    return std::string(buf, result.ptr);
}

std::string joinBeatString(const NoteList& notes) {
    std::string out;
    out.reserve(notes.size() * 8);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i > 0) out.push_back('#');
        out += formatBeatTime(notes[i].timeAppear);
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
