#pragma once
// Standard MIDI File reader for song content. Works on bytes held whole in memory.
#include <algorithm>
#include <array>
#include <bitset>
#include <limits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "game/content/content_error.h"

namespace Belvoric::Synth::BinaryContent {

struct BinaryContentHelper {
    enum class MidiTimeFormat : std::int32_t { TicksPerBeat = 0, FamesPerSecond = 1 };
    enum class MidiChannelEvent : std::uint8_t {
        None = 0, Note_On, Note_Off, Note_Aftertouch, Controller, Program_Change, Channel_Aftertouch, Pitch_Bend, Unknown
    };
    enum class MidiMetaEvent : std::uint8_t {
        None = 0, Sequence_Number, Text_Event, Copyright_Notice, Sequence_Or_Track_Name, Instrument_Name, Lyric_Text,
        Marker_Text, Cue_Point, Midi_Channel_Prefix_Assignment, End_of_Track, Tempo, Smpte_Offset, Time_Signature,
        Key_Signature, Sequencer_Specific_Event, Unknown
    };
    enum class MidiFormat : std::int32_t { SingleTrack = 0, MultiTrack = 1, MultiSong = 2 };
};

using MidiChannelEvent = BinaryContentHelper::MidiChannelEvent;
using MidiMetaEvent = BinaryContentHelper::MidiMetaEvent;

const char* toString(MidiChannelEvent kind);
const char* toString(MidiMetaEvent kind);

// One slot of an event's Parameters: byte, unsigned 32-bit, double, text or byte array.
using Parameter = std::variant<std::monostate, std::uint8_t, std::uint32_t, double, std::string, std::vector<std::uint8_t>>;

// Kept small (24 bytes): a song holds millions. Texts and byte arrays live in the file's
// payload store; BinaryContentFile::Parameters() rebuilds the five slots.
struct BinaryContentEvent {
    std::uint32_t sampleTime = 0;  // ticks; delta as read, rewritten by CombineTracks
    std::uint32_t deltaTime = 0;   // ticks; delta as read
    // Ticks from the start of the event's own track. 48 bits: the reader refuses longer tracks.
    std::uint64_t deltaTimeFromStart : 48 = 0;
    MidiMetaEvent midiMetaEvent : 8 = MidiMetaEvent::None;
    MidiChannelEvent midiChannelEvent : 8 = MidiChannelEvent::None;
    std::uint8_t parameter1 = 0;
    std::uint8_t parameter2 = 0;
    std::uint8_t channel = 0;
    std::uint8_t metaLength = 0;  // meta events: the length byte
    // Tempo: microseconds per quarter note. Smpte/time/key signature: up to 4 data bytes,
    // big-endian. Texts and sequencer data: offset in the payload store. Channel prefix:
    // the data byte. Pitch bend: the 14-bit value.
    std::uint32_t value = 0;

    bool isChannelEvent() const { return midiMetaEvent == MidiMetaEvent::None; }
};
static_assert(sizeof(BinaryContentEvent) == 24, "events are stored by the million");

inline constexpr std::uint64_t kMaxTrackTicks = (std::uint64_t{1} << 48) - 1;

struct BinaryContentHeader {
    std::int32_t deltaTicksPerQuarterNote = 0;
    std::int32_t MidiFormat = 0;
    std::int32_t TimeFormat = 0;

    void setMidiFormat(std::int32_t format) {
        if (static_cast<std::uint32_t>(format) <= 2) MidiFormat = format;
    }
};

struct BinaryContentTrack {
    std::uint32_t notesPlayed = 0;
    std::uint64_t totalTime = 0;
    std::vector<std::uint8_t> programs;
    std::vector<std::uint8_t> drumPrograms;
    std::vector<BinaryContentEvent> midiEvents;
    std::optional<std::string> trackName;
    std::optional<std::string> lyricText;
    std::optional<std::string> markerText;
};

// All tracks merged: points at the tracks' own events, as they share the rewritten sampleTime.
struct BinaryContentCombinedTrack {
    std::uint32_t notesPlayed = 0;
    std::uint64_t totalTime = 0;
    std::vector<std::uint8_t> programs;
    std::vector<std::uint8_t> drumPrograms;
    std::vector<BinaryContentEvent*> midiEvents;
};

class BinaryContentFile {
public:
    // Parses at once. Throws MidiLoadError ("Midi Failed to Load!") wrapping the first failure.
    explicit BinaryContentFile(std::span<const std::uint8_t> byteArray);

    // The combined track points into the tracks: moving keeps the pointers valid, copying would not.
    BinaryContentFile(BinaryContentFile&&) = default;
    BinaryContentFile& operator=(BinaryContentFile&&) = default;
    BinaryContentFile(const BinaryContentFile&) = delete;
    BinaryContentFile& operator=(const BinaryContentFile&) = delete;

