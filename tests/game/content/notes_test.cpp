#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/content/note_generation.h"
#include "midi_builder.h"

using namespace Belvoric;
using namespace Belvoric::Data;
using namespace content_test;
using Synth::BinaryContent::BinaryContentFile;

namespace {

constexpr std::int32_t kEasy = static_cast<std::int32_t>(Difficulty::Easy);

NoteList notesOf(const Bytes& midi, Difficulty d = Difficulty::Easy) {
    BinaryContentFile file(midi);
    return ContentNoteGenerator::generate(file, static_cast<std::int32_t>(d));
}

std::vector<std::pair<LogLevel, std::string>> captured;
ContentLog capture() {
    captured.clear();
    return [](LogLevel level, std::string_view line) { captured.emplace_back(level, std::string(line)); };
}

Content::ContentSettings testSettings() {
    Content::ContentSettings s;
    s.passphrase = "note tests";
    s.kdf.salt = hex("0102030405060708");
    return s;
}

}  // namespace

TEST(NoteGeneration, DifficultyBands) {
    struct Case {
        int key;
        Difficulty band;
    };
    const Case cases[] = {{0, Difficulty::Easy},       {50, Difficulty::Easy},      {59, Difficulty::Easy},
                          {60, Difficulty::SuperEasy}, {64, Difficulty::SuperEasy}, {65, Difficulty::Easy},
                          {72, Difficulty::Easy},      {76, Difficulty::Easy},      {84, Difficulty::Normal},
                          {88, Difficulty::Normal},    {96, Difficulty::Advanced},  {100, Difficulty::Advanced},
                          {102, Difficulty::Advanced}, {103, Difficulty::Easy},     {120, Difficulty::SuperHard},
                          {124, Difficulty::SuperHard}, {127, Difficulty::Easy},    {200, Difficulty::Easy}};
    for (const auto& c : cases)
        EXPECT_EQ(ContentNoteGenerator::GetSuitableDifficulty(static_cast<std::uint8_t>(c.key)),
                  static_cast<std::int32_t>(c.band))
            << c.key;
}

TEST(NoteGeneration, OnlyTheChosenBandMakesNotes) {
    const Bytes midi = smf(0, 96, {hex("00 90 64 40 60 80 64 00 00 90 32 40 60 80 32 00")});  // keys 100, 50
    const NoteList advanced = notesOf(midi, Difficulty::Advanced);
    ASSERT_EQ(advanced.size(), 1u);
    EXPECT_EQ(advanced[0].nodeID, 100);
    EXPECT_EQ(advanced[0].stringIndex, 4);
    const NoteList easy = notesOf(midi, Difficulty::Easy);
    ASSERT_EQ(easy.size(), 1u);
    EXPECT_EQ(easy[0].nodeID, 50);
    EXPECT_EQ(easy[0].noteOrder, 0);  // counts only listed notes
    EXPECT_TRUE(notesOf(midi, Difficulty::SuperHard).empty());
}

TEST(NoteGeneration, ShortNotesHaveNoDuration) {
    struct Case {
        int ticks;
        bool hasDuration;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{86, false}, Case{87, true}, Case{480, true}}) {
        Bytes events = hex("00 90 48 40");
        // delta c.ticks as a var int
        if (c.ticks >= 128) events.push_back(static_cast<std::uint8_t>(0x80 | (c.ticks >> 7)));
        events.push_back(static_cast<std::uint8_t>(c.ticks & 0x7F));
        events = events + hex("80 48 00");
        const NoteList n = notesOf(smf(0, 480, {events}));
        ASSERT_EQ(n.size(), 1u) << c.ticks;
        EXPECT_EQ(n[0].duration > 0, c.hasDuration) << c.ticks;
        EXPECT_EQ(n[0].type, c.hasDuration ? 1 : 0) << c.ticks;
        if (c.hasDuration) {
            EXPECT_FLOAT_EQ(n[0].duration, c.ticks * (0.5f / 480.0f));
        }
        EXPECT_FALSE(n[0].isSlash);
        EXPECT_FALSE(n[0].isShake);
    }
}

