// The built-in catalog as shipped: records, beat strings, content files and audio.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/content/content_settings.h"
#include "game/content/crypto_helper.h"
#include "game/content/note_generation.h"
#include "game/core/enums.h"
#include "game/core/song.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Taken from the source tree, so the tests see the assets as they are checked in and not a copy
// made by the build.
const fs::path kAssets = fs::path(SKYBEAT_SOURCE_DIR) / "assets";

// Shortest beat gap the level builder should ever have to drop, and the run-up before the first.
constexpr double kMinGap = 0.35;
constexpr double kMinFirstBeat = 1.5;
// Room after the last landing for the win platform.
constexpr double kTailAfterLastBeat = 1.0;
// 25 MiB, that is 26,214,400 bytes, for all songs' audio and content files together.
constexpr std::uintmax_t kSizeBudget = 25u * 1024 * 1024;

// The order counts as well as the names: a record's keys are compared with this list position by
// position.
const std::vector<std::string> kSongFields = {"Id_Song",  "Name_Song", "typeSong",       "Currency",
                                              "Enable_Time", "Time_Start", "Time_End", "Time_Beat",
                                              "Time_Beat_Full", "Name_Bin", "Audio_Song", "link"};
const std::set<std::string> kTypeSong = {"Default", "Ad", "Currency_Soft", "Currency_Hard", "Progression", "Gift"};

// Returns an empty vector when the file cannot be opened, so callers must check for that. Binary
// mode keeps bytes from being changed as line endings on platforms that do so.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Does not throw: a missing file gives a null value and malformed text a discarded one. Neither is
// an object, which is how the fixture recognises both.
ordered_json loadCatalog() {
    std::ifstream in(kAssets / "songs" / "catalog.json");
    if (!in) return {};
    return ordered_json::parse(in, nullptr, /*allow_exceptions=*/false);
}

// Every field a number, strictly increasing; none on any fault.
std::optional<std::vector<double>> parseBeats(const std::string& text) {
    std::vector<double> out;
    std::size_t pos = 0;
    // The comparison includes the end of the text on purpose. For "1.5#" the first field ends at 3
    // and pos becomes 4, equal to the size, so one more pass sees an empty field and rejects it.
    // An empty string is rejected in the same way. After a proper last field pos is size + 1 and
    // the loop ends.
    while (pos <= text.size()) {
        std::size_t end = text.find('#', pos);
        if (end == std::string::npos) end = text.size();
        double value = 0;
        const char* first = text.data() + pos;
        const char* last = text.data() + end;
        // from_chars ignores the locale and stops at the first character it cannot use, so the
        // field is valid only if it stopped at the end. "2x" and "1,5" both parse a number but
        // leave characters over.
        auto [ptr, ec] = std::from_chars(first, last, value);
        if (first == last || ec != std::errc() || ptr != last) return std::nullopt;
        // Needed because from_chars accepts "nan" and "inf" as numbers. Zero is allowed, negative
        // times are not.
        if (!std::isfinite(value) || value < 0) return std::nullopt;
        // Equal neighbours are refused too, so "2#2" fails just as "2#1" does.
        if (!out.empty() && value <= out.back()) return std::nullopt;
        out.push_back(value);
        pos = end + 1;
    }
    return out;
}

// Reads the catalog once for the whole suite and shares it through a static pointer, so tests must
// treat it as read-only. Tests that loop over the songs first assert that there are at least 8;
// without that, an unreadable catalog would give an empty list and the loops would pass without
// checking anything.
class CatalogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { catalog_ = new ordered_json(loadCatalog()); }
    static void TearDownTestSuite() {
        delete catalog_;
        catalog_ = nullptr;
    }
    static const ordered_json& songs() {
        // The fallback is static because the function returns a reference; a local array would be
        // gone by the time the caller used it.
        static const ordered_json none = ordered_json::array();
        const ordered_json& c = *catalog_;
        return c.is_object() && c.contains("songs") && c.at("songs").is_array() ? c.at("songs") : none;
    }
    // A malformed string gives an empty list here, so callers must assert that enough beats came
    // back before using front() or back().
    static std::vector<double> beatsOf(const ordered_json& song) {
        return parseBeats(song["Time_Beat"].get<std::string>()).value_or(std::vector<double>{});
    }

    static ordered_json* catalog_;
};
ordered_json* CatalogTest::catalog_ = nullptr;