    std::uint32_t BPM = 120;
    std::uint32_t MPQN = 500000;
    bool sequenceReadyFormat = false;
    BinaryContentHeader mheader;
    std::vector<BinaryContentTrack> tracks;
    std::optional<BinaryContentCombinedTrack> combinedTrack;
    // Why the bytes cannot be the whole file (a track chunk that ends past the end of the data, read
    // with zeros in its place), one line each; empty for a whole file.
    std::vector<std::string> truncation;

    std::uint32_t MicroSecondsPerQuarterNote() const { return MPQN; }
    void MicroSecondsPerQuarterNote(std::uint32_t value) {
        MPQN = value;
        BPM = value == 0 ? 0 : 60000000u / value;
    }
    const BinaryContentHeader& MidiHeader() const { return mheader; }
    // Merges on first use; none for a file of fewer than two tracks.
    const BinaryContentCombinedTrack* CombinedTrack();

    // Whether some track chunk header claims bytes past the end of the data, read from the chunk
    // headers alone. False means a full read lists no truncation (or fails); bytes that are no MIDI
    // give false.
    static bool claimsPastEnd(std::span<const std::uint8_t> stream);

    // Throws MidiReadError (the constructor wraps it).
    void loadStream(std::span<const std::uint8_t> stream);

    // Reads a variable-length quantity; numOfBytes gets the bytes it took.
    // Throws MidiReadError: "Invalid Var Int", or a read past the end of data.
    static std::uint32_t ReadDeltaTime(std::span<const std::uint8_t> data, std::size_t currentIndex,
                                       std::uint16_t& numOfBytes);
    static std::uint8_t GetChannel(std::uint8_t statusbyte) { return statusbyte & 0x0F; }

    // Runs once: later calls leave the merged track as it is.
    void CombineTracks();

    // Merges as CombineTracks does and calls visit(const BinaryContentEvent&) with each event
    // in merged order, so that a reader of that order need not walk it a second time. Returns
    // false, visiting nothing, when there is no merge to make (fewer than two tracks, or
    // already merged).
    template <class Visit>
    bool CombineTracks(Visit&& visit);

    // Note-off messages (velocity-0 note-ons included) read for one key, over all tracks.
    std::uint32_t noteOffCount(std::uint8_t key) const { return noteOffs_[key]; }
    std::vector<const BinaryContentEvent*> getAllMidiEventsofType(MidiChannelEvent eventChannelType,
                                                                  MidiMetaEvent eventMetaType,
                                                                  bool isRequireOriginal) const;

    // The five parameter slots of an event of this file.
    std::array<Parameter, 5> Parameters(const BinaryContentEvent& event) const;
    // The UTF-8 text of a text meta event (invalid sequences become U+FFFD); empty for others.
    std::string text(const BinaryContentEvent& event) const;
    // The raw data bytes of a text or sequencer-specific meta event; empty for others.
    std::span<const std::uint8_t> payload(const BinaryContentEvent& event) const;

private:
    void parseTrack(BinaryContentTrack& track, const std::uint8_t* data, std::size_t length);