TEST(NoteGeneration, TimesFollowTheFirstTempoAndTheDivision) {
    // 480 ticks per quarter, a note-on at tick 960: 1 s with tempo 500000 and without any tempo.
    const Bytes noTempo = smf(0, 480, {hex("87 40 90 48 40 10 80 48 00")});
    const Bytes withTempo = smf(0, 480, {hex("00 FF 51 03 07 A1 20 87 40 90 48 40 10 80 48 00")});
    EXPECT_FLOAT_EQ(notesOf(noTempo)[0].timeAppear, 1.0f);
    EXPECT_FLOAT_EQ(notesOf(withTempo)[0].timeAppear, 1.0f);
    // Only the first tempo counts, even when a later one comes before the note.
    const Bytes twoTempos = smf(0, 480, {hex("00 FF 51 03 0F 42 40 10 FF 51 03 07 A1 20 87 30 90 48 40 10 80 48 00")});
    EXPECT_FLOAT_EQ(notesOf(twoTempos)[0].timeAppear, 2.0f);
    BinaryContentFile file(twoTempos);
    ContentNoteGenerator::generate(file, kEasy);
    EXPECT_EQ(file.MPQN, 1000000u);
    EXPECT_EQ(file.BPM, 60u);
}

TEST(NoteGeneration, PairsNoteOffsWithTheNewestOpenNoteOfTheKey) {
    // on@0, on@100 (another channel), off@200, velocity-0 on@300: the first off closes the
    // newer note, the second the older; channels share one stack per key.
    const NoteList n = notesOf(smf(0, 96, {hex("00 90 48 40 64 93 48 40 64 80 48 00 64 92 48 00")}));
    ASSERT_EQ(n.size(), 2u);
    EXPECT_FLOAT_EQ(n[0].timeAppear, 100 * (0.5f / 96));
    EXPECT_FLOAT_EQ(n[0].duration, 100 * (0.5f / 96));
    EXPECT_EQ(n[0].noteOrder, 0);
    EXPECT_FLOAT_EQ(n[1].timeAppear, 0.0f);
    EXPECT_FLOAT_EQ(n[1].duration, 300 * (0.5f / 96));
    EXPECT_EQ(n[1].noteOrder, 1);
}

TEST(NoteGeneration, DeeplyOverlappedNotesOfOneKeyPairNewestFirst) {
    // 30 note-ons of key 72 one tick apart, then 30 note-offs one tick apart, then a short
    // note of another band in between: far more open notes of one key than a few, and
    // note-offs of other bands pop their own key only.
    constexpr int kOpen = 30;
    std::string events;
    for (int i = 0; i < kOpen; ++i) events += i == 0 ? "00 90 48 40 " : "01 48 40 ";
    events += "00 90 3C 40 01 80 3C 00 ";  // key 60 (SuperEasy) opens and closes at once
    for (int i = 0; i < kOpen; ++i) events += "01 80 48 00 ";
    const NoteList n = notesOf(smf(0, 96, {hex(events)}));
    ASSERT_EQ(n.size(), static_cast<std::size_t>(kOpen));
    const float tick = 0.5f / 96;
    for (int i = 0; i < kOpen; ++i) {
        SCOPED_TRACE(i);
        const int on = kOpen - 1 - i;         // newest open note first
        const int off = kOpen + 1 + i;        // the offs start after the key-60 note
        EXPECT_FLOAT_EQ(n[i].timeAppear, on * tick);
        EXPECT_EQ(n[i].noteOrder, i);
        const int ticks = off - on;
        EXPECT_FLOAT_EQ(n[i].duration, ticks > 86 ? ticks * tick : 0.0f);
        EXPECT_EQ(n[i].type, 0);
    }
    // A longer run, so some notes pass the 86-tick threshold and get a length.
    std::string longRun;
    for (int i = 0; i < 100; ++i) longRun += i == 0 ? "00 90 4A 40 " : "01 4A 40 ";
    for (int i = 0; i < 100; ++i) longRun += "01 80 4A 00 ";
    const NoteList m = notesOf(smf(0, 96, {hex(longRun)}));
    ASSERT_EQ(m.size(), 100u);
    EXPECT_FLOAT_EQ(m[0].duration, 0.0f);  // on@99, off@100
    EXPECT_EQ(m[99].type, 1);               // on@0, off@199
    EXPECT_FLOAT_EQ(m[99].duration, 199 * tick);
    EXPECT_FLOAT_EQ(m[99].timeAppear, 0.0f);
}

TEST(NoteGeneration, NoteOffWithoutAnOpenNoteIsIgnored) {
    const NoteList n = notesOf(smf(0, 96, {hex("00 80 48 00 00 90 48 40 60 80 48 00 00 80 48 00")}));
    ASSERT_EQ(n.size(), 1u);
    EXPECT_FLOAT_EQ(n[0].duration, 0.5f);
}