TEST(BeatStringCheck, RejectsMalformedStrings) {
    // Covers empty fields at the start, middle and end, trailing characters, wrong order, repeats,
    // an unfinished exponent, values that are not finite, a negative time and a decimal comma.
    for (const char* bad : {"", "1.5#", "#1.5", "1.5##2", "1.5#abc", "1.5#2x", "2#1", "2#2", "1e", "1#nan", "1#inf", "-1#2", "1,5"}) {
        EXPECT_FALSE(parseBeats(bad).has_value()) << '"' << bad << '"';
    }
    EXPECT_EQ(parseBeats("2.1428571#2.6785715#3"), (std::vector<double>{2.1428571, 2.6785715, 3}));
}

TEST_F(CatalogTest, RecordsHaveTheSongFieldsInOrder) {
    ASSERT_TRUE(catalog_->is_object()) << "assets/songs/catalog.json is missing or not JSON";
    ASSERT_GE(songs().size(), 8u);
    std::set<std::string> names, bins;
    for (std::size_t i = 0; i < songs().size(); ++i) {
        const ordered_json& song = songs()[i];
        SCOPED_TRACE("song " + std::to_string(i));
        std::vector<std::string> keys;
        for (const auto& item : song.items()) keys.push_back(item.key());
        // Asserted, so that the test stops here on a mismatch: the lookups below use operator[] on
        // a const object, which requires the key to exist.
        ASSERT_EQ(keys, kSongFields);
        for (const char* f : {"Id_Song", "Currency", "Enable_Time", "Time_Start", "Time_End"}) {
            EXPECT_TRUE(song[f].is_number_integer()) << f;
        }
        for (const char* f : {"Name_Song", "typeSong", "Time_Beat", "Time_Beat_Full", "Name_Bin", "Audio_Song", "link"}) {
            EXPECT_TRUE(song[f].is_string()) << f;
        }
        // A song's id is its position in the list, so inserting or reordering records means
        // renumbering those that follow.
        EXPECT_EQ(song["Id_Song"], i);
        EXPECT_TRUE(kTypeSong.count(song["typeSong"].get<std::string>())) << song["typeSong"];
        EXPECT_GE(song["Currency"].get<int>(), 0);
        EXPECT_EQ(song["link"], "") << "built-in songs have no download address";
        // insert reports false in second when the value was already in the set, which is how a
        // repeat is found.
        EXPECT_TRUE(names.insert(song["Name_Song"].get<std::string>()).second) << "duplicate name";
        EXPECT_TRUE(bins.insert(song["Name_Bin"].get<std::string>()).second) << "duplicate Name_Bin";
        // Audio_Song is a path below assets with its extension, while Name_Bin is a bare name that
        // gets the data folder and ".bin" added.
        EXPECT_TRUE(fs::is_regular_file(kAssets / song["Audio_Song"].get<std::string>())) << song["Audio_Song"];
        EXPECT_TRUE(fs::is_regular_file(kAssets / "data" / (song["Name_Bin"].get<std::string>() + ".bin")));
    }
}

