/*
 * Feeds hand-written MIDI bytes to BinaryContentFile and checks the events, texts, tempos and
 * errors that come out. The constructor parses the whole file or throws MidiLoadError, which
 * carries the first failure inside. CombineTracks then merges the tracks by absolute tick into
 * pointers to the tracks' own events, once per file, and later queries see that merged order
 * unless they ask for the original one. The last tests compare the merge with a simple map-based
 * version on generated songs and check the limit on track length in ticks.
 */
#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "game/content/binary_content.h"
#include "midi_builder.h"

using namespace Belvoric::Synth::BinaryContent;
using namespace content_test;
using Kind = MidiChannelEvent;
using Meta = MidiMetaEvent;

namespace {

// Loads and returns the inner failure, or fails the test.
MidiReadError loadFailure(const Bytes& data) {
    try {
        BinaryContentFile file(data);
    } catch (const MidiLoadError& e) {
        // The outer message is the same for each failure; the detail is in the inner error.
        EXPECT_STREQ(e.what(), "Midi Failed to Load!");
        return e.inner();
    }
    // ADD_FAILURE and not FAIL, which would return without a value. The placeholder below lets the
    // caller carry on.
    ADD_FAILURE() << "loaded";
    return MidiReadError(MidiFailure::NotMidi, "");
}

// Format 0 with one track. No end-of-track event is appended, so the event counts in the tests are
// exactly what the hex text holds.
BinaryContentFile oneTrack(const std::string& events, std::uint16_t division = 96) {
    return BinaryContentFile(smf(0, division, {hex(events)}));
}

}  // namespace

