// The player's own music: an import copies the file into the per-user folder under its hash, caches
// the analysis, and adds a record to the user catalog after the built-in songs; a failed import
// changes nothing, and a damaged user catalog is never written over.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/world.h"
#include "engine/base/data_folders.h"
#include "engine/services/preferences.h"
#include "game/core/util.h"
#include "game/frontend/song_import.h"
#include "game/frontend/sound_manager.h"
#include "support/generated_audio.h"
#include "support/music_player.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = SKYBEAT_SOURCE_DIR;
const fs::path kSong = kSource / "assets/audio/kite_season.mp3";
const fs::path kFixture = kSource / "tests/game/content/fixtures/pop117.mp3";

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string rather than an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file under the per-user folder with its contents.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    // With the error_code overload a folder that does not exist gives the end iterator, so the
    // snapshot is empty instead of throwing. Keys are relative paths, and two snapshots are equal
    // only if names and contents both match; empty folders leave no trace in it.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) out[fs::relative(it->path(), dir).string()] = slurp(it->path());
    return out;
}

// Gives each test a user folder of its own under the temp directory while the assets stay the
// repository's. The process id keeps test processes that run at the same time apart. Tests within
// one process share the path, so TearDown has to remove it or the next test would start with old
// imports.
class SongImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("skybeat_import_test_" + std::to_string(::getpid()));
        user_ = base_ / "user";
        fs::create_directories(user_);
        sb::setDataFolderOverrides(kSource / "assets", user_.string());
        builtIn_ = builtInSongCount();
    }
    void TearDown() override {
        sb::resetDataFolders();
        // The error_code form keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    // Copies a file under a name the test chooses, so the test decides what name the import sees
    // and can cut the copy without touching the shipped file.
    fs::path input(const std::string& name, const fs::path& from) {
        const fs::path p = base_ / name;
        fs::copy_file(from, p, fs::copy_options::overwrite_existing);
        return p;
    }
    fs::path base_, user_;
    std::size_t builtIn_ = 0;
};

}  // namespace

TEST_F(SongImportTest, ImportsAfterTheBuiltInSongsInImportOrder) {
    const ImportResult first = importSong(input("My Upload.mp3", kSong), builtIn_);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_FALSE(first.alreadyImported);
    // Indexes count on from the built-in songs: with N built in, the first import gets N and the
    // second N + 1.
    EXPECT_EQ(first.index, static_cast<std::int32_t>(builtIn_));
    EXPECT_EQ(first.song.title, "Kite Season");  // from the tags, not the file name
    EXPECT_EQ(first.song.artist, "Skybeat");
    // The stored file is named by the first 24 characters of the hash, while the cached analysis
    // below uses the whole hash.
    EXPECT_EQ(first.song.file, first.song.hash.substr(0, 24) + ".mp3");
    EXPECT_EQ(slurp(UserCatalog::musicDir() / first.song.file), slurp(kSong));
    EXPECT_TRUE(fs::exists(UserCatalog::musicDir() / "cache" / (first.song.hash + ".json")));

    // A WAV with no tags is named after its file; it comes next.
    const fs::path wav = base_ / "Rooftop Jam.wav";
    {
        // libsndfile wants the info struct zeroed before opening for reading. The MP3 fixture is
        // decoded to samples here and written out as WAV, which gives the import real music
        // without tags.
        SF_INFO info{};
        SNDFILE* in = sf_open(kFixture.c_str(), SFM_READ, &info);
        ASSERT_NE(in, nullptr);
        std::vector<float> s(static_cast<std::size_t>(info.frames * info.channels));
        // The header's frame count is an upper estimate for the buffer; sf_readf_float returns the
        // frames really decoded, so the vector is cut to that many frames times the channels.
        s.resize(static_cast<std::size_t>(sf_readf_float(in, s.data(), info.frames) * info.channels));
        sf_close(in);
        testaudio::write(wav, s, info.samplerate);
    }
    const ImportResult second = importSong(wav, builtIn_);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.index, static_cast<std::int32_t>(builtIn_ + 1));
    EXPECT_EQ(second.song.title, "Rooftop Jam");

    // The same file again adds nothing.
    const auto before = snapshot(user_);
    // Same bytes under another name: the duplicate is recognised by its content, and the snapshot
    // shows that neither the stored files nor the catalog were touched.
    const ImportResult again = importSong(input("copy.mp3", kSong), builtIn_);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_TRUE(again.alreadyImported);
    EXPECT_EQ(again.index, first.index);
    EXPECT_EQ(snapshot(user_), before);

    // The game's catalog: the built-in songs, then the imports as songs of their own.
    const auto catalog = loadCatalogWithImports();
    ASSERT_EQ(catalog->songs.size(), builtIn_ + 2);
    const Song& s = catalog->songs[builtIn_];
    EXPECT_EQ(s.Id_Song, first.index);
    EXPECT_EQ(s.Name_Song, "Kite Season");
    EXPECT_EQ(s.typeSong, TypeSong::Default);
    EXPECT_EQ(s.Time_Beat, first.song.beatString);
    EXPECT_EQ(s.Audio_Song_File, first.song.file);
    EXPECT_TRUE(s.Audio_Song_Path.empty());
}

