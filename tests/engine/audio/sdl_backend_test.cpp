// SDL_mixer backend on SDL's dummy audio driver: no sound card needed. The dummy device consumes audio
// in real time on its own thread, so these tests only check what does not depend on wall-clock timing.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <cstdlib>
#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/audio/sdl_audio_backend.h"
#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/core/world.h"

namespace sb {
namespace {

const std::string kFixture = std::string(SKYBEAT_SOURCE_DIR) + "/tests/engine/audio/fixtures/sine_1s.mp3";

// The first song MP3 of the assets, if the assets have songs yet.
std::filesystem::path anySong() {
    std::filesystem::path dir = std::string(SKYBEAT_SOURCE_DIR) + "/assets/audio";
    auto names = listFiles(dir, ".mp3");
    return names.empty() ? std::filesystem::path() : dir / names.front();
}

class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        auto b = SdlAudioBackend::open();
        if (!b) GTEST_SKIP() << "no SDL audio, not even the dummy driver";
        sdl = b.get();
        Audio::of(*w).useBackend(std::move(b));
    }
    WorldScope w;
    SdlAudioBackend* sdl = nullptr;
};

TEST_F(SdlBackendTest, OnlyOneBackendOpensAtATime) {
    log::Capture cap;
    EXPECT_EQ(SdlAudioBackend::open(), nullptr);
    EXPECT_TRUE(cap.containsAt(log::Level::Error, "already open"));
}

TEST_F(SdlBackendTest, HeaderLengthMatchesTheDecoder) {
    // The fixture, and a real song if there is one: our length is what SDL_mixer decodes.
    std::vector<std::filesystem::path> files = {kFixture};
    if (auto s = anySong(); !s.empty()) files.push_back(s);
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        auto clip = AudioClip::load(f);
        Mix_Music* m = Mix_LoadMUS(f.string().c_str());
        ASSERT_NE(m, nullptr) << Mix_GetError();
        double decoded = Mix_MusicDuration(m);
        Mix_FreeMusic(m);
        // The same gapless trim as the decoder: the same length to the sample.
        EXPECT_NEAR(clip->length(), decoded, 1e-3);
    }
}

TEST_F(SdlBackendTest, EffectsPlayStopAndKeepClockTime) {
    auto& go = w->create("sfx");
    auto& src = go.addComponent<AudioSource>();
    src.setPlayOnAwake(false);
    src.setClip(AudioClip::load(kFixture));
    src.play();
    ASSERT_NE(src.voice(), 0u);
    EXPECT_TRUE(sdl->alive(src.voice()));
    for (int i = 0; i < 30; ++i) w->step(1.0 / 60);
    EXPECT_NEAR(src.time(), 0.5, 1e-6);  // effects are timed by the clock
    src.setTime(0.75);                   // a start part-way in
    src.setPitch(1.5f);                  // resampled once for this pitch
    EXPECT_TRUE(sdl->alive(src.voice()));
    VoiceId v = src.voice();
    src.stop();
    EXPECT_FALSE(sdl->alive(v));
}

TEST_F(SdlBackendTest, MusicSeeksPausesAndAppliesTheLatencyOffset) {
    auto song = anySong();
    ASSERT_FALSE(song.empty()) << "no song MP3 in assets/audio";
    auto clip = AudioClip::load(song);
    ASSERT_TRUE(clip->streamed());
    auto& go = w->create("music");
    auto& src = go.addComponent<AudioSource>();
    src.setClip(clip);
    src.setTime(12);
    src.play();
    ASSERT_NE(src.voice(), 0u);
    ASSERT_TRUE(sdl->heardPosition(src.voice()).has_value());  // measured by the device, not the clock
    EXPECT_NEAR(src.time(), 12.0, 1e-6);
    EXPECT_NEAR(sdl->musicDuration(), clip->length(), 0.05);

    Audio::of(*w).setLatencyMs(100);
    EXPECT_NEAR(src.time(), 11.9, 1e-6);  // the device's position less what is still on its way
    Audio::of(*w).setLatencyMs(0);

    double last = src.time();
    for (int i = 0; i < 20; ++i) {
        w->step(1.0 / 60);
        EXPECT_GE(src.time(), last);
        last = src.time();
    }
    src.pause();
    double paused = src.time();
    for (int i = 0; i < 10; ++i) w->step(1.0 / 60);
    EXPECT_DOUBLE_EQ(src.time(), paused);
    src.unPause();
    src.setTime(30);
    EXPECT_NEAR(src.time(), 30.0, 1e-6);

    // A second streamed source takes the one music channel: the first stops.
    auto& other = w->create("preview").addComponent<AudioSource>();
    other.setClip(clip);
    other.play();
    w->step(1.0 / 60);
    EXPECT_FALSE(src.isPlaying());
    EXPECT_TRUE(other.isPlaying());
}

}  // namespace
}  // namespace sb