TEST(MidiReader, FailuresCarryTheFirstFailureInside) {
    struct Case {
        const char* what;
        Bytes data;
        MidiFailure kind;
        const char* message;  // exact inner message, or null
    };
    // Counts and lengths are read as signed: 0x8000 tracks and a chunk length of 0x80000000 are
    // negative. A bare header that promises one track fails as an invalid track, not as a read
    // past the end.
    const Case cases[] = {
        {"three bytes", hex("4D5468"), MidiFailure::NotMidi, "Not a valid midi file!"},
        {"empty", {}, MidiFailure::NotMidi, "Not a valid midi file!"},
        {"other magic", hex("52494646 00000006 0000 0001 0060"), MidiFailure::NotMidi, "Not a valid midi file!"},
        {"short header", hex("4D546864 00000006 00"), MidiFailure::ReadPastEnd, nullptr},
        {"negative track count", header(1, 0x8000, 96), MidiFailure::NegativeLength, nullptr},
        {"track missing", header(0, 1, 96), MidiFailure::InvalidTrack, "Invalid track!"},
        {"other chunk first", header(0, 1, 96) + hex("4D545878 00000000"), MidiFailure::InvalidTrack, "Invalid track!"},
        {"negative chunk length", header(0, 1, 96) + hex("4D54726B 80000000"), MidiFailure::NegativeLength, nullptr},
        {"chunk length cut short", header(0, 1, 96) + hex("4D54726B 0000"), MidiFailure::ReadPastEnd, nullptr},
        {"var int of 4 continued bytes", smf(0, 96, {hex("FF FF FF FF 00")}), MidiFailure::InvalidVarInt, "Invalid Var Int"},
        {"delta at the end", smf(0, 96, {hex("00 90 40 40 81")}), MidiFailure::ReadPastEnd, nullptr},
        {"note cut short", smf(0, 96, {hex("00 90 40")}), MidiFailure::ReadPastEnd, nullptr},
        {"sysex without F7", smf(0, 96, {hex("00 F0 03 01 02 03")}), MidiFailure::ReadPastEnd, nullptr},
        {"text past the end", smf(0, 96, {hex("00 FF 01 05 41 42")}), MidiFailure::ReadPastEnd, nullptr},
        {"tempo cut short", smf(0, 96, {hex("00 FF 51 03 07 A1")}), MidiFailure::ReadPastEnd, nullptr},
        {"data before any status", smf(0, 96, {hex("00 40 40")}), MidiFailure::DataBeforeStatus, nullptr},
        {"second track missing", header(1, 2, 96) + track(hex("00 FF 2F 00")), MidiFailure::InvalidTrack, "Invalid track!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MidiReadError inner = loadFailure(c.data);
        EXPECT_EQ(inner.kind(), c.kind) << inner.what();
        if (c.message) {
            EXPECT_STREQ(inner.what(), c.message);
        }
    }
}

TEST(MidiReader, ReadsTheHeader) {
    // 0x81E0 splits into the format bit and the low 15 bits, 0x01E0 or 480.
    BinaryContentFile file(header(1, 0, 0x81E0));  // bit 15 set: frame-based
    EXPECT_EQ(file.MidiHeader().MidiFormat, 1);
    EXPECT_EQ(file.MidiHeader().deltaTicksPerQuarterNote, 0x01E0);
    EXPECT_EQ(file.MidiHeader().TimeFormat, 1);
    // The defaults before any tempo event agree with each other: 60000000 / 500000 = 120.
    EXPECT_EQ(file.BPM, 120u);
    EXPECT_EQ(file.MPQN, 500000u);
    EXPECT_FALSE(file.sequenceReadyFormat);

    // A format word of 3 or more stays SingleTrack and the file still loads.
    for (std::uint16_t format : {3, 0xFFFF}) {
        BinaryContentFile odd(smf(format, 96, {hex("00 FF 2F 00")}));
        EXPECT_EQ(odd.MidiHeader().MidiFormat, 0);
        EXPECT_EQ(odd.tracks.size(), 1u);
    }
    // The header chunk length is ignored: the words follow directly.
    Bytes longHeader = smf(2, 96, {hex("00 FF 2F 00")});
    // Byte 7 is the low byte of the length field. Claiming 22 does not move the reader, which
    // takes the format word at offset 8.
    longHeader[7] = 22;
    EXPECT_EQ(BinaryContentFile(longHeader).MidiHeader().MidiFormat, 2);

    BinaryContentHeader h;
    h.setMidiFormat(2);
    // Values outside 0 to 2 leave the earlier format in place.
    h.setMidiFormat(-1);
    h.setMidiFormat(3);
    EXPECT_EQ(h.MidiFormat, 2);
}

TEST(MidiReader, NoTracksMeansNothingToCombine) {
    BinaryContentFile file(header(1, 0, 96));
    EXPECT_TRUE(file.tracks.empty());
    file.CombineTracks();
    // Calling CombineTracks without tracks is allowed and leaves the optional empty.
    EXPECT_FALSE(file.combinedTrack.has_value());
    EXPECT_EQ(file.CombinedTrack(), nullptr);
    BinaryContentFile single = oneTrack("00 90 40 40 10 80 40 00");
    // A file with a single track has no combined track either, so callers must be ready for null.
    EXPECT_EQ(single.CombinedTrack(), nullptr);
}

TEST(MidiReader, ChannelMessages) {
    // Each row is a delta, a status byte with the channel in its low half, and one or two data
    // bytes.
    BinaryContentFile file = oneTrack(
        "00 93 3C 64"   // note on, channel 3
        "10 93 3E 00"   // velocity 0: Note_Off, still counted
        "00 83 3C 40"   // note off
        "00 A3 3C 22"   // note aftertouch
        "00 B3 07 64"   // controller
        "00 C9 05"      // drum program
        "00 C3 00"      // program 0: already listed
        "00 C3 07"      // program 7
        "00 C4 07"      // program 7 again on another channel
        "00 D3 33"      // channel aftertouch
        "00 E3 00 40"   // pitch bend, centre
        "00 E3 7F 7F"); // pitch bend, top
    const auto& t = file.tracks[0];
    // Stops here on a wrong count, because the loop and the checks below index up to 11.
    ASSERT_EQ(t.midiEvents.size(), 12u);
    const Kind kinds[] = {Kind::Note_On, Kind::Note_Off, Kind::Note_Off, Kind::Note_Aftertouch,
                          Kind::Controller, Kind::Program_Change, Kind::Program_Change, Kind::Program_Change,
                          Kind::Program_Change, Kind::Channel_Aftertouch, Kind::Pitch_Bend, Kind::Pitch_Bend};
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(t.midiEvents[i].midiChannelEvent, kinds[i]) << i;
        EXPECT_TRUE(t.midiEvents[i].isChannelEvent());
    }
    // The two 93 events count, including the one with velocity 0; the real note-off, 83, does not.
    EXPECT_EQ(t.notesPlayed, 2u);
    // The list starts with program 0 and takes each new number once, whatever the channel: C3 07
    // adds 7, C4 07 adds nothing.
    EXPECT_EQ(t.programs, (Bytes{0, 7}));
    // Channel 9 is the drum channel, so C9 05 lands here and not in programs.
    EXPECT_EQ(t.drumPrograms, (Bytes{0, 5}));

    const auto& on = t.midiEvents[0];
    EXPECT_EQ(on.channel, 3);
    EXPECT_EQ(on.parameter1, 0x3C);
    EXPECT_EQ(on.parameter2, 0x64);
    // Slot 0 holds the channel and the data bytes follow; slots without a value hold monostate.
    auto p = file.Parameters(on);
    EXPECT_EQ(std::get<std::uint8_t>(p[0]), 3);
    EXPECT_EQ(std::get<std::uint8_t>(p[1]), 0x3C);
    EXPECT_EQ(std::get<std::uint8_t>(p[2]), 0x64);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(p[3]));

    EXPECT_EQ(t.midiEvents[1].deltaTimeFromStart, 0x10u);
    EXPECT_EQ(std::get<std::uint8_t>(file.Parameters(t.midiEvents[4])[1]), 7);
    EXPECT_EQ(std::get<std::uint8_t>(file.Parameters(t.midiEvents[7])[1]), 7);
    // The bend is a 14-bit number, low seven bits first, centred on 8192. 00 40 gives 8192 and so
    // 0.0; 7F 7F gives 16383, and (16383 - 8192) / 8192 is just under 1.
    EXPECT_DOUBLE_EQ(std::get<double>(file.Parameters(t.midiEvents[10])[1]), 0.0);
    EXPECT_DOUBLE_EQ(std::get<double>(file.Parameters(t.midiEvents[11])[1]), 8191.0 / 8192.0);
    EXPECT_EQ(BinaryContentFile::GetChannel(0x9C), 0x0C);
}

