/*
 * Checks how audio is measured and validated from its bytes: format, rate, channels, length and
 * whether the data is whole. MP3 input comes from a real fixture that the tests cut, pad or
 * damage, while WAV and Ogg input is put together by small helpers, so the right answer follows
 * from known header values. The probe functions return the facts found, and the clip functions are
 * tested for the errors and warnings they raise on such input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_format.h"
#include "engine/base/data_folders.h"
#include "engine/base/log.h"

namespace sb {
namespace {

const std::string kFixture = std::string(SKYBEAT_SOURCE_DIR) + "/tests/engine/audio/fixtures/sine_1s.mp3";

// Throws when the fixture cannot be read, so a test stops with the reason instead of going on with
// no bytes.
std::vector<std::uint8_t> fixtureBytes() {
    auto bytes = readFileBytes(kFixture);
    if (!bytes) throw std::runtime_error(bytes.error().text());
    return *bytes;
}

// Low byte first, as WAV and Ogg headers store numbers: 0x1234 becomes 34 12.
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
}
// Also low byte first: 44100 is 0xAC44 and becomes 44 AC 00 00.
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void putText(std::vector<std::uint8_t>& b, const char* s) { b.insert(b.end(), s, s + std::strlen(s)); }

// Builds a silent 16-bit PCM file. The header takes 44 bytes, or 56 with the extra chunk, and is
// followed by frames * channels * 2 bytes of samples: 8000 mono frames give 16000 bytes of data.
std::vector<std::uint8_t> wav(int rate, int channels, int frames, bool extraChunk = false) {
    std::vector<std::uint8_t> b;
    putText(b, "RIFF");
    put32(b, 0);  // not patched: readers must not rely on it
    putText(b, "WAVE");
    if (extraChunk) {
        putText(b, "LIST");
        // The size says 3 but four bytes follow. A reader that skips just 3 lands one byte before
        // "fmt " and loses its place in the chunks.
        put32(b, 3);
        b.insert(b.end(), {1, 2, 3, 0});  // odd size: padded
    }
    putText(b, "fmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, static_cast<std::uint16_t>(channels));
    put32(b, static_cast<std::uint32_t>(rate));
    put32(b, static_cast<std::uint32_t>(rate * channels * 2));
    put16(b, static_cast<std::uint16_t>(channels * 2));
    put16(b, 16);
    putText(b, "data");
    put32(b, static_cast<std::uint32_t>(frames * channels * 2));
    b.resize(b.size() + static_cast<std::size_t>(frames * channels * 2), 0);
    return b;
}

// Writes one page holding a single segment. The size goes into one byte, and in Ogg a segment of
// 255 means the packet continues, so the payload must stay below 255 bytes. In type, 2 marks the
// first page of a stream and 4 the last.
void oggPage(std::vector<std::uint8_t>& b, std::uint8_t type, std::uint64_t granule, std::uint32_t serial,
             const std::vector<std::uint8_t>& payload) {
    putText(b, "OggS");
    b.push_back(0);
    b.push_back(type);
    // The 64-bit position is written as two halves, low half first, which gives the same bytes as
    // one little-endian number.
    put32(b, static_cast<std::uint32_t>(granule));
    put32(b, static_cast<std::uint32_t>(granule >> 32));
    put32(b, serial);
    put32(b, 0);  // sequence
    put32(b, 0);  // CRC: not checked
    b.push_back(1);
    b.push_back(static_cast<std::uint8_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
}

// The fields written take 16 bytes: 1 type, 6 name, 4 version, 1 channel count and 4 rate. Zeros
// fill the rest up to the 30 bytes of a Vorbis identification header.
std::vector<std::uint8_t> vorbisId(int channels, int rate) {
    std::vector<std::uint8_t> p = {1};
    putText(p, "vorbis");
    put32(p, 0);
    p.push_back(static_cast<std::uint8_t>(channels));
    put32(p, static_cast<std::uint32_t>(rate));
    p.resize(30, 0);
    return p;
}

TEST(AudioClip, Mp3LengthIsReadFromTheFileWithoutADevice) {
    auto clip = AudioClip::load(kFixture);
    EXPECT_EQ(clip->format(), AudioFormat::Mp3);
    EXPECT_EQ(clip->frequency(), 44100);
    EXPECT_EQ(clip->channels(), 1);
    // lame's encoder delay and padding are taken off, as a gapless decoder does: exactly the 1 s sine.
    EXPECT_EQ(clip->samples(), 44100);
    EXPECT_NEAR(clip->length(), 1.0, 1e-9);
    EXPECT_FALSE(clip->streamed());
    EXPECT_LE(std::filesystem::file_size(kFixture), 20u * 1024u);
}

TEST(AudioClip, Mp3WithoutItsInfoFrameCountsEveryFrame) {
    auto bytes = fixtureBytes();
    // Drop the Info frame (the first, 208 bytes at 64 kbit/s, 44.1 kHz, no padding bit).
    ASSERT_EQ(std::memcmp(bytes.data() + 21, "Info", 4), 0);
    // With the Info frame gone, 40 frames of 1152 samples remain, 46080 in all. That is 1980 more
    // than the 44100 of the trimmed sine, or about 1.045 s.
    bytes.erase(bytes.begin(), bytes.begin() + 208);
    auto info = probeMp3(bytes);
    EXPECT_EQ(info.frames, 40 * 1152);  // no gapless trim without the LAME tag
    EXPECT_NEAR(info.lengthSeconds, 40 * 1152 / 44100.0, 1e-9);
}

TEST(AudioClip, DamagedMp3ReportsTheAudioItHolds) {
    auto bytes = fixtureBytes();
    // A download cut in half: about half the frames, and no error.
    std::vector<std::uint8_t> half(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    // The Info frame at the start survives the cut and still describes the whole file, so the
    // length has to come from the frames really present.
    auto cut = probeMp3(half);
    EXPECT_GT(cut.lengthSeconds, 0.4);
    EXPECT_LT(cut.lengthSeconds, 0.55);
    // Junk in the middle of the stream and tags around it: the scan finds the frames again.
    std::vector<std::uint8_t> junk = bytes;
    // 0x55 cannot begin a frame header, which starts with 0xFF, so the junk offers no false match.
    // Its 333 bytes are no multiple of the 208-byte frame, so the scan cannot get past it by
    // stepping in whole frames.
    junk.insert(junk.begin() + 208 * 10, 333, 0x55);
    // An ID3 header of 10 bytes whose last byte gives a body of 20, hence the resize to 30.
    std::vector<std::uint8_t> id3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    id3.resize(30, 0);
    junk.insert(junk.begin(), id3.begin(), id3.end());
    std::vector<std::uint8_t> tag(128, 0);
    std::memcpy(tag.data(), "TAG", 3);
    junk.insert(junk.end(), tag.begin(), tag.end());
    // The tolerance is one and a half frames, about 0.039 s, which leaves room for a frame lost at
    // the junk.
    EXPECT_NEAR(probeAudio(junk).lengthSeconds, 1.0, 1.5 * 1152 / 44100.0);
    // An APE footer that claims no size is not a tag (it once made the tag strip loop forever).
    std::vector<std::uint8_t> ape(32, 0);
    std::memcpy(ape.data(), "APETAGEX", 8);
    // The footer goes after the "TAG" block, so it is the first thing met when stripping from the
    // end.
    junk.insert(junk.end(), ape.begin(), ape.end());
    EXPECT_NEAR(probeAudio(junk).lengthSeconds, 1.0, 1.5 * 1152 / 44100.0);
}

TEST(AudioClip, WavAndOggLengthsComeFromTheirHeaders) {
    // 11025 frames at 22050 Hz last 0.5 s; the extra chunk before the format must not disturb
    // this.
    auto w = probeAudio(wav(22050, 2, 11025, true));
    EXPECT_EQ(w.format, AudioFormat::Wav);
    EXPECT_EQ(w.channels, 2);
    EXPECT_NEAR(w.lengthSeconds, 0.5, 1e-9);

    // A data size larger than the file (a cut file) counts what is there.
    auto cut = wav(8000, 1, 8000);
    // 12000 of the 16000 data bytes are left: 6000 frames at 8000 Hz, or 0.75 s.
    cut.resize(cut.size() - 4000);
    EXPECT_NEAR(probeWav(cut).lengthSeconds, 0.75, 1e-9);

    std::vector<std::uint8_t> ogg;
    oggPage(ogg, 2, 0, 7, vorbisId(2, 44100));
    oggPage(ogg, 0, 44100, 7, {1, 2, 3, 4});
    // Taking this page's position for the stream's own would give about 22.7 s. The right length
    // comes from the last page of serial 7: 88200 / 44100 = 2 s.
    oggPage(ogg, 2, 999999, 8, {0});  // another logical stream: ignored
    oggPage(ogg, 4, 88200, 7, {5, 6});
    auto o = probeAudio(ogg);
    EXPECT_EQ(o.format, AudioFormat::Ogg);
    EXPECT_EQ(o.frequency, 44100);
    EXPECT_NEAR(o.lengthSeconds, 2.0, 1e-9);
}

TEST(AudioClip, BadFilesGetAClearError) {
    // expected is the format the caller asks for; Unknown accepts whichever is found. The last
    // case is a sound WAV that fails only because MP3 was asked for. error is a fragment of the
    // message.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        AudioFormat expected;
        const char* error;
    };
    std::string html = "<html><body>404 Not Found</body></html>";
    std::vector<std::uint8_t> noise(4096);
    // A fixed formula instead of a random source, so the bytes are the same on each run.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 7919u) >> 3);
    auto noData = wav(8000, 1, 10);
    // 36 bytes are the 12 of the RIFF header plus the 24 of the format chunk, so the file ends
    // just before "data".
    noData.resize(36);  // the format chunk only
    std::vector<std::uint8_t> badOgg;
    // The page itself is well formed; only the payload matches no known codec.
    oggPage(badOgg, 2, 0, 1, {'x', 'y'});
    const std::vector<Case> cases = {
        {"empty", {}, AudioFormat::Unknown, "the file is empty"},
        {"html page", std::vector<std::uint8_t>(html.begin(), html.end()), AudioFormat::Unknown, "not an MP3, WAV or Ogg"},
        {"noise", noise, AudioFormat::Unknown, "not an MP3, WAV or Ogg"},
        {"wav without data", noData, AudioFormat::Unknown, "no data chunk"},
        {"silent wav", wav(8000, 1, 0), AudioFormat::Unknown, "the audio is empty"},
        {"unknown ogg codec", badOgg, AudioFormat::Unknown, "neither Vorbis nor Opus"},
        {"wav where MP3 is expected", wav(8000, 1, 800), AudioFormat::Mp3, "expected MP3 audio, found WAV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            AudioClip::fromMemory(c.bytes, "song.mp3", c.expected);
            ADD_FAILURE() << "accepted";
        } catch (const AudioError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find("song.mp3"), std::string::npos) << what;
            EXPECT_NE(what.find(c.error), std::string::npos) << what;
        }
    }
    EXPECT_THROW(AudioClip::load("/nonexistent/song.mp3"), AudioError);
    EXPECT_THROW(AudioClip::makeSilent(0), AudioError);
}

// Letter case does not matter, and .opus maps to Ogg because Opus audio is commonly stored in that
// container. An unfamiliar or absent extension gives Unknown, not an error.
TEST(AudioClip, FormatFromExtension) {
    EXPECT_EQ(audioFormatFromExtension("a/b/Song.MP3"), AudioFormat::Mp3);
    EXPECT_EQ(audioFormatFromExtension("x.wav"), AudioFormat::Wav);
    EXPECT_EQ(audioFormatFromExtension("x.opus"), AudioFormat::Ogg);
    EXPECT_EQ(audioFormatFromExtension("x.bin"), AudioFormat::Unknown);
    EXPECT_EQ(audioFormatFromExtension("noext"), AudioFormat::Unknown);
}

}  // namespace
}  // namespace sb

namespace sb {
namespace {

TEST(AudioClip, AudioShorterThanItsHeaderSaysIsReportedAndWarned) {
    const auto bytes = fixtureBytes();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        const char* mustSay;  // nullptr: whole
    };
    // 100 bytes are less than one frame, so the cut falls inside the last one.
    std::vector<std::uint8_t> cutInFrame(bytes.begin(), bytes.end() - 100);
    // At 208 bytes a frame, 4160 bytes hold 20 whole frames. No frame is damaged, so only the
    // count in the Info frame can reveal the loss.
    std::vector<std::uint8_t> atFrame(bytes.begin(), bytes.begin() + 208 * 20);
    auto wavCut = wav(8000, 1, 8000);
    wavCut.resize(wavCut.size() - 4000);
    const Case cases[] = {
        {"whole mp3", bytes, nullptr},
        {"mp3 cut inside its last frame", cutInFrame, "the last MPEG frame is cut off"},
        {"mp3 cut at a frame boundary", atFrame, "MPEG frames but only"},
        {"whole wav", wav(8000, 1, 8000), nullptr},
        {"wav cut short", wavCut, "data chunk claims 16000 bytes but the file holds 12000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AudioInfo info = probeAudio(c.data);
        // Whole audio has an empty truncation text, and there is no warning to look for.
        if (!c.mustSay) {
            EXPECT_EQ(info.truncation, "");
            continue;
        }
        EXPECT_NE(info.truncation.find(c.mustSay), std::string::npos) << info.truncation;
        // Made anew for each case, so a warning from an earlier case cannot satisfy this one. The
        // clip must still load: an exception here would fail the test.
        log::Capture captured;
        AudioClip::fromMemory(c.data, "cut.audio");
        EXPECT_TRUE(captured.containsAt(log::Level::Warning, "Audio cut.audio is not whole: ")) << c.what;
    }
    // Without its Info frame nothing counts the frames; only a cut last frame shows.
    std::vector<std::uint8_t> noInfo(bytes.begin() + 208, bytes.end() - 100);
    EXPECT_EQ(probeMp3(noInfo).truncation, "the last MPEG frame is cut off");
}

// Looks only at files directly in the folder whose extension is exactly ".mp3".
TEST(AudioClip, TheGamesOwnSongsAreWhole) {
    const auto dir = std::filesystem::path(SKYBEAT_SOURCE_DIR) / "assets/audio";
    int songs = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".mp3") continue;
        ++songs;
        auto bytes = readFileBytes(e.path());
        ASSERT_TRUE(bytes);
        EXPECT_EQ(probeMp3(*bytes).truncation, "") << e.path();
    }
    // Without this the test would pass on a folder that holds no songs, having checked nothing.
    EXPECT_GT(songs, 0);
}

}  // namespace
}  // namespace sb
