#pragma once
// Standard MIDI File reader for song content. Works on bytes held whole in memory.
#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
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

namespace detail {
// Leaves new elements default-initialised (for numbers: untouched), so that room sized for the
// worst case costs address space rather than memory.
template <class T>
struct UninitAllocator : std::allocator<T> {
    using value_type = T;
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0) ::new (static_cast<void*>(p)) U;
        else ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
}  // namespace detail

// One track's note events as the scan keeps them, packed as tick << 9 | key << 1 | (1 for a
// note-on). Ticks stay below 2^48, so this fits.
using PackedNotes = std::vector<std::uint64_t, detail::UninitAllocator<std::uint64_t>>;

// What note generation needs of a file, read without keeping its events (see
// BinaryContentFile::scanNoteEvents).
struct NoteEvents {
    BinaryContentHeader header;
    std::optional<std::uint32_t> firstTempo;  // microseconds per quarter note, first in file order
    std::vector<std::string> truncation;      // as BinaryContentFile::truncation
    // Per track, its note-ons and note-offs of the keys asked for, in track order.
    std::vector<PackedNotes> tracks;
    std::uint64_t noteOffs = 0;  // note-offs of those keys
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

    // Reads the bytes as the constructor does, with the same checks and failures, but keeps only
    // the note events of `keys`: a small part of the memory, for readers that want only notes.
    static NoteEvents scanNoteEvents(std::span<const std::uint8_t> stream, const std::bitset<256>& keys);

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

namespace detail {
// A stable k-way merge of tracks whose elements are sorted by tick: every element filed under
// its tick, ticks ascending and track order, then list order, within a tick. events(t) gives
// track t's vector, tickOf(element) its tick; emit(element&) is called in merged order.
//
// It runs in batches: all elements up to a tick that keeps about kBatch elements of the
// densest track, each batch sorted by buckets of ticks.
template <class Events, class TickOf, class Emit>
void mergeByTick(std::size_t k, Events&& events, TickOf&& tickOf, Emit&& emit) {
    using Elem = std::remove_pointer_t<decltype(events(std::size_t{0}).data())>;  // const for const tracks
    // Small elements are sorted as they are, larger ones by pointer.
    constexpr bool kByValue = std::is_trivially_copyable_v<Elem> && sizeof(Elem) <= 8;
    using Slot = std::conditional_t<kByValue, std::remove_const_t<Elem>, Elem*>;
    auto slotOf = [](Elem& e) -> Slot {
        if constexpr (kByValue) return e;
        else return &e;
    };
    auto elemOf = [](auto& s) -> decltype(auto) {
        if constexpr (kByValue) return (s);
        else return (*s);
    };
    constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    std::size_t total = 0;
    for (std::size_t t = 0; t < k; ++t) total += events(t).size();
    // Each batch looks at every track once; with many tracks, larger batches keep that linear.
    const std::size_t kBatch = std::clamp<std::size_t>(k, 256, 4096);
    std::vector<std::size_t> pos(k, 0), stop(k, 0);
    std::vector<std::uint32_t> count;
    std::vector<Slot> batch;  // one batch in merged order, reused
    std::size_t placed = 0;
    while (placed < total) {
        std::uint64_t start = kNone, end = kNone;
        for (std::size_t t = 0; t < k; ++t) {
            const auto& ev = events(t);
            if (pos[t] == ev.size()) continue;
            start = std::min<std::uint64_t>(start, tickOf(ev[pos[t]]));
            if (ev.size() - pos[t] > kBatch) end = std::min<std::uint64_t>(end, tickOf(ev[pos[t] + kBatch]));
        }
        std::size_t n = 0;
        std::uint64_t last = start;
        for (std::size_t t = 0; t < k; ++t) {
            auto& ev = events(t);
            std::size_t upto = ev.size();
            if (pos[t] == ev.size() || (end != kNone && tickOf(ev[pos[t]]) > end)) {
                upto = pos[t];  // nothing of this track in the batch
            } else if (end != kNone) {
                // Gallop from the batch start: the answer is near, and far probes miss the cache.
                std::size_t lo = pos[t], step = 1;
                while (lo + step < ev.size() && tickOf(ev[lo + step]) <= end) {
                    lo += step;
                    step *= 2;
                }
                std::size_t hi = std::min(lo + step, ev.size());
                ++lo;  // ev[lo - 1] <= end
                while (lo < hi) {
                    const std::size_t mid = lo + (hi - lo) / 2;
                    if (tickOf(ev[mid]) <= end) lo = mid + 1;
                    else hi = mid;
                }
                upto = lo;
            }
            stop[t] = upto;
            n += upto - pos[t];
            if (upto != pos[t]) last = std::max<std::uint64_t>(last, tickOf(ev[upto - 1]));
        }
        batch.resize(n);
        Slot* slot = batch.data();
        // Counting-sorted into about n buckets of ticks, which keeps track order, then list
        // order, within a bucket; a bucket of more than one tick is then sorted by tick, stably.
        const std::uint64_t span = last - start;
        unsigned shift = 0;
        while ((span >> shift) > n) ++shift;
        const std::size_t buckets = static_cast<std::size_t>(span >> shift) + 1;
        count.assign(buckets + 1, 0);
        for (std::size_t t = 0; t < k; ++t) {
            const auto& ev = events(t);
            for (std::size_t j = pos[t]; j < stop[t]; ++j)
                ++count[static_cast<std::size_t>((tickOf(ev[j]) - start) >> shift) + 1];
        }
        for (std::size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
        for (std::size_t t = 0; t < k; ++t) {
            auto& ev = events(t);
            for (std::size_t j = pos[t]; j < stop[t]; ++j)
                slot[count[static_cast<std::size_t>((tickOf(ev[j]) - start) >> shift)]++] = slotOf(ev[j]);
        }
        if (shift != 0) {
            // count[b] is now where bucket b + 1 begins.
            auto earlier = [&](const Slot& a, const Slot& b) { return tickOf(elemOf(a)) < tickOf(elemOf(b)); };
            std::size_t from = 0;
            for (std::size_t b = 0; b < buckets; ++b) {
                const std::size_t to = count[b];
                if (to - from > 32) {
                    std::stable_sort(slot + from, slot + to, earlier);
                } else {
                    for (std::size_t i = from + 1; i < to; ++i) {
                        const Slot e = slot[i];
                        const std::uint64_t tick = tickOf(elemOf(e));
                        std::size_t j = i;
                        for (; j > from && tickOf(elemOf(slot[j - 1])) > tick; --j) slot[j] = slot[j - 1];
                        slot[j] = e;
                    }
                }
                from = to;
            }
        }
        // While the batch is still in the cache.
        for (Slot& e : batch) emit(elemOf(e));
        placed += n;
        pos = stop;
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
    auto& out = combined.midiEvents;
    std::uint64_t previous = 0;
    // Filed under the absolute tick (deltaTimeFromStart, never rewritten).
    detail::mergeByTick(
        tracks.size(), [&](std::size_t t) -> std::vector<BinaryContentEvent>& { return tracks[t].midiEvents; },
        [](const BinaryContentEvent& e) -> std::uint64_t { return e.deltaTimeFromStart; },
        [&](BinaryContentEvent& e) {
            out.push_back(&e);
            // Adjacent merged ticks differ by at most one delta (< 2^28), so this fits.
            e.sampleTime = static_cast<std::uint32_t>(e.deltaTimeFromStart - previous);
            previous = e.deltaTimeFromStart;
            visit(static_cast<const BinaryContentEvent&>(e));
        });
    combined.totalTime = previous;  // the sum of the merged deltas
    combinedTrack = std::move(combined);
    return true;
}

}  // namespace Belvoric::Synth::BinaryContent