TEST(MidiReader, RunningStatus) {
    // After a note-on, two-byte groups are more note-ons (or offs) on the same channel.
    BinaryContentFile notes = oneTrack("00 95 40 40 10 41 40 10 40 00 00 C5 03 00 04");
    // Read as 00 95 40 40, 10 41 40, 10 40 00, 00 C5 03 and 00 04: five events from two status
    // bytes.
    const auto& e = notes.tracks[0].midiEvents;
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[1].midiChannelEvent, Kind::Note_On);
    EXPECT_EQ(e[1].parameter1, 0x41);
    EXPECT_EQ(e[1].channel, 5);
    EXPECT_EQ(e[2].midiChannelEvent, Kind::Note_Off);
    // Deltas add up under running status as well: 0x10 + 0x10.
    EXPECT_EQ(e[2].deltaTimeFromStart, 0x20u);
    EXPECT_EQ(e[4].midiChannelEvent, Kind::Program_Change);  // one data byte per group
    EXPECT_EQ(e[4].parameter1, 4);
    // Three groups follow the note-on status, and the one with velocity 0 is counted too.
    EXPECT_EQ(notes.tracks[0].notesPlayed, 3u);

    // After a meta event a data byte is the type byte of another meta event.
    BinaryContentFile metas = oneTrack("00 FF 01 01 41 00 2F 00");
    // The second event is 00 2F 00, a delta, the type for end of track and a length of 0, with no
    // FF of its own.
    ASSERT_EQ(metas.tracks[0].midiEvents.size(), 2u);
    EXPECT_EQ(metas.tracks[0].midiEvents[1].midiMetaEvent, Meta::End_of_Track);

    // After F0 a data byte starts another scan for F7 (from the delta byte before it);
    // an F7 status ends its own scan at once.
    BinaryContentFile sysex = oneTrack("00 F0 02 7E F7" "00 01 02 F7" "00 F7" "00 90 40 40");
    const auto& s = sysex.tracks[0].midiEvents;
    ASSERT_EQ(s.size(), 4u);
    // Sysex events stay in the list, so their deltas count, but they are neither channel nor meta
    // events.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s[i].midiChannelEvent, Kind::None) << i;
        EXPECT_EQ(s[i].midiMetaEvent, Meta::None) << i;
    }
    EXPECT_EQ(s[3].midiChannelEvent, Kind::Note_On);

    // Running status does not reach into the next track.
    const MidiReadError inner = loadFailure(smf(1, 96, {hex("00 90 40 40"), hex("00 40 00")}));
    // The second track opens with data byte 40. Had the 90 carried over, the track would load as a
    // note of velocity 0.
    EXPECT_EQ(inner.kind(), MidiFailure::DataBeforeStatus);
}

