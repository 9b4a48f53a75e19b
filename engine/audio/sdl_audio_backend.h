#pragma once
// SDL2_mixer backend: the sound a player hears.
//
// - Streamed clips (longer than AudioClip::kStreamAboveSeconds, i.e. songs) play on SDL_mixer's one
//   music channel (Mix_PlayMusic / Mix_SetMusicPosition / Mix_PauseMusic / Mix_VolumeMusic), decoded
//   from the clip's bytes as they play. A second streamed voice takes the channel over; the voice it
//   replaced ends (its source stops and logs it).
// - Music position: Mix_GetMusicPosition moves once per audio buffer; a PlaybackClock smooths it with
//   the frame clock into a monotonic position, and the latency offset is taken off: that is the
//   music's heardPosition() and so the source's time(). Codecs without a position fall back to the
//   clock.
// - Music pitch: SDL_mixer cannot change it; music always plays at pitch 1 here (a warning is logged
//   once), and its time follows what is heard.
// - Short clips are decoded whole (Mix_LoadWAV_RW) once per clip and play on their own effect
//   channel. A start part-way in plays a view into the decoded buffer; pitch is applied by resampling
//   the decoded clip once per pitch (SDL_AudioStream), so effects do change speed and tone. Effect
//   positions are kept by the frame clock x pitch (SDL_mixer has none for channels). A looping effect
//   started part-way in plays the rest once, then loops the whole clip (the restart can lag a frame).
// - Silent clips (AudioClip::makeSilent) and voices that find no free channel play nothing but stay
//   alive, so game logic runs the same.
// Only one backend may be open at a time (SDL_mixer is process-wide). Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/playback_clock.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace sb {

struct SdlAudioOptions {
    int frequency = 44100;      // Hz
    int channels = 2;           // output channels
    int bufferSamples = 1024;   // device buffer, sample frames (~23 ms at 44.1 kHz)
    int effectChannels = 32;    // mixer channels for effects
};

namespace detail {
struct SdlMusic {
    VoiceId voice = 0;
    Mix_Music* music = nullptr;
    PlaybackClock clock;
    bool devicePosition = true;  // false: the codec has no position; the clock runs alone
};
}  // namespace detail

class SdlAudioBackend final : public AudioBackend {
public:
    // Opens the audio device (SDL_AUDIODRIVER picks the driver; "dummy" works headless). Null, with an
    // error line, when there is no device or a backend is already open.
    static std::unique_ptr<SdlAudioBackend> open(const SdlAudioOptions& options = {});
    ~SdlAudioBackend() override;
    SdlAudioBackend(const SdlAudioBackend&) = delete;
    SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

    const char* name() const override { return "sdl"; }
    VoiceId play(const std::shared_ptr<const AudioClip>& clip, double fromSeconds, const VoiceParams& params) override;
    void stop(VoiceId voice) override;
    void pause(VoiceId voice) override;
    void resume(VoiceId voice) override;
    void seek(VoiceId voice, double seconds) override;
    void setParams(VoiceId voice, const VoiceParams& params) override;
    bool alive(VoiceId voice) const override { return voices_.count(voice) != 0; }
    std::optional<double> heardPosition(VoiceId voice) const override;
    void update(double realDelta) override;
    void setLatency(double seconds) override { latency_ = seconds; }

    int deviceFrequency() const { return frequency_; }
    // The music file's duration as SDL_mixer decodes it (-1 when none is playing), for checks.
    double musicDuration() const;

private:
    enum class Kind { Silent, Music, Effect };
    struct Voice {
        Kind kind = Kind::Silent;
        std::shared_ptr<const AudioClip> clip;
        VoiceParams params;
        bool paused = false;
        double position = 0;  // clip seconds (effects and silent voices; music without a device position)
        int channel = -1;
        Mix_Chunk* view = nullptr;  // part-way start: a window into a decoded chunk (buffer not owned)
    };
    using Music = detail::SdlMusic;

    SdlAudioBackend() = default;
    Mix_Chunk* decoded(const std::shared_ptr<const AudioClip>& clip);
    Mix_Chunk* pitched(const std::shared_ptr<const AudioClip>& clip, float pitch);
    void startEffect(VoiceId id, Voice& v);
    void haltEffect(Voice& v);
    bool startMusic(VoiceId id, Voice& v);
    void endMusic();
    void dropUnusedChunks();

    std::unordered_map<VoiceId, Voice> voices_;
    std::vector<VoiceId> channelOwner_;
    std::optional<Music> music_;
    // Decoded clips, and their resampled copies per pitch (x100), freed once the clip is gone.
    struct Decoded {
        std::weak_ptr<const AudioClip> clip;
        Mix_Chunk* chunk = nullptr;
        std::map<int, Mix_Chunk*> byPitch;
    };
    std::unordered_map<const AudioClip*, Decoded> decoded_;
    VoiceId next_ = 1;
    double latency_ = 0;
    int frequency_ = 0;
    int frameBytes_ = 4;
    std::uint16_t format_ = 0;
    int outChannels_ = 2;
    bool warnedMusicPitch_ = false;
};

}  // namespace sb