TEST(NoteGeneration, MergesTracksInTickOrder) {
    // Track 1's note ends first (tick 50) so it is listed first although it starts later.
    const NoteList n = notesOf(smf(1, 96, {hex("00 90 48 40 64 80 48 00"), hex("0A 90 4A 40 28 80 4A 00")}));
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].nodeID, 74);
    EXPECT_EQ(n[1].nodeID, 72);
    EXPECT_EQ(joinBeatString(n), formatBeatTime(10 * (0.5f / 96)) + "#0");
}

TEST(NoteGeneration, ZeroOrOneTrack) {
    EXPECT_TRUE(notesOf(header(1, 0, 96)).empty());
    EXPECT_EQ(notesOf(smf(0, 96, {hex("00 90 48 40 60 80 48 00")})).size(), 1u);  // walked as it is
}

TEST(NoteGeneration, GenerateNotesCallbacks) {
    ContentNoteGenerator generator;
    std::vector<std::string> calls;
    auto progress = [&](float p, const NoteList& n) { calls.push_back("progress " + std::to_string(p) + " " + std::to_string(n.size())); };
    auto complete = [&](const NoteList& n) { calls.push_back("complete " + std::to_string(n.size())); };
    auto error = [&](const std::string& m) { calls.push_back("error " + m); };

    generator.GenerateNotes(smf(0, 96, {hex("00 90 48 40 60 80 48 00")}), kEasy, progress, complete, error);
    EXPECT_EQ(calls, (std::vector<std::string>{"progress 1.000000 1", "complete 1"}));
    generator.GenerateNotes(smf(0, 96, {hex("00 90 48 40 60 80 48 00")}), kEasy, nullptr, nullptr, nullptr);

    calls.clear();
    ContentLog log = capture();
    generator.GenerateNotes({}, kEasy, progress, complete, error, log);
    EXPECT_EQ(calls, (std::vector<std::string>{"error MIDI file is empty"}));
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].first, LogLevel::Warning);
    EXPECT_EQ(captured[0].second, "Trying to parse note data from empty MIDI content, stopping progress...");
    generator.GenerateNotes({}, kEasy, nullptr, nullptr, nullptr);

    // A parse failure ends the call with the error and no callback.
    calls.clear();
    EXPECT_THROW(generator.GenerateNotes(hex("4D 54"), kEasy, progress, complete, error),
                 Synth::BinaryContent::MidiLoadError);
    EXPECT_TRUE(calls.empty());

    // A zero division cannot give times.
    generator.GenerateNotes(smf(0, 0, {hex("00 90 48 40 60 80 48 00")}), kEasy, progress, complete, error);
    EXPECT_EQ(calls, (std::vector<std::string>{"error MIDI header has 0 ticks per quarter note"}));
}

TEST(BeatString, NumbersAreShortestDecimalsWithoutExponents) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {{0.0f, "0"},          {1.0f, "1"},         {0.5f, "0.5"},          {0.1f, "0.1"},
                          {1.0f / 3, "0.33333334"}, {1234.5f, "1234.5"}, {0.00001f, "0.00001"},
                          {1e10f, "10000000000"}, {0.6802084f, "0.6802084"}};
    for (const auto& c : cases) EXPECT_EQ(formatBeatTime(c.value), c.text) << c.value;

    NoteList notes(3);
    notes[0].timeAppear = 0.5f;
    notes[1].timeAppear = 0.25f;
    notes[2].timeAppear = 2.0f;
    EXPECT_EQ(joinBeatString(notes), "0.5#0.25#2");
    EXPECT_EQ(joinBeatString({}), "");
}

// The beat-string writer has its own routine for the usual range: it must print what the
// general one prints. Every float of that range was checked once; this keeps a sample of it,
// its edges, and the values the general routine takes over.
TEST(BeatString, FastNumbersMatchTheGeneralRoutine) {
    auto general = [](float v) {
        char buf[80];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr);
    };
    std::vector<float> values = {0.0f, -0.0f, 1e-13f, 1e-12f, 0.001f, 2097152.25f, 2097152.75f, 4194304.5f,
                                 8388607.5f, 8388608.0f, 1e30f, -1.5f, std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::min(), std::numeric_limits<float>::infinity()};
    for (int e = -40; e <= 24; ++e) {
        const float p = std::ldexp(1.0f, e);
        values.insert(values.end(), {p, std::nextafter(p, 0.0f), std::nextafter(p, 1e30f)});
    }
    std::uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        values.push_back(std::bit_cast<float>(state % 0x4B000000u));
    }
    for (float v : values) {
        char buf[kBeatTimeRoom];
        ASSERT_EQ(std::string(buf, writeBeatTime(v, buf)), general(v)) << std::bit_cast<std::uint32_t>(v);
    }
}