TEST(MidiReader, MetaEvents) {
    BinaryContentFile file = oneTrack(
        "00 FF 00 02 00 01"          // sequence number
        "00 FF 01 03 61 62 63"       // text "abc"
        "00 FF 03 04 4E 61 6D 65"    // name
        "00 FF 03 03 54 77 6F"       // a second name: the last one counts
        "00 FF 04 02 50 6E"          // instrument
        "00 FF 05 02 6C 61"          // lyric
        "00 FF 06 02 43 FF"          // marker with an invalid UTF-8 byte
        "00 FF 07 01 63"             // cue
        "00 FF 20 01 09"             // channel prefix
        "00 FF 51 03 07 A1 20"       // tempo 500000
        "00 FF 54 05 60 00 03 00 00" // smpte: five bytes, four kept
        "00 FF 58 04 06 03 18 08"    // 6/8
        "00 FF 59 02 FD 01"          // key signature
        "00 FF 7F 03 00 00 41"       // sequencer specific
        "00 FF 60 01 00"             // unknown meta type
        "00 FF 2F 00");
    const auto& t = file.tracks[0];
    const auto& e = t.midiEvents;
    // All sixteen events are kept, also the unknown type 60, whose data byte must be skipped for
    // the end of track to be found.
    ASSERT_EQ(e.size(), 16u);
    const Meta metas[] = {Meta::Sequence_Number, Meta::Text_Event, Meta::Sequence_Or_Track_Name,
                          Meta::Sequence_Or_Track_Name, Meta::Instrument_Name, Meta::Lyric_Text, Meta::Marker_Text,
                          Meta::Cue_Point, Meta::Midi_Channel_Prefix_Assignment, Meta::Tempo, Meta::Smpte_Offset,
                          Meta::Time_Signature, Meta::Key_Signature, Meta::Sequencer_Specific_Event, Meta::None,
                          Meta::End_of_Track};
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].midiMetaEvent, metas[i]) << i;
        EXPECT_EQ(e[i].midiChannelEvent, Kind::None) << i;
    }
    // Each new name replaces the one before.
    EXPECT_EQ(t.trackName, "Two");
    EXPECT_EQ(t.lyricText, "la");
    // The invalid byte FF becomes the replacement character U+FFFD, three bytes in UTF-8.
    EXPECT_EQ(t.markerText, "C\xEF\xBF\xBD");

    auto text = file.Parameters(e[1]);
    // A text event puts its length in slot 0 and the string in slot 1, while the instrument name
    // below has its string in slot 0.
    EXPECT_EQ(std::get<std::uint8_t>(text[0]), 3);
    EXPECT_EQ(std::get<std::string>(text[1]), "abc");
    EXPECT_EQ(e[1].parameter1, 3);
    EXPECT_EQ(std::get<std::string>(file.Parameters(e[4])[0]), "Pn");
    auto prefix = file.Parameters(e[8]);
    EXPECT_EQ(std::get<std::uint8_t>(prefix[0]), 1);
    EXPECT_EQ(std::get<std::uint8_t>(prefix[1]), 9);
    auto tempo = file.Parameters(e[9]);
    // 07 A1 20 read high byte first is 500000. The length byte of the event is kept in slot 4.
    EXPECT_EQ(std::get<std::uint32_t>(tempo[0]), 500000u);
    EXPECT_EQ(std::get<std::uint8_t>(tempo[4]), 3);
    auto smpte = file.Parameters(e[10]);
    EXPECT_EQ(std::get<std::uint8_t>(smpte[0]), 0x60);
    EXPECT_EQ(std::get<std::uint8_t>(smpte[2]), 0x03);
    EXPECT_EQ(std::get<std::uint8_t>(smpte[3]), 0x00);
    // The fifth data byte is read past but not stored, which leaves slot 4 empty.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(smpte[4]));
    auto key = file.Parameters(e[12]);
    // The number of sharps or flats is signed in MIDI, but the raw byte is handed out: FD stands
    // for -3, three flats.
    EXPECT_EQ(std::get<std::uint8_t>(key[0]), 0xFD);
    EXPECT_EQ(std::get<std::uint8_t>(key[1]), 0x01);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(key[2]));
    auto seq = file.Parameters(e[13]);
    // The data comes as one vector in slot 0, zeros included, with its length in slot 4.
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(seq[0]), (Bytes{0, 0, 0x41}));
    EXPECT_EQ(std::get<std::uint8_t>(seq[4]), 3);
}

TEST(MidiReader, EndOfTrackDoesNotStopTheTrack) {
    BinaryContentFile file = oneTrack("00 FF 2F 00 10 90 40 40");
    // The track ends where its chunk length says, so the note 16 ticks after the end event is
    // still read.
    ASSERT_EQ(file.tracks[0].midiEvents.size(), 2u);
    EXPECT_EQ(file.tracks[0].totalTime, 0x10u);
}