TEST_F(SongImportTest, FailedImportsLeaveEverythingAsItWas) {
    ASSERT_TRUE(importSong(input("first.mp3", kSong), builtIn_).ok);
    // One good import comes first, so there is a stored file, a cached analysis and a catalog
    // record that a failing import could damage.
    const auto before = snapshot(user_);

    std::ofstream(base_ / "readme.mp3") << "not a song";
    testaudio::write(base_ / "quiet.wav", std::vector<float>(30 * 22050, 0.f), 22050);
    testaudio::write(base_ / "short.wav", testaudio::drumLoop(120, 10, 22050), 22050);
    testaudio::write(base_ / "cut.wav", testaudio::drumLoop(120, 40, 22050), 22050);
    // The WAV header still promises the full length after the cut, so the data ends early. Unlike
    // the cut MP3 in the next test, this one is refused.
    fs::resize_file(base_ / "cut.wav", fs::file_size(base_ / "cut.wav") / 3);
    testaudio::write(base_ / "clip.wav", testaudio::drumLoop(120, 2, 22050), 22050);
    // Half an hour, refused from its header before a sample is decoded (8 kHz 8-bit keeps it at 14 MB).
    testaudio::write(base_ / "half an hour.wav", std::vector<float>(30 * 60 * 8000, 0.1f), 8000,
                     SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    // The first four bytes are the Ogg page marker, so the file looks right at its start, but the
    // zeros behind it hold no stream to decode.
    std::ofstream(base_ / "fake.ogg", std::ios::binary) << "OggS" << std::string(2000, '\0');
    // Nothing above writes missing.flac, so that entry covers a path that does not exist.
    for (const char* name : {"readme.mp3", "quiet.wav", "short.wav", "cut.wav", "missing.flac", "clip.wav",
                             "half an hour.wav", "fake.ogg"}) {
        SCOPED_TRACE(name);
        const ImportResult r = importSong(base_ / name, builtIn_);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(name), std::string::npos) << r.error;
        // Compared after each failure rather than once at the end, so the trace names the input
        // that left something behind.
        EXPECT_EQ(snapshot(user_), before);
    }
    EXPECT_EQ(loadCatalogWithImports()->songs.size(), builtIn_ + 1);
}

TEST_F(SongImportTest, AnMp3CutShortIsAddedWithAWarningThatNamesIt) {
    // Cut inside an MPEG frame: what is there plays, and the player is told the end is missing.
    const fs::path cut = input("cut short.mp3", kFixture);
    // Multiplication comes before the integer division: a file of 1,000,000 bytes is cut to
    // 600,001.
    fs::resize_file(cut, fs::file_size(cut) * 6 / 10 + 1);
    const ImportResult r = importSong(cut, builtIn_);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("cut short.mp3 looks cut short"), std::string::npos) << r.warnings[0];
    // The stored copy equals the cut file byte for byte, so the import neither repairs nor
    // re-encodes it.
    EXPECT_EQ(slurp(UserCatalog::musicDir() / r.song.file), slurp(cut));
    EXPECT_LT(r.song.duration, 45);
}