TEST(BeatString, ToolPathLogsAndJoins) {
    const auto key = Content::ContentKey::fromSettings(testSettings());
    const Bytes midi = smf(0, 96, {hex("00 90 48 40 60 80 48 00 00 90 4A 40 30 80 4A 00")});
    const Bytes content = Content::CryptoHelper::encrypt(midi, key);

    const auto beats = buildBeatString(content, key, capture());
    ASSERT_TRUE(beats);
    EXPECT_EQ(*beats, "0#0.5");
    const std::vector<std::pair<LogLevel, std::string>> expected = {
        {LogLevel::Warning, "Size Of File:" + std::to_string(content.size())},
        {LogLevel::Warning, "Here is the result of Content Tool"},
        {LogLevel::Warning,
         "Each Note of content 2 important key are: <timeAppear>: Time It Appeare and  <stingIndex>: line index (max=5 line)"},
        {LogLevel::Warning, "ID\tIndex\t TimeAppear:\n0\t0\t0\n1\t2\t0.5"},
    };
    EXPECT_EQ(captured, expected);
    EXPECT_EQ(buildBeatStringFromMidi(midi), "0#0.5");
}

TEST(BeatString, ToolPathErrors) {
    const auto key = Content::ContentKey::fromSettings(testSettings());
    // Empty content decrypts to nothing: the generator's warning, then the tool's error line.
    EXPECT_FALSE(buildBeatString({}, key, capture()));
    ASSERT_EQ(captured.size(), 3u);
    EXPECT_EQ(captured[0].second, "Size Of File:0");
    EXPECT_EQ(captured[1].first, LogLevel::Warning);
    EXPECT_EQ(captured[2], (std::pair<LogLevel, std::string>{LogLevel::Error, "Error:MIDI file is empty"}));

    // Decryption and parse failures end the load: no callback, the error goes to the caller.
    EXPECT_THROW(buildBeatString(hex("00112233"), key, capture()), Content::DecryptError);
    EXPECT_EQ(captured.size(), 1u);
    const Bytes notMidi = Content::CryptoHelper::encrypt(hex("00112233"), key);
    EXPECT_THROW(buildBeatString(notMidi, key, capture()), Synth::BinaryContent::MidiLoadError);
    EXPECT_EQ(captured.size(), 1u);

    // A song without Easy notes still completes, with an empty beat string.
    EXPECT_EQ(buildBeatStringFromMidi(smf(0, 96, {hex("00 90 64 40 60 80 64 00")})), "");
}

TEST(BeatString, DifficultyNames) {
    EXPECT_EQ(parseDifficulty("easy"), Difficulty::Easy);
    EXPECT_EQ(parseDifficulty("SuperHard"), Difficulty::SuperHard);
    EXPECT_EQ(parseDifficulty("3"), Difficulty::Advanced);
    EXPECT_FALSE(parseDifficulty("hard"));
    EXPECT_FALSE(parseDifficulty("5"));
}

namespace {

TEST(NoteGeneration, ACutFileIsWarnedAboutInTheLog) {
    ContentNoteGenerator generator;
    std::vector<std::pair<LogLevel, std::string>> lines;
    ContentLog log = [&](LogLevel l, std::string_view t) { lines.emplace_back(l, std::string(t)); };
    int notes = -1;
    // 8 bytes of events claimed as 20: the zeros after them still parse, the file is not whole.
    generator.GenerateNotes(header(0, 1, 96) + track(hex("00 90 48 40 60 80 48 00"), 20), kEasy, nullptr,
                            [&](const NoteList& n) { notes = static_cast<int>(n.size()); }, nullptr, log);
    EXPECT_GE(notes, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, LogLevel::Warning);
    EXPECT_EQ(lines[0].second.rfind("Content is not whole: track 0 claims 20 bytes but the data ends after 8", 0), 0u)
        << lines[0].second;
}

}  // namespace