TEST(MidiReader, TempoLengthIsNotUsedForTheNextPosition) {
    // The reader always takes three tempo bytes, whatever the length byte says.
    BinaryContentFile file = oneTrack("00 FF 51 01 07 A1 20 00 90 40 40");
    // Had the length of 1 been used, reading would have gone on at A1 and the note-on would not
    // have been found in its place.
    ASSERT_EQ(file.tracks[0].midiEvents.size(), 2u);
    EXPECT_EQ(std::get<std::uint32_t>(file.Parameters(file.tracks[0].midiEvents[0])[0]), 500000u);
    // The length byte is still reported as it stands in the file.
    EXPECT_EQ(std::get<std::uint8_t>(file.Parameters(file.tracks[0].midiEvents[0])[4]), 1);
}

TEST(MidiReader, ReadDeltaTime) {
    struct Case {
        const char* bytes;
        std::uint32_t value;
        // Number of bytes the value took up, which the caller needs to find the next position.
        std::uint16_t count;
    };
    // Each byte adds seven bits, high group first: 81 00 is 1 * 128 + 0, and 81 80 00 is 1 * 128 *
    // 128. Four bytes reach 2^28 - 1. In 40 FF the first byte has no continuation bit, so the FF
    // is not touched.
    const Case cases[] = {{"00", 0, 1}, {"7F", 127, 1}, {"81 00", 128, 2}, {"81 80 00", 16384, 3},
                          {"FF FF FF 7F", 0x0FFFFFFF, 4}, {"40 FF", 64, 1}};
    for (const auto& c : cases) {
        // Starts from a value no case expects, so a count that is not written shows.
        std::uint16_t n = 99;
        EXPECT_EQ(BinaryContentFile::ReadDeltaTime(hex(c.bytes), 0, n), c.value) << c.bytes;
        EXPECT_EQ(n, c.count) << c.bytes;
    }
    std::uint16_t n = 0;
    const Bytes offset = hex("00 81 80 00");
    // Reading starts at the given index: the 00 in front is skipped.
    EXPECT_EQ(BinaryContentFile::ReadDeltaTime(offset, 1, n), 16384u);
    try {
        // The fourth continued byte already makes the number invalid; the 00 after it does not
        // rescue it.
        BinaryContentFile::ReadDeltaTime(hex("80 80 80 80 00"), 0, n);
        FAIL();
    } catch (const MidiReadError& e) {
        EXPECT_EQ(e.kind(), MidiFailure::InvalidVarInt);
        EXPECT_STREQ(e.what(), "Invalid Var Int");
    }
    // Here the data ends before a final byte, which is a read error as well.
    EXPECT_THROW(BinaryContentFile::ReadDeltaTime(hex("80 80"), 0, n), MidiReadError);
}

TEST(MidiReader, ChunkRunningPastTheEndReadsZeros) {
    // 4 bytes present, 10 claimed: the 6 zeros are two running-status note-ons of velocity 0.
    BinaryContentFile file(header(0, 1, 96) + track(hex("00 90 48 64"), 10));
    // A running-status note takes a delta, a pitch and a velocity, so the six zeros make two
    // events.
    const auto& e = file.tracks[0].midiEvents;
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].midiChannelEvent, Kind::Note_Off);
    EXPECT_EQ(e[1].parameter1, 0);
    EXPECT_EQ(e[2].midiChannelEvent, Kind::Note_Off);
    // The notes made from missing bytes count like real ones.
    EXPECT_EQ(file.tracks[0].notesPlayed, 3u);

    // A text that runs into the missing bytes gets zeros.
    BinaryContentFile text(header(0, 1, 96) + track(hex("00 FF 03 04 41 42"), 8));
    // The length is given because the expected text holds two zero bytes, which a plain literal
    // would lose.
    EXPECT_EQ(text.tracks[0].trackName, std::string("AB\0\0", 4));

    // Both say the file is cut short; a whole file says nothing.
    ASSERT_EQ(file.truncation.size(), 1u);
    // 26 is the 14-byte header, 8 bytes of chunk tag and length, and 4 bytes of data.
    EXPECT_EQ(file.truncation[0], "track 0 claims 10 bytes but the data ends after 4 of them: the file is cut short (26 bytes)");
    EXPECT_EQ(text.truncation.size(), 1u);
    EXPECT_TRUE(BinaryContentFile(smf(0, 96, {hex("00 90 48 64")})).truncation.empty());
}

