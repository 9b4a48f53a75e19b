#include "game/content/binary_content.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <limits>
#include <atomic>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

namespace Belvoric::Synth::BinaryContent {
namespace {

using Kind = MidiChannelEvent;
using Meta = MidiMetaEvent;

// A chunk may claim more bytes than the file holds; the missing bytes read as zeros, but
// only up to this many (or the file's own size, if larger) per file, so that a tiny file
// claiming gigabytes cannot make millions of events out of nothing.
constexpr std::size_t kMinZeroFill = 4096;

[[noreturn]] void fail(MidiFailure kind, const std::string& message) { throw MidiReadError(kind, message); }
[[noreturn]] void pastEnd() { fail(MidiFailure::ReadPastEnd, "Read past the end of the track data"); }
[[noreturn]] void streamEnd() { fail(MidiFailure::ReadPastEnd, "Unexpected end of the MIDI data"); }

class StreamReader {
public:
    explicit StreamReader(std::span<const std::uint8_t> data) : data_(data) {}
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    const std::uint8_t* here() const { return data_.data() + pos_; }
    void skip(std::size_t n) { pos_ += std::min(n, remaining()); }
    // Four bytes compared with a magic word; a short read never matches.
    bool magic(const char* word) {
        const bool ok = remaining() >= 4 && std::memcmp(here(), word, 4) == 0;
        skip(4);
        return ok;
    }
    std::uint16_t u16() {
        if (remaining() < 2) streamEnd();
        const std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    std::uint32_t u32() {
        if (remaining() < 4) streamEnd();
        const std::uint32_t v = std::uint32_t{data_[pos_]} << 24 | std::uint32_t{data_[pos_ + 1]} << 16 |
                                std::uint32_t{data_[pos_ + 2]} << 8 | std::uint32_t{data_[pos_ + 3]};
        pos_ += 4;
        return v;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

bool isTextMeta(Meta m) {
    return m >= Meta::Text_Event && m <= Meta::Cue_Point;
}

// The chunk layout of a file: the header into `header`, then each track's bytes to
// chunk(i, data, length) in file order. A track chunk cut short is handed over padded with
// zeros, in a buffer added to `padded`, with a line in `truncation`. count(n) comes first, with
// the track count (at least 1).
template <class Count, class Chunk>
void walkChunks(std::span<const std::uint8_t> stream, BinaryContentHeader& header, std::vector<std::string>& truncation,
                std::vector<std::vector<std::uint8_t>>& padded, Count&& count, Chunk&& chunk) {
    // Payload offsets are 32-bit.
    if (stream.size() > std::numeric_limits<std::uint32_t>::max())
        fail(MidiFailure::TooLarge, "MIDI data of " + std::to_string(stream.size()) + " bytes is too large");

    StreamReader in(stream);
    if (!in.magic("MThd")) fail(MidiFailure::NotMidi, "Not a valid midi file!");
    in.u32();  // header chunk length: the three header words follow directly
    const std::uint16_t format = in.u16();
    if (format <= 2) header.setMidiFormat(format);
    const std::int16_t trackCount = static_cast<std::int16_t>(in.u16());
    if (trackCount < 0) fail(MidiFailure::NegativeLength, "Negative track count " + std::to_string(trackCount));
    const std::uint16_t division = in.u16();
    header.deltaTicksPerQuarterNote = division & 0x7FFF;
    header.TimeFormat = division >> 15;
    if (trackCount < 1) return;

    // A track takes at least its 8-byte chunk header; don't trust the count for the reservation.
    count(std::min<std::size_t>(static_cast<std::size_t>(trackCount), in.remaining() / 8 + 1));
    std::size_t zeroFillLeft = std::max(kMinZeroFill, stream.size());
    for (int i = 0; i < trackCount; ++i) {
        if (!in.magic("MTrk")) fail(MidiFailure::InvalidTrack, "Invalid track!");
        const std::int32_t length = static_cast<std::int32_t>(in.u32());
        if (length < 0) fail(MidiFailure::NegativeLength, "Negative track chunk length " + std::to_string(length));
        const std::size_t claimed = static_cast<std::size_t>(length);
        const std::size_t available = std::min(claimed, in.remaining());
        if (available < claimed) {
            const std::size_t missing = claimed - available;
            if (missing > zeroFillLeft)
                fail(MidiFailure::TruncatedTrack, "Track chunk of " + std::to_string(claimed) + " bytes runs " +
                                                      std::to_string(missing) + " bytes past the end of the data");
            zeroFillLeft -= missing;
            truncation.push_back("track " + std::to_string(i) + " claims " + std::to_string(claimed) +
                                 " bytes but the data ends after " + std::to_string(available) +
                                 " of them: the file is cut short (" + std::to_string(stream.size()) + " bytes)");
            auto& copy = padded.emplace_back(claimed, 0);
            std::memcpy(copy.data(), in.here(), available);
            chunk(i, copy.data(), claimed);
        } else {
            chunk(i, in.here(), claimed);
        }
        in.skip(available);
    }
}

// One track's bytes. `at` fails past their end; `soft` reads zeros there (the data bytes of events
// nothing reads).
struct TrackBytes {
    const std::uint8_t* d;
    std::size_t length;
    std::uint8_t at(std::size_t i) const {
        if (i >= length) pastEnd();
        return d[i];
    }
    std::uint8_t soft(std::size_t i) const { return i < length ? d[i] : 0; }
};

// The variable-length delta time at `p` (p < length), at most four bytes; `k` is its length.
std::uint32_t readDelta(const TrackBytes& in, std::size_t p, std::size_t& k) {
    std::uint32_t delta = in.d[p];
    k = 1;
    if (delta & 0x80) {
        delta &= 0x7F;
        for (;;) {
            const std::uint8_t b = in.at(p + k);
            ++k;
            delta = delta << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) break;
            if (k == 4) fail(MidiFailure::InvalidVarInt, "Invalid Var Int");
        }
    }
    return delta;
}

// A channel event (status 0x80 to 0xE0) whose data bytes follow `base`; returns where the next
// event starts.
std::size_t readChannelEvent(const TrackBytes& in, std::uint8_t status, std::uint8_t channel, std::size_t base,
                             BinaryContentEvent& e) {
    e.channel = channel;
    switch (status) {
    case 0x80:
    case 0x90:
    case 0xB0:
        e.parameter1 = in.at(base + 1);
        e.parameter2 = in.at(base + 2);
        if (status == 0xB0) e.midiChannelEvent = Kind::Controller;
        else if (status == 0x90) e.midiChannelEvent = e.parameter2 == 0 ? Kind::Note_Off : Kind::Note_On;
        else e.midiChannelEvent = Kind::Note_Off;
        return base + 3;
    case 0xA0:
        e.midiChannelEvent = Kind::Note_Aftertouch;
        e.parameter1 = in.soft(base + 1);
        e.parameter2 = in.soft(base + 2);
        return base + 3;
    case 0xC0:
        e.midiChannelEvent = Kind::Program_Change;
        e.parameter1 = in.at(base + 1);
        return base + 2;
    case 0xD0:
        e.midiChannelEvent = Kind::Channel_Aftertouch;
        e.parameter1 = in.soft(base + 1);
        return base + 2;
    default:  // 0xE0
        e.midiChannelEvent = Kind::Pitch_Bend;
        e.parameter1 = in.soft(base + 1);  // LSB
        e.parameter2 = in.soft(base + 2);  // MSB
        e.value = std::uint32_t(e.parameter2 & 0x7F) << 7 | (e.parameter1 & 0x7F);
        return base + 3;
    }
}

// A system exclusive message: skipped up to and with its F7 (scanned from the base itself, so an F7
// status ends it at once).
std::size_t skipSysex(const TrackBytes& in, std::size_t base) {
    const void* end = base < in.length ? std::memchr(in.d + base, 0xF7, in.length - base) : nullptr;
    if (end == nullptr) pastEnd();
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - in.d) + 1;
}

// A meta event (FF type length data) at `base`; the data bytes of texts and sequencer data go to
// sink.payload once they are known to be there. Returns where the next event starts.
template <class Sink>
std::size_t readMetaEvent(const TrackBytes& in, std::size_t base, BinaryContentEvent& e, Sink& sink) {
    const std::uint8_t type = in.at(base + 1);
    const std::uint8_t len = in.at(base + 2);
    const std::size_t from = base + 3;
    auto store = [&] {
        if (from + len > in.length) pastEnd();
        sink.payload(e, in.d + from, len);
    };
    e.metaLength = len;
    switch (type) {
    case 0x00: e.midiMetaEvent = Meta::Sequence_Number; break;
    case 0x01:
    case 0x02:
    case 0x03:
        e.midiMetaEvent = type == 0x01 ? Meta::Text_Event
                          : type == 0x02 ? Meta::Copyright_Notice
                                         : Meta::Sequence_Or_Track_Name;
        e.parameter1 = len;
        store();
        break;
    case 0x04: e.midiMetaEvent = Meta::Instrument_Name; store(); break;
    case 0x05: e.midiMetaEvent = Meta::Lyric_Text; store(); break;
    case 0x06: e.midiMetaEvent = Meta::Marker_Text; store(); break;
    case 0x07: e.midiMetaEvent = Meta::Cue_Point; store(); break;
    case 0x20:
        e.midiMetaEvent = Meta::Midi_Channel_Prefix_Assignment;
        e.parameter1 = len;
        e.value = in.at(base + 3);
        return base + 4;
    case 0x2F:
        e.midiMetaEvent = Meta::End_of_Track;
        return base + 3;
    case 0x51:
        e.midiMetaEvent = Meta::Tempo;
        e.value = std::uint32_t{in.at(base + 3)} << 16 | std::uint32_t{in.at(base + 4)} << 8 | in.at(base + 5);
        return base + 6;
    case 0x54:
    case 0x58:
    case 0x59: {
        e.midiMetaEvent = type == 0x54 ? Meta::Smpte_Offset : type == 0x58 ? Meta::Time_Signature
                                                                             : Meta::Key_Signature;
        const std::size_t m = std::min<std::size_t>(len, 4);
        for (std::size_t j = 0; j < m; ++j) e.value = e.value << 8 | in.at(from + j);
        break;
    }
    case 0x7F:
        e.midiMetaEvent = Meta::Sequencer_Specific_Event;
        store();
        break;
    default: break;
    }
    return from + len;
}

// Where a track's reading stands between events: running status and the tick so far.
struct TrackState {
    std::uint64_t tick = 0;
    std::uint8_t status = 0;
    std::uint8_t channel = 0;
};

// The event at `p` (p < length), decoded into a fresh BinaryContentEvent and handed to
// sink.event(e, status); returns where the next event starts. A template, so that what a sink
// ignores is never computed.
template <class Sink>
std::size_t stepEvent(const TrackBytes& in, std::size_t p, TrackState& s, Sink& sink) {
    BinaryContentEvent e;
    std::size_t k = 0;
    const std::uint32_t delta = readDelta(in, p, k);
    e.sampleTime = delta;
    e.deltaTime = delta;
    s.tick += delta;
    if (s.tick > kMaxTrackTicks) fail(MidiFailure::TooLarge, "Track longer than 2^48 ticks");
    e.deltaTimeFromStart = s.tick;

    const std::size_t q = p + k;
    const std::uint8_t b = in.at(q);
    std::size_t base;
    if (b >= 0x80) {
        s.channel = b & 0x0F;
        s.status = b == 0xFF ? 0xFF : (b & 0xF0);
        base = q;
    } else {
        base = q - 1;  // running status: the data bytes begin at q
    }

    std::size_t next;
    if (s.status >= 0x80 && s.status <= 0xE0) next = readChannelEvent(in, s.status, s.channel, base, e);
    else if (s.status == 0xF0) next = skipSysex(in, base);
    else if (s.status == 0xFF) next = readMetaEvent(in, base, e, sink);
    else fail(MidiFailure::DataBeforeStatus, "Data byte before any status byte in a track");

    sink.event(e, s.status);
    return next;
}

// One track's bytes, event by event. Returns the track's last tick.
template <class Sink>
std::uint64_t walkTrack(const std::uint8_t* d, std::size_t length, Sink& sink) {
    const TrackBytes in{d, length};
    TrackState s;
    for (std::size_t p = 0; p < length;) p = stepEvent(in, p, s, sink);
    return s.tick;
}

// Payload offsets are 32-bit: a file with more text than that is refused.
void checkPayload(std::size_t stored, std::size_t more) {
    if (stored + more > std::numeric_limits<std::uint32_t>::max())
        fail(MidiFailure::TooLarge, "Too much text in the MIDI data");
}

// What a read throws, as the loaders report it: a read error or running out of memory.
template <class Read>
auto asLoadErrors(Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const MidiReadError& e) {
        throw MidiLoadError(e);
    } catch (const std::bad_alloc&) {
        throw MidiLoadError(MidiReadError(MidiFailure::TooLarge, "Not enough memory to read the file"));
    } catch (const std::length_error&) {
        throw MidiLoadError(MidiReadError(MidiFailure::TooLarge, "Not enough memory to read the file"));
    }
}

}  // namespace

BinaryContentFile::BinaryContentFile(std::span<const std::uint8_t> byteArray) {
    asLoadErrors([&] { loadStream(byteArray); });
}

void BinaryContentFile::loadStream(std::span<const std::uint8_t> stream) {
    combinedTrack.reset();
    tracks.clear();
    truncation.clear();
    payload_.clear();
    noteOffs_.fill(0);
    mheader = BinaryContentHeader{};
    std::vector<std::vector<std::uint8_t>> padded;
    walkChunks(
        stream, mheader, truncation, padded, [&](std::size_t n) { tracks.reserve(n); },
        [&](int, const std::uint8_t* data, std::size_t length) {
            BinaryContentTrack& track = tracks.emplace_back();
            track.programs.push_back(0);
            track.drumPrograms.push_back(0);
            parseTrack(track, data, length);
            padded.clear();  // done with it
        });
}

bool BinaryContentFile::claimsPastEnd(std::span<const std::uint8_t> stream) {
    try {
        StreamReader in(stream);
        if (!in.magic("MThd")) return false;
        in.u32();
        in.u16();
        const std::int16_t trackCount = static_cast<std::int16_t>(in.u16());
        in.u16();
        for (int i = 0; i < trackCount; ++i) {
            if (!in.magic("MTrk")) return false;
            const std::int32_t length = static_cast<std::int32_t>(in.u32());
            if (length < 0) return false;
            if (static_cast<std::size_t>(length) > in.remaining()) return true;
            in.skip(static_cast<std::size_t>(length));
        }
    } catch (const MidiReadError&) {
    }
    return false;
}

void BinaryContentFile::parseTrack(BinaryContentTrack& track, const std::uint8_t* d, std::size_t length) {
    // Counters live in the sink, not the track: stores into the event array could otherwise alias them.
    struct Store {
        Store(BinaryContentFile& f, BinaryContentTrack& t) : file(f), track(t), events(t.midiEvents) {
            programSeen.set(0);
            drumSeen.set(0);
        }
        BinaryContentFile& file;
        BinaryContentTrack& track;
        std::vector<BinaryContentEvent>& events;
        std::uint32_t notesPlayed = 0;
        std::array<std::uint32_t, 256> noteOffs{};
        std::bitset<256> programSeen, drumSeen;
        // Texts are decoded once, for the last event of each kind.
        std::optional<std::size_t> lastName, lastLyric, lastMarker;

        void payload(BinaryContentEvent& e, const std::uint8_t* bytes, std::size_t n) {
            checkPayload(file.payload_.size(), n);
            e.value = static_cast<std::uint32_t>(file.payload_.size());
            file.payload_.insert(file.payload_.end(), bytes, bytes + n);
        }
        void event(const BinaryContentEvent& e, std::uint8_t status) {
            switch (e.midiChannelEvent) {
            case Kind::Note_On: ++notesPlayed; break;
            case Kind::Note_Off:
                notesPlayed += status == 0x90;
                ++noteOffs[e.parameter1];
                break;
            case Kind::Program_Change:
                if (e.channel == 9) detail::addProgram(track.drumPrograms, drumSeen, e.parameter1);
                else detail::addProgram(track.programs, programSeen, e.parameter1);
                break;
            default:
                if (e.midiMetaEvent == Meta::Sequence_Or_Track_Name) lastName = events.size();
                else if (e.midiMetaEvent == Meta::Lyric_Text) lastLyric = events.size();
                else if (e.midiMetaEvent == Meta::Marker_Text) lastMarker = events.size();
                break;
            }
            events.push_back(e);
        }
    };
    Store store(*this, track);

    // Running-status notes take three bytes, so this rarely grows. Untouched capacity costs
    // address space, not memory.
    auto& events = track.midiEvents;
    events.reserve(length / 3 + 1);
    // Every delta adds to the track's time, so the last tick is the sum of them.
    track.totalTime = walkTrack(d, length, store);
    track.notesPlayed = store.notesPlayed;
    for (std::size_t key = 0; key < 256; ++key) noteOffs_[key] += store.noteOffs[key];

    if (events.capacity() > 2 * events.size() + 64) events.shrink_to_fit();  // sparse tracks, e.g. long sysex
    auto textAt = [&](const std::optional<std::size_t>& index) -> std::optional<std::string> {
        if (!index) return std::nullopt;
        return text(events[*index]);
    };
    track.trackName = textAt(store.lastName);
    track.lyricText = textAt(store.lastLyric);
    track.markerText = textAt(store.lastMarker);
}

namespace {

// What the note scan keeps of a track: its note events of the keys asked for, packed, written
// at `out`, which has room for one per three bytes of the track (a note takes at least three).
struct NoteSink {
    const std::array<std::uint8_t, 256>& wanted;
    std::uint64_t* out;
    std::uint64_t noteOffs = 0;
    std::size_t payloadBytes = 0;  // what the file's payload store would hold
    std::optional<std::uint32_t> tempo;