TEST_F(SongImportTest, ADamagedUserCatalogIsNeverWrittenOver) {
    fs::create_directories(UserCatalog::path().parent_path());
    // The text stops inside a JSON string, so it cannot parse. The temporary stream is destroyed
    // at the end of the statement, which flushes the file before it is read back below.
    std::ofstream(UserCatalog::path()) << "{\"songs\": [ {\"Name_Song\": \"half a reco";
    const std::string damaged = slurp(UserCatalog::path());
    const ImportResult r = importSong(input("song.mp3", kSong), builtIn_);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("damaged"), std::string::npos) << r.error;
    EXPECT_EQ(slurp(UserCatalog::path()), damaged);
    // Holds when the music folder is absent, when it is empty, or when it lacks this song's file.
    // substr from position 0 is valid on an empty hash too, so the check works whether or not a
    // failed import fills in the hash.
    EXPECT_FALSE(fs::exists(UserCatalog::musicDir()) && !fs::is_empty(UserCatalog::musicDir()) &&
                 fs::exists(UserCatalog::musicDir() / (r.song.hash.substr(0, 24) + ".mp3")));
    // The built-in songs still play.
    EXPECT_EQ(loadCatalogWithImports()->songs.size(), builtIn_);
}

TEST_F(SongImportTest, FlacIsStoredAsOggTheMusicPlayerStreams) {
    SF_INFO info{};
    SNDFILE* in = sf_open(kFixture.c_str(), SFM_READ, &info);
    ASSERT_NE(in, nullptr);
    std::vector<float> s(static_cast<std::size_t>(info.frames * info.channels));
    s.resize(static_cast<std::size_t>(sf_readf_float(in, s.data(), info.frames) * info.channels));
    sf_close(in);
    testaudio::write(base_ / "lossless.flac", s, info.samplerate, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const ImportResult r = importSong(base_ / "lossless.flac", builtIn_);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(fs::path(r.song.file).extension(), ".ogg");
    const auto clip = sb::AudioClip::load(UserCatalog::musicDir() / r.song.file);
    // The stored song is a new encoding of the samples, so its length is compared with a tolerance
    // of 0.2 s rather than exactly.
    EXPECT_NEAR(clip->length(), r.song.duration, 0.2);
}

TEST_F(SongImportTest, TheServiceImportsInTheBackgroundWithProgress) {
    SongImportService service;
    ASSERT_TRUE(service.start(input("bg.mp3", kSong)));
    // The refused start must not disturb the running import: the result read after the wait is
    // still the first song's, at the first free index.
    EXPECT_FALSE(service.start(input("other.mp3", kFixture)));  // one at a time
    // State, progress and result are read only after this wait, once the background work has
    // ended.
    service.wait();
    EXPECT_EQ(service.state(), SongImportService::State::Done);
    EXPECT_DOUBLE_EQ(service.progress(), 1.0);
    EXPECT_EQ(service.result().index, static_cast<std::int32_t>(builtIn_));
    // What the song list does once it is done: the song joins the catalog the music player holds.
    DataSong held = DataSong::load();
    // Adding the same result twice returns false the second time and leaves one new song, which
    // makes it harmless for a caller to repeat.
    EXPECT_TRUE(addImportedSong(held, service.result()));
    EXPECT_FALSE(addImportedSong(held, service.result()));
    ASSERT_EQ(held.songs.size(), builtIn_ + 1);
    EXPECT_EQ(held.songs.back().Audio_Song_File, service.result().song.file);

    // A finished service can be started again, and its result is then that of the new import, here
    // a failure with an error text.
    ASSERT_TRUE(service.start(base_ / "nothing-here.mp3"));
    service.wait();
    EXPECT_EQ(service.state(), SongImportService::State::Failed);
    EXPECT_FALSE(service.result().error.empty());
}

TEST_F(SongImportTest, TheMusicPlayerLoadsImportsOnlyFromTheMusicFolder) {
    const ImportResult r = importSong(input("song.mp3", kSong), builtIn_);
    ASSERT_TRUE(r.ok) << r.error;
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    Util::resetForTests();
    // The three songs share one record and differ in Audio_Song_File: a plain name, a path that
    // climbs out of the music folder, and an absolute path. The last names the very file the first
    // one loads, so it is refused for its form and not because the file is missing.
    Song good = songOf(r.song, 0);
    Song escaping = songOf(r.song, 1);
    escaping.Audio_Song_File = "../songs/catalog.json";
    Song absolute = songOf(r.song, 2);
    absolute.Audio_Song_File = (UserCatalog::musicDir() / r.song.file).string();
    SoundManager& sm = support::makeMusicPlayer(*world, {good, escaping, absolute});
    ASSERT_NE(sm.clipOf(*sm.song(0)), nullptr);
    EXPECT_NEAR(sm.clipOf(*sm.song(0))->length(), r.song.duration, 0.2);
    EXPECT_EQ(sm.clipOf(*sm.song(1)), nullptr);
    EXPECT_EQ(sm.clipOf(*sm.song(2)), nullptr);
}