TEST(MidiReader, HugeClaimedChunkFailsFastInsteadOfMakingEventsFromNothing) {
    // 100 bytes claiming 2 GB: bounded work, a clean error.
    Bytes data = header(0, 1, 96) + track(hex("00 90 48 64"), 0x7FFFFFFF);
    // Fills the file up with zeros to 100 bytes, still far from the claimed length.
    data.resize(100, 0);
    const MidiReadError inner = loadFailure(data);
    EXPECT_EQ(inner.kind(), MidiFailure::TruncatedTrack);

    // Up to the file's own size (at least 4 KiB) of missing bytes is still read as zeros.
    BinaryContentFile within(header(0, 1, 96) + track(hex("00 90 48 64"), 4 + 3000));
    // The file has just 26 bytes, so the 4 KiB floor applies and 3000 missing bytes are allowed.
    // At three bytes a note they add 1000 events to the real one.
    EXPECT_EQ(within.tracks[0].midiEvents.size(), 1u + 1000u);
}

TEST(MidiReader, CombineTracksMergesByAbsoluteTick) {
    // Ticks 0, 96 in track 0 and 0, 48 in track 1.
    BinaryContentFile file(smf(1, 96, {hex("00 90 40 40 60 80 40 00"), hex("00 91 41 40 30 81 41 00")}));
    file.CombineTracks();
    ASSERT_TRUE(file.combinedTrack);
    const auto& c = *file.combinedTrack;
    ASSERT_EQ(c.midiEvents.size(), 4u);
    // The merged track holds pointers into the tracks' event vectors. They stay valid only while
    // the file lives and those vectors are not changed.
    EXPECT_EQ(c.midiEvents[0], &file.tracks[0].midiEvents[0]);
    EXPECT_EQ(c.midiEvents[1], &file.tracks[1].midiEvents[0]);
    EXPECT_EQ(c.midiEvents[2], &file.tracks[1].midiEvents[1]);
    EXPECT_EQ(c.midiEvents[3], &file.tracks[0].midiEvents[1]);
    // sampleTime is the distance to the previous merged event: ticks 0, 0, 48 and 96 give 0, 0, 48
    // and 48.
    const std::uint32_t sample[] = {0, 0, 48, 48};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.midiEvents[i]->sampleTime, sample[i]) << i;
    EXPECT_EQ(file.tracks[0].midiEvents[1].sampleTime, 48u);  // the tracks see the rewrite
    // The merge leaves the track's own delta and the absolute tick alone; only sampleTime is
    // rewritten.
    EXPECT_EQ(file.tracks[0].midiEvents[1].deltaTime, 96u);
    EXPECT_EQ(file.tracks[0].midiEvents[1].deltaTimeFromStart, 96u);
    EXPECT_EQ(c.totalTime, 96u);
    EXPECT_EQ(c.notesPlayed, 2u);

    // Once per file: another call, or the property, leaves the merge as it is.
    file.CombineTracks();
    // The property returns the stored track itself and not a copy.
    EXPECT_EQ(file.CombinedTrack(), &*file.combinedTrack);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.midiEvents[i]->sampleTime, sample[i]) << i;
}

TEST(MidiReader, CombineTracksKeepsTrackThenFileOrderWithinATick) {
    BinaryContentFile file(smf(1, 96, {
        hex("00 C0 05 00 90 40 40 10 80 40 00"),
        hex("00 C9 07 00 C1 05 00 C1 06 10 91 41 40"),
        hex("10 92 42 40 00 82 42 00"),
    }));
    const auto* c = file.CombinedTrack();
    ASSERT_NE(c, nullptr);
    // The merged lists start with 0 and keep the order of first appearance, so the 5 in the second
    // track is not added again.
    EXPECT_EQ(c->programs, (Bytes{0, 5, 6}));
    EXPECT_EQ(c->drumPrograms, (Bytes{0, 7}));
    std::vector<std::pair<int, int>> order;  // (track, index)
    // Finds where each merged event came from by checking which track's vector its address lies
    // in.
    for (const auto* e : c->midiEvents)
        for (int t = 0; t < 3; ++t)
            if (e >= file.tracks[t].midiEvents.data() && e < file.tracks[t].midiEvents.data() + file.tracks[t].midiEvents.size())
                order.emplace_back(t, int(e - file.tracks[t].midiEvents.data()));
    // The first five events share tick 0 and the last four tick 16. Within a tick, lower tracks
    // come first and each track keeps its own order.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2},
                                                       {0, 2}, {1, 3}, {2, 0}, {2, 1}};
    EXPECT_EQ(order, expected);
}

