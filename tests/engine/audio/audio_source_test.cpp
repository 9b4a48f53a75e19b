/*
 * Plays silent clips through AudioSource in a world stepped by hand, and checks the playhead, the
 * play state and the voice the backend holds. Time moves by the dt given to each step and not by
 * the wall clock, so expected positions are plain sums: 30 steps of 1/60 s give 0.5 s. The fixture
 * tests read the voice back from the virtual backend by the id the source reports. The drift test
 * at the end uses a fake device with a clock of its own, so that the source and the device come
 * apart by a known amount.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/base/log.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"

namespace sb {
namespace {

constexpr double kStep = 1.0 / 60.0;

class AudioSourceTest : public ::testing::Test {
protected:
    // The clip is set after the component was added, so play-on-awake has found nothing to play
    // and each test begins with a stopped source at 0. The 2 s length is what the clamping, end
    // and loop tests count on.
    void SetUp() override {
        go = &w->create("music");
        src = &go->addComponent<AudioSource>();
        song = AudioClip::makeSilent(2.0, "song");
        src->setClip(song);
    }
    void steps(int n, double dt = kStep) {
        for (int i = 0; i < n; ++i) w->step(dt);
    }
    // The cast is unchecked: call this only while the world's backend is a VirtualAudioBackend.
    VirtualAudioBackend& backend() { return static_cast<VirtualAudioBackend&>(Audio::of(*w).backend()); }

    WorldScope w;
    // Both pointers are borrowed from the world held by w and must not be deleted here.
    GameObject* go = nullptr;
    AudioSource* src = nullptr;
    std::shared_ptr<AudioClip> song;
};

TEST_F(AudioSourceTest, TimeAdvancesWithEachStep) {
    src->play();
    EXPECT_TRUE(src->isPlaying());
    EXPECT_DOUBLE_EQ(src->time(), 0.0);
    steps(30);
    EXPECT_NEAR(src->time(), 0.5, 1e-6);
    // Id 0 means no voice, so this has to hold before the backend is asked for it.
    ASSERT_NE(src->voice(), 0u);
    EXPECT_NE(backend().voice(src->voice()), nullptr);
}

TEST_F(AudioSourceTest, PauseHoldsTimeAndUnPauseGoesOn) {
    src->play();
    steps(30);
    src->pause();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_TRUE(src->isPaused());
    // A paused source keeps its voice: the backend still finds it under the same id, only marked
    // as paused.
    EXPECT_TRUE(backend().voice(src->voice())->paused);
    steps(60);
    EXPECT_NEAR(src->time(), 0.5, 1e-6);
    src->unPause();
    // The 60 steps spent paused add nothing: 0.5 s held + 15/60 s = 0.75 s.
    steps(15);
    EXPECT_NEAR(src->time(), 0.75, 1e-6);
    // play() on a paused source resumes too.
    src->pause();
    src->play();
    EXPECT_NEAR(src->time(), 0.75, 1e-6);
    EXPECT_TRUE(src->isPlaying());
}

TEST_F(AudioSourceTest, SeekMovesThePositionAndIsClamped) {
    src->play();
    steps(10);
    src->setTime(1.25);
    EXPECT_DOUBLE_EQ(src->time(), 1.25);
    // A seek while playing has to reach the voice too, otherwise the source's time and the sound
    // would part.
    EXPECT_DOUBLE_EQ(backend().voice(src->voice())->startedAt, 1.25);
    steps(6);
    EXPECT_NEAR(src->time(), 1.35, 1e-6);
    src->setTime(-3);
    EXPECT_DOUBLE_EQ(src->time(), 0.0);
    src->setTime(99);
    EXPECT_DOUBLE_EQ(src->time(), 2.0);
    // NaN compares false with both ends of the range, so a plain clamp would let it through. It
    // has to land on 0.
    src->setTime(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(src->time(), 0.0);
}

TEST_F(AudioSourceTest, TimeSetWhileStoppedIsWherePlayStarts) {
    // The music player's section start: clip, time, play.
    src->setTime(1.5);
    EXPECT_FALSE(src->isPlaying());
    src->play();
    EXPECT_DOUBLE_EQ(backend().voice(src->voice())->startedAt, 1.5);
    steps(6);
    EXPECT_NEAR(src->time(), 1.6, 1e-6);
    // play() again while playing restarts from 0; setClip() stops and rewinds.
    src->play();
    EXPECT_DOUBLE_EQ(src->time(), 0.0);
    steps(6);
    src->setClip(song);
    EXPECT_FALSE(src->isPlaying());
    EXPECT_DOUBLE_EQ(src->time(), 0.0);
    EXPECT_EQ(backend().voiceCount(), 0u);
}

TEST_F(AudioSourceTest, StopsAtTheEndUnlessLooping) {
    src->play();
    // 119 steps make about 1.983 s, just short of the 2 s clip, so the next step is the one that
    // ends it.
    steps(119);
    EXPECT_TRUE(src->isPlaying());
    steps(1);  // 2.0 s: the end
    EXPECT_FALSE(src->isPlaying());
    EXPECT_DOUBLE_EQ(src->time(), 0.0);
    EXPECT_EQ(backend().voiceCount(), 0u);

    src->setLoop(true);
    src->play();
    EXPECT_TRUE(backend().voice(src->voice())->params.loop);
    // The position wraps by the clip's length: 2.5 s - 2.0 s = 0.5 s.
    steps(150);  // 2.5 s
    EXPECT_TRUE(src->isPlaying());
    EXPECT_NEAR(src->time(), 0.5, 1e-6);
}

TEST_F(AudioSourceTest, StopRewinds) {
    src->play();
    steps(30);
    src->stop();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_FALSE(src->isPaused());
    EXPECT_DOUBLE_EQ(src->time(), 0.0);
    steps(30);
    EXPECT_DOUBLE_EQ(src->time(), 0.0);
}

TEST_F(AudioSourceTest, PitchScalesTimeAndTimeScaleDoesNot) {
    // The expected time is 0.25 + pitch * 1 s, whatever the time scale: pitch 1.5 gives 1.75.
    // Pitch -0.5 would give -0.25, which is before the start, so the source stops and reads 0.
    struct Case {
        float pitch;
        float timeScale;
        double timeAfter1s;  // started at 0.25
        bool playing;
    };
    const Case cases[] = {
        {1, 1, 1.25, true},   {1.5f, 1, 1.75, true}, {0.5f, 1, 0.75, true},
        {1, 0.4f, 1.25, true},  // slow motion does not slow the music
        {0, 1, 0.25, true},     // held
        {-0.5f, 1, 0.0, false}, // backwards past the start: a non-looping clip stops
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pitch " + std::to_string(c.pitch) + ", time scale " + std::to_string(c.timeScale));
        // The stop has to come first: play() on a source that is still playing restarts from 0 and
        // would lose the 0.25 s start.
        src->stop();
        src->setTime(0.25);
        src->setPitch(c.pitch);
        w->clock().setTimeScale(c.timeScale);
        src->play();
        steps(60);
        EXPECT_NEAR(src->time(), c.timeAfter1s, 1e-5);
        EXPECT_EQ(src->isPlaying(), c.playing);
    }
}

TEST_F(AudioSourceTest, VolumeMuteAndMasterReachTheVoice) {
    src->setVolume(0.5f);
    src->play();
    EXPECT_FLOAT_EQ(backend().voice(src->voice())->params.volume, 0.5f);
    // The voice gets source volume times master volume, 0.5 * 0.5 = 0.25, and a change of the
    // master reaches voices that are already playing.
    Audio::of(*w).setMasterVolume(0.5f);
    EXPECT_FLOAT_EQ(backend().voice(src->voice())->params.volume, 0.25f);
    src->setMute(true);
    EXPECT_FLOAT_EQ(backend().voice(src->voice())->params.volume, 0.f);
    steps(30);
    EXPECT_NEAR(src->time(), 0.5, 1e-6);  // muted sources keep time
    src->setMute(false);
    // The volume is clamped to 1 before the master is applied, so the voice gets 1 * 0.5 and not
    // 3.5.
    src->setVolume(7.f);
    EXPECT_FLOAT_EQ(src->volume(), 1.f);
    EXPECT_FLOAT_EQ(backend().voice(src->voice())->params.volume, 0.5f);
}

TEST_F(AudioSourceTest, OneShotsPlayBesideTheClip) {
    auto click = AudioClip::makeSilent(0.25, "click");
    src->play();
    steps(6);
    src->playOneShot(click, 0.5f);
    src->playOneShot(click, 1.f);
    EXPECT_EQ(src->oneShotCount(), 2);
    // One voice for the clip and one for each one-shot, even though both one-shots share the same
    // clip.
    EXPECT_EQ(backend().voiceCount(), 3u);
    steps(15);  // 0.25 s: both end
    EXPECT_EQ(src->oneShotCount(), 0);
    EXPECT_EQ(backend().voiceCount(), 1u);
    EXPECT_NEAR(src->time(), 0.35, 1e-6);  // the main clip did not notice
    // One-shots on a stopped source do not make it playing; stop() ends them.
    src->stop();
    src->playOneShot(click);
    EXPECT_FALSE(src->isPlaying());
    src->stop();
    EXPECT_EQ(src->oneShotCount(), 0);
    EXPECT_EQ(backend().voiceCount(), 0u);
}

TEST_F(AudioSourceTest, PlayOnAwakeAndDeactivation) {
    auto& other = w->create("sfx");
    auto& s = other.addComponent<AudioSource>();  // no clip yet: nothing to play
    EXPECT_FALSE(s.isPlaying());
    s.setClip(song);
    // Setting a clip does not start it. The source has to go inactive and active again for
    // play-on-awake to act.
    other.setActive(false);
    other.setActive(true);  // playOnAwake (the default) plays when it becomes active
    EXPECT_TRUE(s.isPlaying());
    steps(30);
    other.setActive(false);  // going inactive stops it
    EXPECT_FALSE(s.isPlaying());
    EXPECT_DOUBLE_EQ(s.time(), 0.0);

    log::Capture cap;
    s.play();  // inactive: refused
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(cap.containsAt(log::Level::Warning, "Can not play a disabled audio source on 'sfx'"));
}

TEST_F(AudioSourceTest, CopiesTakeTheSettingsNotThePlayback) {
    src->setVolume(0.3f);
    src->setLoop(true);
    // With play-on-awake left on, the copy could start by itself, and the test could not tell that
    // from copied playback.
    src->setPlayOnAwake(false);
    src->play();
    steps(10);
    auto& copy = w->instantiate(*go);
    auto* c = copy.getComponent<AudioSource>();
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->volume(), 0.3f);
    EXPECT_TRUE(c->loop());
    EXPECT_EQ(c->clip().get(), song.get());
    EXPECT_FALSE(c->isPlaying());
    EXPECT_EQ(c->voice(), 0u);
}

TEST_F(AudioSourceTest, SwitchingBackendsKeepsPlayback) {
    src->play();
    steps(30);
    auto next = std::make_unique<VirtualAudioBackend>();
    // useBackend() takes ownership, so a plain pointer is kept to look into the new backend
    // afterwards.
    auto* nb = next.get();
    Audio::of(*w).useBackend(std::move(next));
    ASSERT_NE(nb->voice(src->voice()), nullptr);
    // The new backend gets a voice that starts at the current playhead, 30/60 s, and not at the
    // start of the clip.
    EXPECT_NEAR(nb->voice(src->voice())->startedAt, 0.5, 1e-6);
    steps(30);
    EXPECT_NEAR(src->time(), 1.0, 1e-6);
}

TEST_F(AudioSourceTest, NoClipIsAWarningNotACrash) {
    log::Capture cap;
    auto& s = w->create("empty").addComponent<AudioSource>();
    s.play();
    // Without a clip there is no length to seek in, so the time stays 0 and a warning is logged.
    s.setTime(3);
    s.playOneShot(nullptr);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_DOUBLE_EQ(s.time(), 0.0);
    EXPECT_TRUE(cap.containsAt(log::Level::Warning, "has no clip to play"));
    EXPECT_TRUE(cap.containsAt(log::Level::Warning, "has no clip to seek in"));
}

TEST(AudioSettings, ReadFromSettings) {
    auto s = AudioSettings::fromSettings(Settings::fromText(R"({"audio": {"latency_ms": 40, "master_volume": 0.5}})"));
    EXPECT_DOUBLE_EQ(s.latencyMs, 40);
    EXPECT_FLOAT_EQ(s.masterVolume, 0.5f);
    // Keys that are absent give no latency and full volume.
    auto d = AudioSettings::fromSettings(Settings());
    EXPECT_DOUBLE_EQ(d.latencyMs, 0);
    EXPECT_FLOAT_EQ(d.masterVolume, 1.f);

    WorldScope w;
    Audio::of(*w).configure(s);
    EXPECT_DOUBLE_EQ(Audio::of(*w).latencySeconds(), 0.04);
    registerAudioComponents();
    EXPECT_TRUE(ComponentRegistry::has("AudioSource"));
}

}  // namespace
}  // namespace sb

namespace sb {
namespace {

// A device whose clock runs at `rate` of the frame clock, reporting what it plays.
class SlowDevice final : public AudioBackend {
public:
    explicit SlowDevice(double rate) : rate_(rate) {}
    const char* name() const override { return "slow device"; }
    // All voices share one playhead here, so this device serves a single source. The increment
    // comes first so that the first id is 1, as 0 means no voice.
    VoiceId play(const std::shared_ptr<const AudioClip>&, double from, const VoiceParams&) override {
        at_ = from;
        paused_ = false;
        return ++next_;
    }
    void stop(VoiceId) override {}
    void pause(VoiceId) override { paused_ = true; }
    void resume(VoiceId) override { paused_ = false; }
    void seek(VoiceId, double seconds) override { at_ = seconds; }
    void setParams(VoiceId, const VoiceParams&) override {}
    bool alive(VoiceId) const override { return true; }
    // Returning a value makes this a device that measures its own position, which is what the
    // drift is taken from.
    std::optional<double> heardPosition(VoiceId) const override { return at_; }
    void update(double dt) override {
        if (!paused_) at_ += dt * rate_;
    }

private:
    double rate_;
    double at_ = 0;
    bool paused_ = false;
    VoiceId next_ = 0;
};

TEST(ClockDrift, FollowsTheDeviceAndRestartsWhenTheGameMovesThePlayhead) {
    WorldScope w;
    auto& go = w->create("music");
    auto& src = go.addComponent<AudioSource>();
    src.setClip(AudioClip::makeSilent(60.0, "song"));
    Audio& audio = Audio::of(*w);
    audio.useBackend(std::make_unique<SlowDevice>(0.99));
    EXPECT_EQ(audio.clockDrift(), 0);

    src.play();
    for (int i = 0; i < 600; ++i) w->step(1.0 / 60);
    // The drift is device time less game time, negative when the device lags: 9.9 s - 10 s = -0.1
    // s.
    EXPECT_NEAR(audio.clockDrift(), -0.1, 0.002);  // 1 % slow over 10 s

    // A seek is the game's doing: the gap starts again from there.
    src.setTime(5.0);
    // The first step after the seek sets the new reference, so the gap reads exactly 0 before it
    // grows by 0.01 s for each second played.
    w->step(1.0 / 60);
    EXPECT_EQ(audio.clockDrift(), 0);
    for (int i = 0; i < 60; ++i) w->step(1.0 / 60);
    EXPECT_NEAR(audio.clockDrift(), -0.01, 0.001);
    // A pause moves no playhead: the gap waits with the music, through a pause and a play() that
    // resumes, and is still there to be closed.
    src.pause();
    for (int i = 0; i < 60; ++i) w->step(1.0 / 60);
    EXPECT_NEAR(audio.clockDrift(), -0.01, 0.001);
    src.unPause();
    for (int i = 0; i < 60; ++i) w->step(1.0 / 60);
    // The second before the pause and the second after it add up: -0.01 - 0.01 = -0.02.
    EXPECT_NEAR(audio.clockDrift(), -0.02, 0.001);
    src.pause();
    w->step(1.0 / 60);
    src.play();
    for (int i = 0; i < 60; ++i) w->step(1.0 / 60);
    EXPECT_NEAR(audio.clockDrift(), -0.03, 0.001);
    // Stopped, the next play starts from the clip's start: afresh.
    src.stop();
    w->step(1.0 / 60);
    src.play();
    w->step(1.0 / 60);
    EXPECT_EQ(audio.clockDrift(), 0);
}

}  // namespace
}  // namespace sb