    void payload(BinaryContentEvent&, const std::uint8_t*, std::size_t n) {
        checkPayload(payloadBytes, n);
        payloadBytes += n;
    }
    void event(const BinaryContentEvent& e, std::uint8_t) {
        const bool on = e.midiChannelEvent == Kind::Note_On;
        const bool off = e.midiChannelEvent == Kind::Note_Off;
        if ((on || off) && wanted[e.parameter1]) {
            *out++ = std::uint64_t{e.deltaTimeFromStart} << 9 | std::uint64_t{e.parameter1} << 1 | on;
            noteOffs += off;
        } else if (e.midiMetaEvent == Meta::Tempo && !tempo) {
            tempo = e.value;
        }
    }
};

// walkTrack with a NoteSink, but the events that make up nearly all of a song (notes with
// deltas of one or two bytes, well inside the track) are read without a branch on what they
// hold, as note-ons and note-offs, running status or not and deltas of either length mix
// without a pattern. Every other event, and every failure, takes the general step.
void scanTrack(const std::uint8_t* d, std::size_t length, NoteSink& sink) {
    const TrackBytes in{d, length};
    TrackState s;
    std::uint64_t* out = sink.out;
    std::uint64_t offs = 0;
    std::size_t p = 0;
    while (p < length) {
        // Eight bytes hold a note of a two-byte delta and a status byte.
        for (; p + 8 <= length;) {
            const std::uint32_t b0 = d[p], b1 = d[p + 1];
            const std::uint32_t longDelta = b0 >> 7;
            if ((longDelta & (b1 >> 7)) != 0) break;
            // Masks, not selects, as the compiler turns selects into branches here.
            const std::uint32_t delta = (b0 & 0x7F) << (7 * longDelta) | (b1 & (0u - longDelta));
            const std::size_t q = p + 1 + longDelta;
            const std::uint32_t b = d[q];
            const std::uint32_t isStatus = b >> 7;
            const std::uint32_t status = (b & 0xF0 & (0u - isStatus)) | (s.status & (isStatus - 1));
            if ((status & 0xE0) != 0x80) break;  // not 0x80 or 0x90
            const std::uint64_t tick = s.tick + delta;
            if (tick > kMaxTrackTicks) break;
            const std::size_t base = q - 1 + isStatus;
            const std::uint32_t key = d[base + 1];
            const std::uint32_t on = (status >> 4 & 1) & static_cast<std::uint32_t>(d[base + 2] != 0);
            *out = tick << 9 | key << 1 | on;
            const std::uint32_t keep = sink.wanted[key];
            out += keep;
            offs += keep & (on ^ 1);
            s.tick = tick;
            s.status = static_cast<std::uint8_t>(status);  // the channel is of no use to the sink
            p = base + 3;
        }
        if (p >= length) break;
        sink.out = out;
        p = stepEvent(in, p, s, sink);
        out = sink.out;
    }
    sink.out = out;
    sink.noteOffs += offs;
}

}  // namespace

NoteEvents BinaryContentFile::scanNoteEvents(std::span<const std::uint8_t> stream, const std::bitset<256>& keys) {
    std::array<std::uint8_t, 256> wanted{};
    for (std::size_t key = 0; key < 256; ++key) wanted[key] = keys.test(key) ? 1 : 0;
    struct Chunk {
        const std::uint8_t* data;
        std::size_t length;
        std::uint64_t noteOffs = 0;
        std::optional<std::uint32_t> tempo;
        std::exception_ptr error;
    };
    return asLoadErrors([&] {
        NoteEvents result;
        std::vector<Chunk> chunks;
        std::vector<std::vector<std::uint8_t>> padded;  // kept until the chunks are read
        std::exception_ptr layoutError;                 // a bad chunk header, after the good chunks
        try {
            walkChunks(
                stream, result.header, result.truncation, padded, [&](std::size_t n) { chunks.reserve(n); },
                [&](int, const std::uint8_t* data, std::size_t length) { chunks.push_back(Chunk{data, length, 0, std::nullopt, nullptr}); });
        } catch (const MidiReadError&) {
            if (chunks.empty()) throw;
            layoutError = std::current_exception();
        }
        result.tracks.resize(chunks.size());
        auto read = [&](std::size_t i) {
            Chunk& c = chunks[i];
            try {
                auto& events = result.tracks[i];
                // Notes take at least three bytes each, and one more is written past the last
                // kept: the bound is never passed, and what is never touched costs address
                // space only.
                events.resize(c.length / 3 + 1);
                NoteSink sink{wanted, events.data(), 0, 0, std::nullopt};
                scanTrack(c.data, c.length, sink);
                events.resize(static_cast<std::size_t>(sink.out - events.data()));
                c.noteOffs = sink.noteOffs;
                c.tempo = sink.tempo;
            } catch (...) {
                c.error = std::current_exception();
            }
        };
        // Tracks read independently, so a large file's are read on a few threads. The text
        // limit counts over the whole file, which a file below 1 GB cannot reach (it holds at
        // most twice its size in text), so there the tracks need not know about each other.
        std::size_t total = 0;
        for (const Chunk& c : chunks) total += c.length;
        const std::size_t threads = total >= (std::size_t{1} << 20) && stream.size() < (std::size_t{1} << 30)
                                        ? std::min<std::size_t>({8, std::max(1u, std::thread::hardware_concurrency()),
                                                                 chunks.size()})
                                        : 1;
        if (threads > 1) {
            std::atomic<std::size_t> next{0};
            auto work = [&] {
                for (std::size_t i; (i = next.fetch_add(1)) < chunks.size();) read(i);
            };
            std::vector<std::thread> pool;
            pool.reserve(threads - 1);
            try {
                for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
            } catch (const std::system_error&) {
                // No more threads: those running, and this one, take the rest.
            }
            work();
            for (auto& t : pool) t.join();
        } else {
            for (std::size_t i = 0; i < chunks.size() && !(i > 0 && chunks[i - 1].error); ++i) read(i);
        }
        // The first failure in file order is the one a reading from the start meets.
        for (const Chunk& c : chunks) {
            if (c.error) std::rethrow_exception(c.error);
            result.noteOffs += c.noteOffs;
            // The first tempo of the first track that has one is the first in file order.
            if (!result.firstTempo) result.firstTempo = c.tempo;
        }
        if (layoutError) std::rethrow_exception(layoutError);
        return result;
    });
}

std::uint32_t BinaryContentFile::ReadDeltaTime(std::span<const std::uint8_t> data, std::size_t currentIndex,
                                               std::uint16_t& numOfBytes) {
    std::uint32_t value = 0;
    numOfBytes = 0;
    for (int i = 0; i < 4; ++i) {
        if (currentIndex + static_cast<std::size_t>(i) >= data.size()) pastEnd();
        const std::uint8_t b = data[currentIndex + static_cast<std::size_t>(i)];
        ++numOfBytes;
        value = value << 7 | (b & 0x7F);
        if ((b & 0x80) == 0) return value;
    }
    fail(MidiFailure::InvalidVarInt, "Invalid Var Int");
}

const BinaryContentCombinedTrack* BinaryContentFile::CombinedTrack() {
    if (!combinedTrack) CombineTracks();
    return combinedTrack ? &*combinedTrack : nullptr;
}

void BinaryContentFile::CombineTracks() {
    CombineTracks([](const BinaryContentEvent&) {});
}

std::vector<const BinaryContentEvent*> BinaryContentFile::getAllMidiEventsofType(MidiChannelEvent eventChannelType,
                                                                                 MidiMetaEvent eventMetaType,
                                                                                 bool isRequireOriginal) const {
    std::vector<const BinaryContentEvent*> found;
    auto matches = [&](const BinaryContentEvent& e) {
        return e.midiChannelEvent == eventChannelType && e.midiMetaEvent == eventMetaType;
    };
    if (combinedTrack && !isRequireOriginal) {
        for (const BinaryContentEvent* e : combinedTrack->midiEvents)
            if (matches(*e)) found.push_back(e);
    } else {
        for (const auto& t : tracks)
            for (const auto& e : t.midiEvents)
                if (matches(e)) found.push_back(&e);
    }
    return found;
}

std::span<const std::uint8_t> BinaryContentFile::payload(const BinaryContentEvent& e) const {
    if (!isTextMeta(e.midiMetaEvent) && e.midiMetaEvent != Meta::Sequencer_Specific_Event) return {};
    return std::span<const std::uint8_t>(payload_).subspan(e.value, e.metaLength);
}

std::string BinaryContentFile::text(const BinaryContentEvent& e) const {
    if (!isTextMeta(e.midiMetaEvent)) return {};
    return decodeUtf8(payload(e));
}

std::array<Parameter, 5> BinaryContentFile::Parameters(const BinaryContentEvent& e) const {
    std::array<Parameter, 5> p{};
    if (e.midiMetaEvent == Meta::None) {
        switch (e.midiChannelEvent) {
        case Kind::Note_On:
        case Kind::Note_Off:
        case Kind::Controller:
        case Kind::Note_Aftertouch:
            p[0] = e.channel;
            p[1] = e.parameter1;
            p[2] = e.parameter2;
            break;
        case Kind::Program_Change:
        case Kind::Channel_Aftertouch:
            p[0] = e.channel;
            p[1] = e.parameter1;
            break;
        case Kind::Pitch_Bend:
            p[0] = e.channel;
            p[1] = (static_cast<double>(e.value) - 8192.0) / 8192.0;
            break;
        default: break;
        }
        return p;
    }
    switch (e.midiMetaEvent) {
    case Meta::Text_Event:
    case Meta::Copyright_Notice:
    case Meta::Sequence_Or_Track_Name:
        p[0] = e.metaLength;
        p[1] = text(e);
        break;
    case Meta::Instrument_Name:
    case Meta::Lyric_Text:
    case Meta::Marker_Text:
    case Meta::Cue_Point: p[0] = text(e); break;
    case Meta::Midi_Channel_Prefix_Assignment:
        p[0] = e.metaLength;
        p[1] = static_cast<std::uint8_t>(e.value);
        break;
    case Meta::Tempo:
        p[0] = e.value;
        p[4] = e.metaLength;
        break;
    case Meta::Smpte_Offset:
    case Meta::Time_Signature:
    case Meta::Key_Signature: {
        const int m = std::min<int>(e.metaLength, 4);
        for (int j = 0; j < m; ++j) p[j] = static_cast<std::uint8_t>(e.value >> (8 * (m - 1 - j)));
        break;
    }
    case Meta::Sequencer_Specific_Event: {
        auto bytes = payload(e);
        p[0] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        p[4] = e.metaLength;
        break;
    }
    default: break;
    }
    return p;
}

std::string decodeUtf8(std::span<const std::uint8_t> s) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t need;
        std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) need = 1;
        else if (c >= 0xE0 && c <= 0xEF) { need = 2; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
        else if (c >= 0xF0 && c <= 0xF4) { need = 3; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
        else { out += kReplacement; ++i; continue; }
        std::size_t j = 1;
        for (; j <= need && i + j < s.size(); ++j) {
            const std::uint8_t t = s[i + j];
            const std::uint8_t min = j == 1 ? lo : 0x80, max = j == 1 ? hi : 0xBF;
            if (t < min || t > max) break;
        }
        if (j == need + 1) {
            out.append(reinterpret_cast<const char*>(s.data() + i), need + 1);
            i += need + 1;
        } else {
            out += kReplacement;  // one replacement for the maximal invalid prefix
            i += j;
        }
    }
    return out;
}