TEST(MidiReader, GetAllMidiEventsOfTypeScansCombinedOrOriginalOrder) {
    // The tempo in track 0 sits at tick 96 and the one in track 1 at tick 0, so track order and
    // tick order disagree.
    BinaryContentFile file(smf(1, 96, {hex("60 FF 51 03 07 A1 20"), hex("00 FF 51 03 0F 42 40")}));
    // Without a merge there is just the track order to scan, even with false as last argument.
    auto before = file.getAllMidiEventsofType(Kind::None, Meta::Tempo, false);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0]->value, 500000u);  // file order: track 0 first
    file.CombineTracks();
    auto merged = file.getAllMidiEventsofType(Kind::None, Meta::Tempo, false);
    EXPECT_EQ(merged[0]->value, 1000000u);  // tick order
    // True asks for the track order even after the merge.
    auto original = file.getAllMidiEventsofType(Kind::None, Meta::Tempo, true);
    EXPECT_EQ(original[0]->value, 500000u);
    EXPECT_TRUE(file.getAllMidiEventsofType(Kind::Note_On, Meta::None, false).empty());
}

TEST(MidiReader, MicroSecondsPerQuarterNoteSetsBpm) {
    BinaryContentFile file(header(0, 0, 96));
    file.MicroSecondsPerQuarterNote(1000000);
    // BPM is 60000000 divided by the argument, in whole numbers: 1000000 gives 60, and 7 gives
    // 8571428 with the fraction dropped.
    EXPECT_EQ(file.BPM, 60u);
    file.MicroSecondsPerQuarterNote(0);
    // Zero must not reach the division; it gives 0 BPM.
    EXPECT_EQ(file.BPM, 0u);
    EXPECT_EQ(file.MicroSecondsPerQuarterNote(), 0u);
    file.MicroSecondsPerQuarterNote(7);
    EXPECT_EQ(file.BPM, 8571428u);
}

