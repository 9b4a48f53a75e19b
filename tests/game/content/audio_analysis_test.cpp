// Beat analysis of audio: music made here at tempos no built-in song has, a built-in song against its
// own MIDI content, and the files a player must be told about rather than given a broken level.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "game/content/audio_analysis.h"
#include "game/content/beat_evaluation.h"
#include "game/content/content_settings.h"
#include "game/content/crypto_helper.h"
#include "support/generated_audio.h"

namespace fs = std::filesystem;
using namespace Belvoric;
using namespace Belvoric::Audio;

namespace {

const fs::path kAssets = fs::path(SKYBEAT_SOURCE_DIR) / "assets";

class AudioAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id is part of the name so that test processes running side by side do not
        // write into or delete each other's files.
        dir_ = fs::temp_directory_path() / ("skybeat_analysis_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Taking an error code keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

// A file that cannot be opened gives an empty vector, not an error, so a wrong path shows up
// later, in whatever parses the bytes.
std::vector<std::uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the level builder relies on, whatever the song.
void expectPlayableString(const AudioAnalysis& a, const AnalysisOptions& o) {
    // Has to come first, since front() and back() need at least one element. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_FALSE(a.times.empty());
    EXPECT_GE(a.times.front(), o.leadIn);
    // Neighbouring times keep the minimum gap, with a millisecond of slack for rounding.
    for (std::size_t i = 1; i < a.times.size(); ++i) EXPECT_GE(a.times[i] - a.times[i - 1], o.minGap - 1e-3) << i;
    EXPECT_LE(a.times.back(), a.duration);
    // A four-minute song therefore needs at least 60 times.
    EXPECT_GE(static_cast<double>(a.times.size()), a.duration / 4) << "at least one time per 4 s";
    EXPECT_EQ(analysisFromJson(toJson(a)).times.size(), a.times.size());
}

}  // namespace

// Songs composed for these tests at tempos no built-in song has (tools/make_analysis_fixtures.sh), and
// one of them moved into the other containers a player may bring.
TEST_F(AudioAnalysisTest, UnseenSongsGiveTheirTempoAndBeatsInEveryContainer) {
    const fs::path fixtures = fs::path(SKYBEAT_SOURCE_DIR) / "tests/game/content/fixtures";
    std::vector<std::pair<fs::path, std::string>> files = {{fixtures / "pop117.mp3", "pop117"},
                                                           {fixtures / "electro133.mp3", "electro133"}};
    {
        SF_INFO info{};
        SNDFILE* in = sf_open((fixtures / "pop117.mp3").c_str(), SFM_READ, &info);
        ASSERT_NE(in, nullptr);
        // Room for interleaved samples, one value per channel in each frame.
        std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
        // The reader returns the number of frames it really decoded, which may be fewer than the
        // header announced. Cutting to that count keeps trailing zeros out of the converted
        // copies.
        samples.resize(static_cast<std::size_t>(sf_readf_float(in, samples.data(), info.frames) * info.channels));
        sf_close(in);
        // Each format pairs a container with a sample encoding, as libsndfile expects.
        const std::pair<int, const char*> containers[] = {{SF_FORMAT_WAV | SF_FORMAT_PCM_16, ".wav"},
                                                          {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ".flac"},
                                                          {SF_FORMAT_OGG | SF_FORMAT_VORBIS, ".ogg"}};
        for (const auto& [format, ext] : containers) {
            const fs::path out = dir_ / ("pop117" + std::string(ext));
            testaudio::write(out, samples, info.samplerate, format);
            files.push_back({out, "pop117"});
        }
    }
    for (const auto& [file, song] : files) {
        SCOPED_TRACE(file.filename().string());
        // The converted copies are judged by the same MIDI file as the MP3 they came from, so a
        // container that shifts or stretches the audio fails here.
        const MidiTiming timing = midiTiming(readAll(fixtures / (song + ".mid")));
        const AnalysisOptions o;
        const AudioAnalysis a = analyzeAudio(file, o);
        EXPECT_LE(tempoError(a.tempo, timing.tempo), 0.02) << a.tempo << " vs " << timing.tempo;
        // The period is measured over the whole song: a tenth of a percent off would put the last beats
        // of a four-minute song a sixteenth from the music.
        EXPECT_LE(tempoError(a.tempo, timing.tempo), 0.001) << a.tempo << " vs " << timing.tempo;
        EXPECT_GE(beatFMeasure(timing.beats, a.beats).fMeasure, 0.9);
        // Unlike the beats, the times may also fall between beats, so they are held against a grid
        // of eighths. One in ten may miss it.
        EXPECT_GE(shareOnGrid(a.times, eighthGrid(timing.beats)), 0.9);
        EXPECT_GE(a.confidence, o.warnConfidence);
        expectPlayableString(a, o);
    }
}

// A slow rock song driven by sixteenths: aubio's tracker beats twice per beat of it, with every other
// tracked beat the weak off-beat.
TEST_F(AudioAnalysisTest, ASlowSongHeardAtTwiceItsTempoIsReadAtItsOwn) {
    const fs::path fixtures = fs::path(SKYBEAT_SOURCE_DIR) / "tests/game/content/fixtures";
    const MidiTiming timing = midiTiming(readAll(fixtures / "rock82.mid"));
    const AudioAnalysis a = analyzeAudio(fixtures / "rock82.mp3");
    EXPECT_LE(tempoError(a.tempo, timing.tempo), 0.001) << a.tempo << " vs " << timing.tempo;
    // This catches a doubled reading: with an extra beat between each true pair, recall stays 1
    // but precision drops to about 0.5, which gives an F-measure near 0.67.
    EXPECT_GE(beatFMeasure(timing.beats, a.beats).fMeasure, 0.9);
    EXPECT_GE(shareOnGrid(a.times, eighthGrid(timing.beats)), 0.9);
    expectPlayableString(a, AnalysisOptions{});
}

TEST_F(AudioAnalysisTest, BuiltInSongMatchesTheBeatGridOfItsContent) {
    // The song's content is stored encrypted. The key comes from the settings in the same data
    // folder, and the decrypted bytes are parsed as MIDI for the reference beats.
    const auto key = Content::ContentKey::fromSettings(
        Content::loadContentSettings(Content::contentSettingsPath(kAssets / "data"), false));
    const MidiTiming timing =
        midiTiming(Content::CryptoHelper::decrypt(readAll(kAssets / "data" / "kite_season.bin"), key));
    const AudioAnalysis a = analyzeAudio(kAssets / "audio" / "kite_season.mp3");
    // The limit is 1% here, wider than the 0.1% asked of the songs made for these tests.
    EXPECT_LE(tempoError(a.tempo, timing.tempo), 0.01) << a.tempo << " vs " << timing.tempo;
    EXPECT_GE(beatFMeasure(timing.beats, a.beats).fMeasure, 0.9);
    EXPECT_GE(shareOnGrid(a.times, eighthGrid(timing.beats)), 0.9);
    expectPlayableString(a, AnalysisOptions{});
    EXPECT_EQ(readAudioTags(kAssets / "audio" / "kite_season.mp3").title, "Kite Season");
}

TEST_F(AudioAnalysisTest, FilesThatCannotMakeALevelAreRefusedByName) {
    const int rate = 22050;
    auto loop = [&](double seconds) { return testaudio::drumLoop(120, seconds, rate); };
    // Plain text under an audio extension: the content has to decide, not the name.
    std::ofstream(dir_ / "notes.mp3") << "these are not the droids you are looking for\n";
    // Opening the stream and dropping it at once leaves a file of zero bytes.
    std::ofstream(dir_ / "empty.wav");
    testaudio::write(dir_ / "short.wav", loop(12), rate);
    testaudio::write(dir_ / "silent.wav", std::vector<float>(30 * rate, 0.f), rate);
    testaudio::write(dir_ / "noise.wav", testaudio::whiteNoise(30, rate), rate);
    testaudio::write(dir_ / "long.wav", loop(30), rate);
    testaudio::write(dir_ / "cut.wav", loop(30), rate);
    // Halving the file leaves the header announcing 30 s with only about half the samples behind
    // it, which must be reported as truncated and not analysed as a shorter song.
    fs::resize_file(dir_ / "cut.wav", fs::file_size(dir_ / "cut.wav") / 2);
    {  // a song that plays for a moment and then stays silent
        // 8 s of drums padded to 40 s. The expected result is TooShort, so the silent tail must
        // not count toward the length, and the sound at the front keeps it from being Silent.
        std::vector<float> s = loop(8);
        s.resize(40 * rate, 0.f);
        testaudio::write(dir_ / "mostly_silent.wav", s, rate);
    }
    {  // struck hard, but at no steady tempo: the tracker wavers and no grid holds its beats
        std::vector<float> s(40 * rate, 0.f);
        // A fixed seed keeps the gaps the same from run to run. They range from 0.28 to 0.95 s, as
        // if the tempo jumped between about 63 and 214 beats per minute. Each hit is a 60 Hz tone
        // fading over 0.2 s, so hits never overlap, and the last one, starting before 39.5 s, ends
        // inside the buffer.
        std::minstd_rand gaps(3);
        std::uniform_real_distribution<double> gap(0.28, 0.95);
        for (double t = 0.5; t < 39.5; t += gap(gaps))
            for (int i = 0; i < rate / 5; ++i)
                s[static_cast<std::size_t>(t * rate) + static_cast<std::size_t>(i)] +=
                    static_cast<float>(0.7 * std::exp(-i * 18.0 / rate) * std::sin(6.2832 * 60 * i / rate));
        testaudio::write(dir_ / "stumbling.wav", s, rate);
    }
    AnalysisOptions shortLimit;
    // Lowering the limit below 30 s lets an ordinary short file stand for one that is too long.
    shortLimit.maxSeconds = 25;

    struct Case {
        const char* file;
        AnalysisFailure failure;
        AnalysisOptions options;
    };
    // The first file is never created, which makes it the unreadable case.
    const Case cases[] = {
        {"missing.ogg", AnalysisFailure::Unreadable, {}},
        {"notes.mp3", AnalysisFailure::NotAudio, {}},
        {"empty.wav", AnalysisFailure::NotAudio, {}},
        {"short.wav", AnalysisFailure::TooShort, {}},
        {"mostly_silent.wav", AnalysisFailure::TooShort, {}},
        {"silent.wav", AnalysisFailure::Silent, {}},
        {"noise.wav", AnalysisFailure::NoSteadyBeat, {}},
        {"stumbling.wav", AnalysisFailure::NoSteadyBeat, {}},
        {"long.wav", AnalysisFailure::TooLong, shortLimit},
        {"cut.wav", AnalysisFailure::Truncated, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            analyzeAudio(dir_ / c.file, c.options);
            // Reached only if no exception was thrown. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "analysed without an error";
        } catch (const AnalysisError& e) {
            // Compared as text so that a mismatch prints the names of the failures. The message
            // must also contain the file's name, so the player can tell which file was refused.
            EXPECT_EQ(toString(e.failure), std::string(toString(c.failure))) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
        }
    }
}

TEST_F(AudioAnalysisTest, ProgressRisesToOneAndCancelStops) {
    const int rate = 22050;
    testaudio::write(dir_ / "loop.wav", testaudio::drumLoop(110, 25, rate), rate);
    std::vector<double> seen;
    analyzeAudio(dir_ / "loop.wav", {}, [&](double p) { seen.push_back(p); });
    ASSERT_FALSE(seen.empty());
    // Equal neighbours are allowed: progress may pause but never go back, and the last report must
    // be exactly 1.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen.back(), 1.0);

    // Set before the call, so the analysis has to notice it and stop by throwing, not by returning
    // a partial result.
    std::atomic<bool> cancel{true};
    try {
        analyzeAudio(dir_ / "loop.wav", {}, {}, &cancel);
        ADD_FAILURE() << "a cancelled analysis finished";
    } catch (const AnalysisError& e) {
        EXPECT_EQ(e.failure, AnalysisFailure::Cancelled);
    }
}

TEST_F(AudioAnalysisTest, JsonCarriesTheDocumentedFields) {
    const int rate = 22050;
    testaudio::write(dir_ / "loop.wav", testaudio::drumLoop(100, 24, rate), rate);
    const AudioAnalysis a = analyzeAudio(dir_ / "loop.wav");
    const nlohmann::json j = toJson(a);
    for (const char* k : {"beat_string", "beats", "tempo", "confidence", "duration"}) EXPECT_TRUE(j.contains(k)) << k;
    EXPECT_GE(j["confidence"].get<double>(), 0);
    EXPECT_LE(j["confidence"].get<double>(), 1);
    const AudioAnalysis back = analysisFromJson(j);
    EXPECT_EQ(back.beatString, a.beatString);
    ASSERT_EQ(back.times.size(), a.times.size());
    // Half a millisecond is the largest error that rounding a time to whole milliseconds can
    // cause.
    for (std::size_t i = 0; i < a.times.size(); ++i) EXPECT_NEAR(back.times[i], a.times[i], 5e-4);
    // A malformed beat string must raise a runtime_error. The JSON library's own exceptions do not
    // derive from that type, so one of them leaking out would fail here.
    EXPECT_THROW(analysisFromJson(nlohmann::json{{"beat_string", "1#x"}}), std::runtime_error);
}
