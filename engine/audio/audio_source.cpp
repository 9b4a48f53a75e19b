/*
 * Drives one main clip and any number of overlapping one-shots, with its own state and playhead
 * that hold even when no device voice exists. The owning Audio is known from onEnable() to
 * onDisable(), and outside that span backend() is null, so device calls are guarded by it. Setters
 * change the fields and then push them to the running voices as VoiceParams. advance() moves the
 * playhead each frame, taking the backend's heard position when there is one and counting elapsed
 * time x pitch otherwise.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/base/log.h"
#include "engine/core/fields_typed.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"

namespace sb {

namespace {
std::string ownerName(const AudioSource& s) {
    return s.alive() ? "'" + s.gameObject().name + "'" : std::string("?");
}
}  // namespace

// State, voice ids and audio_ keep their defaults in the copy. Sharing a voice id would let one
// source stop the other's sound, and a copied audio_ would claim a registration the copy never
// made.
AudioSource::AudioSource(const AudioSource& o)
    : ComponentOf<AudioSource>(o),
      clip_(o.clip_),
      volume_(o.volume_),
      pitch_(o.pitch_),
      loop_(o.loop_),
      mute_(o.mute_),
      playOnAwake_(o.playOnAwake_) {}

AudioSource::~AudioSource() {
    if (audio_) {
        stopVoices();
        audio_->remove(*this);
    }
}

void AudioSource::reflect(Fields& f) {
    f.field("clip", clip_);
    f.field("volume", volume_);
    f.field("pitch", pitch_);
    f.field("loop", loop_);
    f.field("mute", mute_);
    f.field("playOnAwake", playOnAwake_);
}

void AudioSource::operations(Operations& ops) {
    ops.add("Play", [this] { play(); });
    ops.add("Pause", [this] { pause(); });
    ops.add("UnPause", [this] { unPause(); });
    ops.add("Stop", [this] { stop(); });
}

void AudioSource::onEnable() {
    audio_ = &Audio::current();
    audio_->add(*this);
    if (playOnAwake_ && clip_) play();
}

// stop() has to come first: it reaches the voices through audio_, which is cleared at the end.
void AudioSource::onDisable() {
    stop();
    if (audio_) audio_->remove(*this);
    audio_ = nullptr;
}

void AudioSource::onDestroy() {}

AudioBackend* AudioSource::backend() const { return audio_ ? &audio_->backend() : nullptr; }

// Mute becomes volume 0 instead of a stop, so the voice keeps its place. The clamp is repeated
// here because reflect() can fill volume_ without passing through setVolume(). Volume 0.5 under a
// master of 0.8 gives 0.4.
VoiceParams AudioSource::params() const {
    float master = audio_ ? audio_->masterVolume() : 1.f;
    return VoiceParams{mute_ ? 0.f : std::clamp(volume_, 0.f, 1.f) * master, pitch_, loop_};
}

VoiceParams AudioSource::oneShotParams(const OneShot& s) const {
    VoiceParams p = params();
    // The scale may be above 1, so the product is clamped again: 0.4 x 3 = 1.2 plays at 1.
    p.volume = std::clamp(p.volume * s.scale, 0.f, 1.f);
    p.loop = false;
    return p;
}

void AudioSource::setClip(AssetRef<AudioClip> clip) {
    stop();
    clip_ = std::move(clip);
}

void AudioSource::setClip(std::shared_ptr<AudioClip> clip) {
    std::string path = clip ? clip->name() : std::string();
    setClip(AssetRef<AudioClip>{std::move(clip), std::move(path)});
}

void AudioSource::startVoice() {
    auto* b = backend();
    if (!b || !clip_) return;
    // Remembers what the voice was started with, so that syncParams() sends nothing until a value
    // really differs.
    pushed_ = params();
    voice_ = b->play(clip_.ptr, time_, pushed_);
}

void AudioSource::stopVoices() {
    auto* b = backend();
    if (b && voice_) b->stop(voice_);
    voice_ = 0;
}

void AudioSource::play() {
    if (!audio_ || !isActiveAndEnabled()) {
        log::warning("Can not play a disabled audio source on " + ownerName(*this));
        return;
    }
    if (!clip_) {
        log::warning("The audio source on " + ownerName(*this) + " has no clip to play");
        return;
    }
    if (state_ == State::Paused) {
        unPause();
        return;
    }
    // Counted only past the paused branch, since resuming carries on from the same position.
    ++jumps_;
    if (state_ == State::Playing) {
        stopVoices();
        time_ = 0;
    } else if (time_ >= clip_->length()) {
        // A playhead parked at the end, such as setTime(10) on a 10 s clip, would finish on the
        // next advance(), so it starts over.
        time_ = 0;
    }
    state_ = State::Playing;
    startVoice();
}

void AudioSource::pause() {
    auto* b = backend();
    if (state_ == State::Playing) {
        state_ = State::Paused;
        if (b && voice_) b->pause(voice_);
    }
    // The flag is set only if there are one-shots to hold; pausing with none leaves later
    // one-shots free to sound.
    if (!oneShots_.empty() && !oneShotsPaused_) {
        oneShotsPaused_ = true;
        if (b)
            for (auto& s : oneShots_)
                if (s.voice) b->pause(s.voice);
    }
}

void AudioSource::unPause() {
    auto* b = backend();
    if (state_ == State::Paused) {
        state_ = State::Playing;
        if (b && voice_) b->resume(voice_);
    }
    if (oneShotsPaused_) {
        oneShotsPaused_ = false;
        if (b)
            for (auto& s : oneShots_)
                if (s.voice) b->resume(s.voice);
    }
}

void AudioSource::stop() {
    ++jumps_;
    stopVoices();
    state_ = State::Stopped;
    time_ = 0;
    auto* b = backend();
    for (auto& s : oneShots_)
        if (b && s.voice) b->stop(s.voice);
    oneShots_.clear();
    oneShotsPaused_ = false;
}

// The natural end of the main clip. Unlike stop(), it leaves the one-shots ringing.
void AudioSource::finish() {
    stopVoices();
    state_ = State::Stopped;
    time_ = 0;
}

double AudioSource::time() const {
    if (!clip_) return 0;
    if (state_ != State::Stopped && voice_)
        if (auto* b = backend())
            if (auto heard = b->heardPosition(voice_)) return std::clamp(*heard, 0.0, clip_->length());
    return time_;
}

void AudioSource::setTime(double seconds) {
    ++jumps_;
    if (!clip_) {
        log::warning("The audio source on " + ownerName(*this) + " has no clip to seek in");
        return;
    }
    // clamp() would pass NaN through, so non-finite seeks go to the start.
    if (!std::isfinite(seconds)) seconds = 0;
    time_ = std::clamp(seconds, 0.0, clip_->length());
    if (auto* b = backend(); b && voice_) b->seek(voice_, time_);
}

void AudioSource::playOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!audio_ || !isActiveAndEnabled()) {
        log::warning("Can not play a disabled audio source on " + ownerName(*this));
        return;
    }
    if (!clip) {
        log::warning("playOneShot on " + ownerName(*this) + " was called with no clip");
        return;
    }
    // A negative scale becomes silence and a non-finite one falls back to 1.
    OneShot s{std::move(clip), 0, 0, std::isfinite(volumeScale) ? std::max(0.f, volumeScale) : 1.f};
    if (auto* b = backend()) {
        s.voice = b->play(s.clip, 0, oneShotParams(s));
        // A one-shot added while the others are held joins them, and unPause() then starts them
        // together.
        if (oneShotsPaused_ && s.voice) b->pause(s.voice);
    }
    oneShots_.push_back(std::move(s));
}

void AudioSource::setVolume(float v) {
    volume_ = std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f;
    syncParams();
}

void AudioSource::setPitch(float p) {
    ++jumps_;
    pitch_ = std::isfinite(p) ? std::clamp(p, -3.f, 3.f) : 1.f;
    syncParams();
}

void AudioSource::setLoop(bool on) {
    loop_ = on;
    syncParams();
}

void AudioSource::setMute(bool on) {
    mute_ = on;
    syncParams();
}

// Also run from advance() while playing, which is how a change of master volume reaches voices
// whose own settings did not change.
void AudioSource::syncParams() {
    auto* b = backend();
    if (!b) return;
    if (voice_) {
        VoiceParams p = params();
        if (!(p == pushed_)) {
            b->setParams(voice_, p);
            pushed_ = p;
        }
    }
    for (auto& s : oneShots_)
        if (s.voice) b->setParams(s.voice, oneShotParams(s));
}

void AudioSource::advance(double dt) {
    auto* b = backend();
    if (state_ == State::Playing && clip_) {
        syncParams();
        const double len = clip_->length();
        std::optional<double> heard = (b && voice_) ? b->heardPosition(voice_) : std::nullopt;
        if (heard) {
            time_ = std::clamp(*heard, 0.0, len);
            if (!b->alive(voice_)) finish();  // played to its end on the device, or its channel was taken
        } else {
            time_ += dt * pitch_;
            // Like the clock's waits: 120 steps of 1/60 s reach the end of a 2 s clip.
            if (time_ >= len - kTimeEpsilon || (pitch_ < 0 && time_ <= kTimeEpsilon)) {
                // Wraps in both directions. With a 2 s clip, 2.01 becomes 0.01, while -0.01 stays
                // -0.01 after fmod and is lifted to 1.99. A result within the epsilon of the end
                // counts as 0, or the next frame would wrap again.
                if (loop_) {
                    time_ = std::fmod(time_, len);
                    if (time_ < 0) time_ += len;
                    if (time_ >= len - kTimeEpsilon) time_ = 0;
                } else {
                    finish();
                }
            } else if (b && voice_ && !b->alive(voice_)) {
                log::info("The audio source on " + ownerName(*this) + " lost its voice and stopped");
                finish();
            }
        }
    }
    if (!oneShotsPaused_) {
        // One-shots run whatever the main clip's state is, at the source's pitch. Each ends at its
        // clip's length, below 0 at negative pitch, or when its voice has died.
        std::erase_if(oneShots_, [&](OneShot& s) {
            s.time += dt * pitch_;
            bool over = s.time >= s.clip->length() - kTimeEpsilon || s.time < 0 || (b && s.voice && !b->alive(s.voice));
            if (over && b && s.voice) b->stop(s.voice);
            return over;
        });
    }
}

// The old backend is asked for the heard position before its voice is stopped, because the answer
// is lost with the voice. Paused voices are started on the new backend and paused at once, so that
// unPause() has a voice to resume.
void AudioSource::rebind(AudioBackend& from, AudioBackend& to) {
    ++jumps_;
    double at = time_;
    if (state_ != State::Stopped && voice_ && clip_)
        if (auto heard = from.heardPosition(voice_)) at = std::clamp(*heard, 0.0, clip_->length());
    if (voice_) from.stop(voice_);
    voice_ = 0;
    time_ = at;
    if (state_ != State::Stopped && clip_) {
        pushed_ = params();
        voice_ = to.play(clip_.ptr, time_, pushed_);
        if (state_ == State::Paused && voice_) to.pause(voice_);
    }
    for (auto& s : oneShots_) {
        if (s.voice) from.stop(s.voice);
        s.voice = to.play(s.clip, s.time, oneShotParams(s));
        if (oneShotsPaused_ && s.voice) to.pause(s.voice);
    }
}

}  // namespace sb