    std::vector<std::uint8_t> payload_;
    std::array<std::uint32_t, 256> noteOffs_{};
};

// Decodes bytes as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string decodeUtf8(std::span<const std::uint8_t> bytes);

namespace detail {
inline void addProgram(std::vector<std::uint8_t>& list, std::bitset<256>& seen, std::uint8_t program) {
    if (!seen.test(program)) {
        seen.set(program);
        list.push_back(program);
    }
}
}  // namespace detail

// In the header so that a visitor is inlined into the merge loop.
template <class Visit>
bool BinaryContentFile::CombineTracks(Visit&& visit) {
    // A second merge would read the already rewritten sampleTime values.
    if (tracks.size() < 2 || combinedTrack) return false;
    BinaryContentCombinedTrack combined;
    std::bitset<256> programSeen, drumSeen;
    std::size_t total = 0;
    for (const auto& t : tracks) {
        for (auto p : t.programs) detail::addProgram(combined.programs, programSeen, p);
        for (auto p : t.drumPrograms) detail::addProgram(combined.drumPrograms, drumSeen, p);
        total += t.midiEvents.size();
        combined.notesPlayed += t.notesPlayed;
    }
    combined.midiEvents.reserve(total);

    // Filing every event under its absolute tick (deltaTimeFromStart, never rewritten),
    // ticks ascending and track order within a tick, is a stable k-way merge. It runs in
    // batches: all events up to a tick that keeps about kBatch events of the densest track.
    // A dense batch is counting-sorted by tick, a sparse one merged with a heap; both keep
    // track order, then file order, within a tick.
    constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    const std::size_t k = tracks.size();
    // Each batch looks at every track once; with many tracks, larger batches keep that linear.
    const std::size_t kBatch = std::clamp<std::size_t>(k, 256, 4096);
    std::size_t depth = 1;
    while ((std::size_t{1} << depth) < k) ++depth;
    std::vector<std::size_t> pos(k, 0), stop(k, 0);
    std::vector<std::uint32_t> count;
    struct Head {
        std::uint64_t tick;
        std::size_t track;
    };
    auto later = [](const Head& a, const Head& b) { return a.tick != b.tick ? a.tick > b.tick : a.track > b.track; };
    std::vector<Head> heap;
    auto& out = combined.midiEvents;
    std::vector<BinaryContentEvent*> batch;  // one batch in merged order, reused
    std::size_t placed = 0;
    std::uint64_t previous = 0;
    while (placed < total) {
        std::uint64_t start = kNone, end = kNone;
        for (std::size_t t = 0; t < k; ++t) {
            const auto& ev = tracks[t].midiEvents;
            if (pos[t] == ev.size()) continue;
            start = std::min(start, ev[pos[t]].deltaTimeFromStart);
            if (ev.size() - pos[t] > kBatch) end = std::min(end, ev[pos[t] + kBatch].deltaTimeFromStart);
        }
        std::size_t n = 0;
        std::uint64_t last = start;
        for (std::size_t t = 0; t < k; ++t) {
            const auto& ev = tracks[t].midiEvents;
            auto first = ev.begin() + static_cast<std::ptrdiff_t>(pos[t]);
            auto upto = ev.end();
            if (first == ev.end() || (end != kNone && first->deltaTimeFromStart > end)) {
                upto = first;  // nothing of this track in the batch
            } else if (end != kNone) {
                // Gallop from the batch start: the answer is near, and far probes miss the cache.
                std::size_t lo = pos[t], step = 1;
                while (lo + step < ev.size() && ev[lo + step].deltaTimeFromStart <= end) {
                    lo += step;
                    step *= 2;
                }
                const auto hi = ev.begin() + static_cast<std::ptrdiff_t>(std::min(lo + step, ev.size()));
                upto = std::upper_bound(ev.begin() + static_cast<std::ptrdiff_t>(lo), hi, end,
                                        [](std::uint64_t tick, const BinaryContentEvent& e) { return tick < e.deltaTimeFromStart; });
            }
            stop[t] = static_cast<std::size_t>(upto - ev.begin());
            n += stop[t] - pos[t];
            if (upto != first) last = std::max(last, (upto - 1)->deltaTimeFromStart);
        }
        batch.resize(n);
        BinaryContentEvent** slot = batch.data();
        const std::uint64_t span = last - start + 1;
        if (span <= 4 * depth * n + 1024) {
            count.assign(static_cast<std::size_t>(span) + 1, 0);
            for (std::size_t t = 0; t < k; ++t)
                for (std::size_t j = pos[t]; j < stop[t]; ++j)
                    ++count[static_cast<std::size_t>(tracks[t].midiEvents[j].deltaTimeFromStart - start) + 1];
            for (std::size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
            for (std::size_t t = 0; t < k; ++t) {
                auto& ev = tracks[t].midiEvents;
                for (std::size_t j = pos[t]; j < stop[t]; ++j)
                    slot[count[static_cast<std::size_t>(ev[j].deltaTimeFromStart - start)]++] = &ev[j];
            }
        } else {
            heap.clear();
            for (std::size_t t = 0; t < k; ++t)
                if (pos[t] < stop[t]) heap.push_back({tracks[t].midiEvents[pos[t]].deltaTimeFromStart, t});
            std::make_heap(heap.begin(), heap.end(), later);
            std::vector<std::size_t>& at = pos;  // advanced in place; equals stop afterwards
            while (!heap.empty()) {
                std::pop_heap(heap.begin(), heap.end(), later);
                const std::size_t t = heap.back().track;
                heap.pop_back();
                auto& ev = tracks[t].midiEvents;
                *slot++ = &ev[at[t]++];
                if (at[t] < stop[t]) {
                    heap.push_back({ev[at[t]].deltaTimeFromStart, t});
                    std::push_heap(heap.begin(), heap.end(), later);
                }
            }
        }
        // While the batch is still in the cache.
        for (BinaryContentEvent* e : batch) {
            out.push_back(e);
            // Adjacent merged ticks differ by at most one delta (< 2^28), so this fits.
            e->sampleTime = static_cast<std::uint32_t>(e->deltaTimeFromStart - previous);
            previous = e->deltaTimeFromStart;
            visit(static_cast<const BinaryContentEvent&>(*e));
        }
        placed += n;
        pos = stop;
    }
    combined.totalTime = previous;  // the sum of the merged deltas
    combinedTrack = std::move(combined);
    return true;
}


}  // namespace Belvoric::Synth::BinaryContent