TEST(MidiReader, DecodesUtf8WithReplacement) {
    struct Case {
        const char* bytes;
        std::string text;
    };
    // Where a normal A follows an escape the literal is split in two, because a hex escape would
    // otherwise take the A as another digit. For the surrogate, A0 is not allowed after ED, so
    // each of the three bytes is replaced on its own.
    const Case cases[] = {
        {"41 C3 A9", "A\xC3\xA9"},
        {"E2 82 AC", "\xE2\x82\xAC"},
        {"F0 9F 8E B5", "\xF0\x9F\x8E\xB5"},
        {"FF 41", "\xEF\xBF\xBD" "A"},
        {"E2 82 41", "\xEF\xBF\xBD" "A"},       // cut-off sequence: one replacement
        {"C0 80", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
        {"ED A0 80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"F0 9F", "\xEF\xBF\xBD"},
        {"00 41", std::string("\0A", 2)},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeUtf8(hex(c.bytes)), c.text) << c.bytes;
}

namespace {

// The merge as the reader defines it: every event filed under its absolute tick in a map,
// tracks in order, then ticks ascending.
std::vector<const BinaryContentEvent*> tickMapOrder(const BinaryContentFile& file) {
    // The map visits its keys in ascending order, which is what sorts the ticks.
    std::map<std::uint64_t, std::vector<const BinaryContentEvent*>> byTick;
    for (const auto& t : file.tracks) {
        // Deltas count from the start of their own track, so the sum restarts here. 64 bits leave
        // room for long tracks.
        std::uint64_t tick = 0;
        for (const auto& e : t.midiEvents) {
            tick += e.deltaTime;
            // Outer loop by track and inner loop by event give the tie order within a tick. The
            // pointers refer to the file's events, so the file must outlive the result.
            byTick[tick].push_back(&e);
        }
    }
    std::vector<const BinaryContentEvent*> order;
    for (const auto& [tick, events] : byTick) order.insert(order.end(), events.begin(), events.end());
    return order;
}

// Builds note-on events from a fixed generator, so the same arguments give the same bytes and a
// failing case can be repeated.
Bytes generatedTrack(std::uint32_t seed, int events, std::uint32_t maxDelta, int zeroDeltaPercent) {
    std::uint32_t state = seed * 2654435761u + 1;
    auto next = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        // The low eight bits are dropped because they repeat quickly in this kind of generator.
        return (state >> 8) % n;
    };
    Bytes t;
    for (int i = 0; i < events; ++i) {
        // The given share of events gets delta 0 and lands on the tick of the event before it; the
        // others get at least 1.
        std::uint32_t delta = static_cast<int>(next(100)) < zeroDeltaPercent ? 0 : next(maxDelta) + 1;
        // Four groups of seven bits hold 28 bits, so maxDelta must stay below 2^28.
        std::uint8_t buf[4];
        int n = 0;
        // The groups are collected low first and then pushed in reverse. Delta 200 gives 48 and 81
        // in buf and goes out as 81 48.
        buf[n++] = delta & 0x7F;
        while (delta >>= 7) buf[n++] = static_cast<std::uint8_t>(0x80 | (delta & 0x7F));
        while (n) t.push_back(buf[--n]);
        // A braced list is evaluated left to right, so the pitch is drawn before the velocity with
        // any compiler. Velocity may come out as 0, which makes a note-off.
        t.insert(t.end(), {0x90, static_cast<std::uint8_t>(next(128)), static_cast<std::uint8_t>(next(128))});
    }
    return t;
}

}  // namespace

TEST(MidiReader, CombineTracksMatchesTheTickMapOnGeneratedSongs) {
    struct Case {
        const char* what;
        int tracks, events;
        std::uint32_t maxDelta;
        int zeroDeltaPercent;
        int firstTrackEvents = 0;  // when set, track 0 has this many events
    };
    // The shapes stress different parts of a merge: many ties, wide gaps, many tracks, and one
    // track far longer than the others.
    const Case cases[] = {
        {"dense, many equal ticks", 16, 2000, 8, 50},
        {"sparse", 4, 1500, 1u << 20, 10},
        {"huge deltas", 3, 700, (1u << 28) - 2, 0},
        {"many short tracks", 300, 7, 50, 30},
        {"one long, one short", 2, 5, 30, 20, 3000},
        {"one long, thousands of single events", 3000, 1, 1u << 16, 0, 20000},
        {"chords only", 5, 600, 1, 95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data = header(1, static_cast<std::uint16_t>(c.tracks), 96);
        for (int t = 0; t < c.tracks; ++t) {
            // Gives track 0 its own length, so one long track can meet many short ones.
            const int events = t == 0 && c.firstTrackEvents ? c.firstTrackEvents : c.events;
            // Each track gets its own seed, or they would all hold the same events.
            data = data + track(generatedTrack(static_cast<std::uint32_t>(t + 1), events, c.maxDelta, c.zeroDeltaPercent));
        }
        BinaryContentFile file(data);
        // Can be taken before the merge because it uses deltaTime, which the merge does not
        // change.
        const auto expected = tickMapOrder(file);
        std::vector<const BinaryContentEvent*> visited;
        // The callback sees each event as it is merged, and the return value says that this call
        // did the merge.
        ASSERT_TRUE(file.CombineTracks([&](const BinaryContentEvent& e) { visited.push_back(&e); }));
        const auto& merged = file.combinedTrack->midiEvents;
        ASSERT_EQ(merged.size(), expected.size());
        EXPECT_TRUE(std::equal(merged.begin(), merged.end(), expected.begin()));
        // The callback must run in merged order too, not just fill the list correctly.
        EXPECT_EQ(visited, expected);
        std::uint64_t tick = 0;
        for (const auto* e : merged) {
            tick += e->sampleTime;
            // Adding up the rewritten distances must lead back to the absolute tick of each event.
            ASSERT_EQ(tick, e->deltaTimeFromStart);
        }
        // After the loop, tick is the position of the last event.
        EXPECT_EQ(file.combinedTrack->totalTime, tick);
        EXPECT_FALSE(file.CombineTracks([](const BinaryContentEvent&) {}));  // once per file
    }
}

TEST(MidiReader, TracksBeyond48BitTicksAreRefused) {
    // 2^20 + 1 deltas of 2^28 - 1 ticks each pass 2^48.
    Bytes events;
    // Room for six bytes an event: four of delta and two of data.
    events.reserve(6 * ((1u << 20) + 2));
    // The first event carries the status byte; the loop relies on running status.
    events.insert(events.end(), {0x00, 0x90, 0x40, 0x40});
    // The sum is 2^48 + 2^28 - 2^20 - 1, just past the limit. One delta fewer would stay below it,
    // at 2^48 - 2^20.
    for (std::uint32_t i = 0; i < (1u << 20) + 1; ++i) events.insert(events.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x40, 0x40});
    const MidiReadError inner = loadFailure(smf(0, 96, {events}));
    EXPECT_EQ(inner.kind(), MidiFailure::TooLarge);
}