TEST_F(CatalogTest, TheGamesReaderTakesEveryRecordAsWritten) {
    ASSERT_GE(songs().size(), 8u);
    DataSong data;
    // The catalog is held as ordered_json but the reader is given the plain json type, so it is
    // written out as text and parsed again.
    ASSERT_NO_THROW(data = DataSong::fromJson(nlohmann::json::parse(catalog_->dump())));
    ASSERT_EQ(data.songs.size(), songs().size());
    for (std::size_t i = 0; i < data.songs.size(); ++i) {
        const Song& s = data.songs[i];
        const ordered_json& r = songs()[i];
        SCOPED_TRACE(s.Name_Song);
        EXPECT_EQ(s.Id_Song, r["Id_Song"].get<int>());
        // The reader turns the type into an enum; turning it back into its name shows that no kind
        // was lost or mapped to another.
        EXPECT_EQ(typeSongName(s.typeSong), r["typeSong"].get<std::string>());
        EXPECT_EQ(s.Currency, r["Currency"].get<int>());
        EXPECT_EQ(s.Enable_Time, r["Enable_Time"].get<int>());
        EXPECT_EQ(s.Time_Start, r["Time_Start"].get<int>());
        EXPECT_EQ(s.Time_End, r["Time_End"].get<int>());
        EXPECT_EQ(s.Time_Beat, r["Time_Beat"].get<std::string>());
        EXPECT_EQ(s.Name_Bin, r["Name_Bin"].get<std::string>());
        // The JSON field Audio_Song ends up in Audio_Song_Path, since Audio_Song in the struct
        // holds a clip and not a path.
        EXPECT_EQ(s.Audio_Song_Path, r["Audio_Song"].get<std::string>());
        EXPECT_TRUE(s.link.empty());
    }
}

TEST_F(CatalogTest, OffersEveryUnlockKind) {
    ASSERT_GE(songs().size(), 8u);
    EXPECT_EQ(songs()[0]["typeSong"], "Default") << "the first song is the one a new player gets";
    std::set<std::string> kinds;
    for (const auto& song : songs()) {
        kinds.insert(song["typeSong"].get<std::string>());
        if (song["typeSong"] == "Currency_Soft") {
            // A song sold for soft currency must have a real price. For the other kinds the record
            // test accepts zero.
            EXPECT_GT(song["Currency"].get<int>(), 0) << song["Name_Song"];
        }
    }
    for (const char* kind : {"Default", "Ad", "Currency_Soft"}) EXPECT_TRUE(kinds.count(kind)) << kind;
}

TEST_F(CatalogTest, BeatStringsParseAndLeavePlayableGaps) {
    ASSERT_GE(songs().size(), 8u);
    for (const auto& song : songs()) {
        SCOPED_TRACE(song["Name_Song"].get<std::string>());
        const auto beats = parseBeats(song["Time_Beat"].get<std::string>());
        ASSERT_TRUE(beats.has_value()) << "Time_Beat is not a '#'-separated increasing list of numbers";
        EXPECT_TRUE(parseBeats(song["Time_Beat_Full"].get<std::string>()).has_value());
        // Also makes front() valid on the next line.
        ASSERT_GE(beats->size(), 32u);
        EXPECT_GE(beats->front(), kMinFirstBeat);
        for (std::size_t k = 1; k < beats->size(); ++k) {
            // Beats at 2.0 and 2.4 pass, while 2.0 and 2.3 are too close. The message gives the
            // index and time of the later beat.
            EXPECT_GE((*beats)[k] - (*beats)[k - 1], kMinGap) << "at beat " << k << " (" << (*beats)[k] << " s)";
        }
    }
}

TEST_F(CatalogTest, SectionSongsHaveBeatsAcrossTheirSection) {
    ASSERT_GE(songs().size(), 8u);
    int sections = 0;
    for (const auto& song : songs()) {
        SCOPED_TRACE(song["Name_Song"].get<std::string>());
        const int start = song["Time_Start"], end = song["Time_End"];
        if (song["Enable_Time"] == 0) continue;
        EXPECT_EQ(song["Enable_Time"], 1);
        ASSERT_LT(start, end);
        // A section that begins at 0 s is still checked below, but does not count towards the one
        // late start the catalog must contain.
        if (start > 0) ++sections;
        std::vector<double> inside;
        // Both ends belong to the section. With a section from 30 to 90, the checks below want the
        // first beat at 31.5 or later but before 36, and the last one after 86.
        for (double t : beatsOf(song)) {
            if (t >= start && t <= end) inside.push_back(t);
        }
        ASSERT_GE(inside.size(), 32u);
        // the music starts at Time_Start, so the run-up counts from there
        EXPECT_GE(inside.front() - start, kMinFirstBeat);
        EXPECT_LE(inside.back(), end);
        EXPECT_LT(end - inside.back(), 4.0) << "the section should end soon after its last beat";
        EXPECT_LT(inside.front() - start, 6.0) << "the section should start near its first beat";
    }
    EXPECT_GE(sections, 1) << "at least one song plays a section that starts after 0 s";
}