// A file of a megabyte and more has its tracks read on several threads: the notes, and the
// failure when some track is bad, are still those of a reading from the start.
TEST(NoteScan, LargeFilesReadOnThreadsGiveTheSameNotesAndFailures) {
    auto body = [](int seed, std::size_t notes) {
        Bytes t;
        std::uint32_t state = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
        for (std::size_t i = 0; i < notes; ++i) {
            state = state * 1664525u + 1013904223u;
            const std::uint8_t key = static_cast<std::uint8_t>(60 + (state >> 8) % 44);
            const std::uint8_t delta = static_cast<std::uint8_t>((state >> 20) % 100);
            t.insert(t.end(), {delta, 0x90, key, 0x40, static_cast<std::uint8_t>(delta / 2), 0x80, key, 0x00});
        }
        return t;
    };
    Bytes good = header(1, 6, 96);
    for (int i = 0; i < 6; ++i) good = good + track(body(i, 40000));
    ASSERT_GT(good.size(), std::size_t{1} << 20);
    Synth::BinaryContent::BinaryContentFile parsed(good);
    for (int d = 0; d < 5; ++d) EXPECT_EQ(NoteScan(good, d).notes(), ContentNoteGenerator::generate(parsed, d)) << d;

    // Track 2 fails part way (an invalid var int), track 4 at once (data before any status):
    // track 2's failure is the one reported, as by the parser.
    Bytes bad = header(1, 6, 96);
    for (int i = 0; i < 6; ++i) {
        Bytes t = body(i, 40000);
        if (i == 2) t = t + hex("FF FF FF FF 00");
        if (i == 4) t = hex("00 40 40") + t;
        bad = bad + track(t);
    }
    std::string parserSays, scanSays;
    try {
        Synth::BinaryContent::BinaryContentFile f(bad);
    } catch (const Synth::BinaryContent::MidiLoadError& e) {
        parserSays = e.inner().what();
    }
    try {
        NoteScan scan(bad, 1);
    } catch (const Synth::BinaryContent::MidiLoadError& e) {
        scanSays = e.inner().what();
    }
    EXPECT_EQ(parserSays, "Invalid Var Int");
    EXPECT_EQ(scanSays, parserSays);
}

// The walk cut into parts by tick gives the notes of one walk from the start, whatever the
// number of parts: note-offs of notes opened in earlier parts (beyond the eight kept per key in
// a table, too), note-offs that close nothing, and ties of one tick across tracks.
TEST(NoteScan, PartsGiveTheNotesOfOneWalk) {
    // Few keys, long runs of note-ons and note-offs and many equal ticks, so that parts start
    // with deep stacks open and with note-offs of nothing.
    auto body = [](std::uint32_t seed, int events) {
        Bytes t;
        std::uint32_t state = seed * 2654435761u + 7;
        auto next = [&](std::uint32_t n) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % n;
        };
        for (int i = 0; i < events; ++i) {
            const std::uint8_t key = static_cast<std::uint8_t>(std::array{72, 74, 59, 60}[next(4)]);
            const bool on = (i / 40) % 2 == 0 ? next(10) < 8 : next(10) < 2;  // runs of each
            const std::uint8_t delta = static_cast<std::uint8_t>(next(3) == 0 ? next(120) : 0);
            if (on) t.insert(t.end(), {delta, 0x90, key, 0x40});
            else t.insert(t.end(), {delta, next(2) == 0 ? std::uint8_t{0x80} : std::uint8_t{0x90}, key, 0x00});
        }
        return t;
    };
    Bytes midi = header(1, 5, 96);
    for (std::uint32_t i = 0; i < 5; ++i) midi = midi + track(body(i, 3000));
    BinaryContentFile parsed(midi);
    for (int d : {0, 1}) {
        const NoteList expected = ContentNoteGenerator::generate(parsed, d);
        ASSERT_GT(expected.size(), 1000u);
        for (std::size_t parts : {1, 2, 3, 7, 64}) {
            SCOPED_TRACE(testing::Message() << "difficulty " << d << ", " << parts << " parts");
            NoteScan scan(midi, d);
            scan.setParts(parts);
            EXPECT_EQ(scan.notes(), expected);
            NoteList pieces;
            scan.notes([&](std::span<const NoteData> p) { pieces.insert(pieces.end(), p.begin(), p.end()); });
            EXPECT_EQ(pieces, expected);
            // The text made in memory given for it, which runs out part way or at once.
            for (std::size_t scratch : {std::size_t{0}, std::size_t{100}, std::size_t{6000}, midi.size()}) {
                Bytes room(scratch, 0xAA);
                std::string beats;
                writeBeatString(scan, [&](std::string_view s) { beats += s; }, room);
                EXPECT_EQ(beats, joinBeatString(expected)) << scratch << " bytes of scratch";
            }
        }
    }
}
