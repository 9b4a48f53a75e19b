#pragma once
// An audio source: plays one clip at a time (plus fire-and-forget one-shots) on its object.
//
// Playback state:
//   stopped --play()--> playing --pause()--> paused --unPause() or play()--> playing
//   stop() from any state: stopped with time 0. A non-looping clip that reaches its end stops itself
//   (time back to 0); a looping one wraps.
// - play() on a playing source restarts the clip from 0; on a stopped source it starts at `time`, so
//   `setTime(12); play();` starts 12 s in (the music player starts songs at their section start so).
// - setClip() always stops the source first (even for the same clip) and resets time to 0.
// - setTime() seeks; the value is clamped to [0, clip length]. Setting it while stopped keeps it for
//   the next play(). Without a clip it is ignored with a warning.
// - Time runs on real time, not game time: each frame a playing source advances by the clock's
//   unscaled delta x pitch, so slow motion does not slow the music; only pitch does. Pitch 0 holds
//   it, a negative pitch plays backwards (stops at 0 unless looping). With a backend that measures
//   playback (the SDL music channel) `time()` is the measured, smoothed heard position instead.
// - isPlaying() is false while paused; one-shots do not count. mute keeps time running silently.
// - playOneShot(clip, scale) plays a clip once at volume x scale on top of the main clip, without
//   touching the main clip, its time or isPlaying; stop() and pause() also apply to one-shots.
// - playOnAwake plays each time the source becomes active and enabled; becoming inactive or disabled
//   stops it (one-shots too). play() on an inactive or disabled source is refused with a warning.
// - volume is clamped to [0, 1], pitch to [-3, 3]; what is heard is volume x the world's master
//   volume (audio.h).
// Time advances in the world's audio system (Phase::Late, order 100), after update(): a play() in
// update() at frame N reads time() == dt at frame N + 1.
#include <cstdint>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"

namespace sb {

class Audio;

class AudioSource : public ComponentOf<AudioSource> {
public:
    static constexpr const char* kTypeName = "AudioSource";

    AudioSource() = default;
    // Copies the settings (clip, volume, pitch, loop, mute, playOnAwake), not the playback.
    AudioSource(const AudioSource& o);
    ~AudioSource() override;

    void reflect(Fields& f) override;
    void operations(Operations& ops) override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    const AssetRef<AudioClip>& clip() const { return clip_; }
    void setClip(AssetRef<AudioClip> clip);
    void setClip(std::shared_ptr<AudioClip> clip);

    void play();
    void pause();
    void unPause();
    void stop();
    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }
    // Seconds into the clip (0 without a clip).
    double time() const;
    void setTime(double seconds);
    void playOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.f);
    void playOneShot(const AssetRef<AudioClip>& clip, float volumeScale = 1.f) { playOneShot(clip.ptr, volumeScale); }
    int oneShotCount() const { return static_cast<int>(oneShots_.size()); }

    float volume() const { return volume_; }
    void setVolume(float v);
    float pitch() const { return pitch_; }
    void setPitch(float p);
    bool loop() const { return loop_; }
    void setLoop(bool on);
    bool mute() const { return mute_; }
    void setMute(bool on);
    bool playOnAwake() const { return playOnAwake_; }
    void setPlayOnAwake(bool on) { playOnAwake_ = on; }

    // The backend voice of the main clip (0 when none); for tests and diagnostics.
    VoiceId voice() const { return voice_; }

private:
    friend class Audio;
    enum class State { Stopped, Playing, Paused };
    struct OneShot {
        std::shared_ptr<AudioClip> clip;
        VoiceId voice = 0;
        double time = 0;
        float scale = 1;
    };

    AudioBackend* backend() const;
    VoiceParams params() const;
    VoiceParams oneShotParams(const OneShot& s) const;
    void startVoice();
    void stopVoices();
    void finish();
    // Called by the audio system once per frame with the unscaled frame delta.
    void advance(double realDelta);
    void syncParams();
    // Moves the voices to a new backend (the audio manager switched backends).
    void rebind(AudioBackend& from, AudioBackend& to);

    AssetRef<AudioClip> clip_;
    float volume_ = 1.f;
    float pitch_ = 1.f;
    bool loop_ = false;
    bool mute_ = false;
    bool playOnAwake_ = true;

    State state_ = State::Stopped;
    double time_ = 0;
    VoiceId voice_ = 0;
    VoiceParams pushed_;
    std::vector<OneShot> oneShots_;
    bool oneShotsPaused_ = false;
    Audio* audio_ = nullptr;  // set while registered (active and enabled)
    std::uint32_t jumps_ = 0;  // plays, seeks, stops, pitch and backend changes: the playhead may jump
};

}  // namespace sb
