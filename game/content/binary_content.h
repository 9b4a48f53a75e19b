#pragma once
// Standard MIDI File reader for song content. Works on bytes held whole in memory.
#include <array>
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

// Kept small (32 bytes): a song holds millions. Texts and byte arrays live in the file's
// payload store; BinaryContentFile::Parameters() rebuilds the five slots.
struct BinaryContentEvent {
    std::uint32_t sampleTime = 0;          // ticks; delta as read, rewritten by CombineTracks
    std::uint32_t deltaTime = 0;           // ticks; delta as read
    std::uint64_t deltaTimeFromStart = 0;  // ticks from the start of the event's own track
    MidiMetaEvent midiMetaEvent = MidiMetaEvent::None;
    MidiChannelEvent midiChannelEvent = MidiChannelEvent::None;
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

    std::uint32_t MicroSecondsPerQuarterNote() const { return MPQN; }
    void MicroSecondsPerQuarterNote(std::uint32_t value) {
        MPQN = value;
        BPM = value == 0 ? 0 : 60000000u / value;
    }
    const BinaryContentHeader& MidiHeader() const { return mheader; }
    // Merges on first use; none for a file of fewer than two tracks.
    const BinaryContentCombinedTrack* CombinedTrack();

    // Throws MidiReadError (the constructor wraps it).
    void loadStream(std::span<const std::uint8_t> stream);

    // Reads a variable-length quantity; numOfBytes gets the bytes it took.
    // Throws MidiReadError: "Invalid Var Int", or a read past the end of data.
    static std::uint32_t ReadDeltaTime(std::span<const std::uint8_t> data, std::size_t currentIndex,
                                       std::uint16_t& numOfBytes);
    static std::uint8_t GetChannel(std::uint8_t statusbyte) { return statusbyte & 0x0F; }

    // Runs once: later calls leave the merged track as it is.
    void CombineTracks();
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
};

// Decodes bytes as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string decodeUtf8(std::span<const std::uint8_t> bytes);

}  // namespace Belvoric::Synth::BinaryContent