const char* toString(MidiChannelEvent kind) {
    switch (kind) {
    case Kind::None: return "None";
    case Kind::Note_On: return "Note_On";
    case Kind::Note_Off: return "Note_Off";
    case Kind::Note_Aftertouch: return "Note_Aftertouch";
    case Kind::Controller: return "Controller";
    case Kind::Program_Change: return "Program_Change";
    case Kind::Channel_Aftertouch: return "Channel_Aftertouch";
    case Kind::Pitch_Bend: return "Pitch_Bend";
    case Kind::Unknown: return "Unknown";
    }
    return "Unknown";
}

const char* toString(MidiMetaEvent kind) {
    switch (kind) {
    case Meta::None: return "None";
    case Meta::Sequence_Number: return "Sequence_Number";
    case Meta::Text_Event: return "Text_Event";
    case Meta::Copyright_Notice: return "Copyright_Notice";
    case Meta::Sequence_Or_Track_Name: return "Sequence_Or_Track_Name";
    case Meta::Instrument_Name: return "Instrument_Name";
    case Meta::Lyric_Text: return "Lyric_Text";
    case Meta::Marker_Text: return "Marker_Text";
    case Meta::Cue_Point: return "Cue_Point";
    case Meta::Midi_Channel_Prefix_Assignment: return "Midi_Channel_Prefix_Assignment";
    case Meta::End_of_Track: return "End_of_Track";
    case Meta::Tempo: return "Tempo";
    case Meta::Smpte_Offset: return "Smpte_Offset";
    case Meta::Time_Signature: return "Time_Signature";
    case Meta::Key_Signature: return "Key_Signature";
    case Meta::Sequencer_Specific_Event: return "Sequencer_Specific_Event";
    case Meta::Unknown: return "Unknown";
    }
    return "Unknown";
}

}  // namespace Belvoric::Synth::BinaryContent