TEST_F(CatalogTest, BeatStringsAreWhatTheContentFilesGive) {
    ASSERT_GE(songs().size(), 8u);
    const auto settings = Belvoric::Content::loadContentSettings(
        Belvoric::Content::contentSettingsPath(kAssets / "data"));
    // The key is derived from the settings file beside the content, so the settings and the .bin
    // files have to be changed together.
    const auto key = Belvoric::Content::ContentKey::fromSettings(settings);
    for (const auto& song : songs()) {
        const std::string name = song["Name_Bin"];
        SCOPED_TRACE(name);
        const auto bytes = readBytes(kAssets / "data" / (name + ".bin"));
        ASSERT_FALSE(bytes.empty());
        // Declared outside the macro because the assertion wraps its statement in a block of its
        // own. The exception check and the empty result are separate: either one fails the song.
        std::optional<std::string> beats;
        ASSERT_NO_THROW(beats = Belvoric::Data::buildBeatString(bytes, key));
        ASSERT_TRUE(beats.has_value());
        // Compares text, not numbers, so a time written with different digits fails even if its
        // value is the same. Changing a content file means updating Time_Beat in the catalog with
        // it.
        EXPECT_EQ(*beats, song["Time_Beat"].get<std::string>());
    }
}

// Opens the mixer for one test and closes it on every way out, including a failed assertion.
class AudioDevice {
public:
    AudioDevice() {
        // The last argument leaves an existing SDL_AUDIODRIVER alone, so the silent driver is just
        // the default for machines without sound.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ok_ = SDL_Init(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 2048) == 0;
    }
    ~AudioDevice() {
        // The mixer is closed only if it was opened, and before SDL itself shuts down.
        if (ok_) Mix_CloseAudio();
        SDL_Quit();
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

TEST_F(CatalogTest, AudioDecodesAndOutlastsTheBeats) {
    ASSERT_GE(songs().size(), 8u);
    AudioDevice device;
    ASSERT_TRUE(device.ok()) << SDL_GetError();
    int freq = 0, channels = 0;
    Uint16 format = 0;
    // The device may have opened with other values than were asked for, so the real ones are read
    // back. The call returns 0 when no device is open.
    ASSERT_NE(Mix_QuerySpec(&freq, &format, &channels), 0);
    // For 44100 Hz, 2 channels and 16 bits this is 44100 * 2 * 2 = 176,400 bytes per second.
    const double bytesPerSecond = double(freq) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
    for (const auto& song : songs()) {
        const std::string path = (kAssets / song["Audio_Song"].get<std::string>()).string();
        SCOPED_TRACE(path);
        // Decoding the whole file proves every frame reads, not just the header.
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        ASSERT_NE(chunk, nullptr) << Mix_GetError();
        // The mixer converts a loaded chunk to the device format, so its length in bytes divided
        // by the device rate is the playing time: 17,640,000 bytes make 100 s.
        const double seconds = chunk->alen / bytesPerSecond;
        // Freed before the next assertion, which could leave the test early and leak it.
        Mix_FreeChunk(chunk);
        const auto beats = beatsOf(song);
        ASSERT_FALSE(beats.empty());
        EXPECT_GE(seconds, beats.back() + kTailAfterLastBeat);
        if (song["Enable_Time"] != 0) {
            // A section may not run past the end of its audio.
            EXPECT_GE(seconds, song["Time_End"].get<double>());
        }
        EXPECT_LT(seconds, 180.0);
    }
}

TEST_F(CatalogTest, AudioAndContentFitTheSizeBudget) {
    ASSERT_GE(songs().size(), 8u);
    std::uintmax_t total = 0;
    for (const auto& song : songs()) {
        // file_size throws for a missing file, so an absent asset fails the test and does not
        // lower the total.
        total += fs::file_size(kAssets / song["Audio_Song"].get<std::string>());
        total += fs::file_size(kAssets / "data" / (song["Name_Bin"].get<std::string>() + ".bin"));
    }
    EXPECT_LT(total, kSizeBudget);
}

}  // namespace
