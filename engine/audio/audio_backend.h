#pragma once
// Where sound goes. Audio sources keep the playback state (playing, paused, time) themselves; a backend
// only renders voices: one playing clip each, started at a position with a volume, pitch and loop flag.
//
// - VirtualAudioBackend: no sound at all. Source time advances with the engine clock (see
//   audio_source.h); used headless and in tests, and the default of every world.
// - SdlAudioBackend (sdl_audio_backend.h): SDL2_mixer on a real (or dummy) audio device.
//
// A backend may end a voice on its own (the clip ended on the device, another source took the only
// music channel); `alive()` then reads false and the source stops. A backend that measures playback
// (the device's music position) reports it through `heardPosition()`, and the source shows that
// instead of its clock-based time.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

namespace sb {

class AudioClip;

using VoiceId = std::uint32_t;  // 0: no voice

struct VoiceParams {
    float volume = 1;  // 0..1, already multiplied by the master volume and zero when muted
    float pitch = 1;   // playback rate
    bool loop = false;
    bool operator==(const VoiceParams&) const = default;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;

    // Starts `clip` at `fromSeconds`. Returns 0 (after logging why) when it cannot play it.
    virtual VoiceId play(const std::shared_ptr<const AudioClip>& clip, double fromSeconds, const VoiceParams& params) = 0;
    virtual void stop(VoiceId voice) = 0;
    virtual void pause(VoiceId voice) = 0;
    virtual void resume(VoiceId voice) = 0;
    virtual void seek(VoiceId voice, double seconds) = 0;
    virtual void setParams(VoiceId voice, const VoiceParams& params) = 0;
    // False once the voice was stopped or the backend ended it.
    virtual bool alive(VoiceId voice) const = 0;
    // The position being heard, when the backend measures it; nullopt when the clock is the measure.
    virtual std::optional<double> heardPosition(VoiceId /*voice*/) const { return std::nullopt; }
    // Once per frame, before the sources read positions. `realDelta`: the unscaled frame delta (s).
    virtual void update(double /*realDelta*/) {}
    // Seconds between a measured position and the sound reaching the ear (see AudioSettings).
    virtual void setLatency(double /*seconds*/) {}
};

// Silent backend. It remembers its voices so tests can see what would be heard.
class VirtualAudioBackend final : public AudioBackend {
public:
    struct Voice {
        std::shared_ptr<const AudioClip> clip;
        double startedAt = 0;  // seconds into the clip at play or the last seek
        VoiceParams params;
        bool paused = false;
    };

    const char* name() const override { return "virtual"; }
    VoiceId play(const std::shared_ptr<const AudioClip>& clip, double fromSeconds, const VoiceParams& params) override;
    void stop(VoiceId voice) override { voices_.erase(voice); }
    void pause(VoiceId voice) override;
    void resume(VoiceId voice) override;
    void seek(VoiceId voice, double seconds) override;
    void setParams(VoiceId voice, const VoiceParams& params) override;
    bool alive(VoiceId voice) const override { return voices_.count(voice) != 0; }

    const Voice* voice(VoiceId id) const;
    std::size_t voiceCount() const { return voices_.size(); }

private:
    std::unordered_map<VoiceId, Voice> voices_;
    VoiceId next_ = 1;
};

}  // namespace sb
