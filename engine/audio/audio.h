#pragma once
// Audio module: clips, sources and the per-world audio manager.
//
//   auto& src = go.addComponent<sb::AudioSource>();
//   src.setClip(sb::AudioClip::load("assets/audio/song.mp3"));
//   src.setTime(12); src.play();            // 12 s into the clip
//   ... world().step(1.0 / 60) ...           // src.time() advances by real time x pitch
//
// - audio_clip.h    AudioClip: an encoded MP3/WAV/Ogg sound with its length read from its headers
//                   (no device needed); AudioClip::makeSilent(seconds) for tests.
// - audio_source.h  AudioSource component: play/pause/unPause/stop, time (seek), volume, pitch, loop,
//                   mute, playOnAwake, playOneShot. All playback semantics are documented there.
// - audio_backend.h AudioBackend, and VirtualAudioBackend (silent, clock-driven: the default).
// - sdl_audio_backend.h  SdlAudioBackend: SDL2_mixer on an audio device, with the smoothed music
//                   position (playback_clock.h) and the latency offset.
//
// The Audio manager (`Audio::of(world)`, a per-world ext) holds the backend, the master volume and the
// latency offset, and runs the audio system in Phase::Late, order 100: the backend's update, then
// every registered source advances by the clock's unscaled delta. A world starts on the virtual
// backend; the windowed app switches to SDL when it has a device:
//   if (auto sdl = sb::SdlAudioBackend::open()) sb::Audio::of(world).useBackend(std::move(sdl));
// Switching backends carries playing and paused sources over at their current time.
//
// Settings (`AudioSettings::fromSettings`): "audio.latency_ms" (number, default 0) and
// "audio.master_volume" (0..1, default 1).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/base/settings.h"

namespace sb {

class World;

struct AudioSettings {
    // Milliseconds between the position the device reports and the sound reaching the player's ears;
    // taken off the measured music position (SDL backend only: the virtual backend is exact).
    double latencyMs = 0;
    float masterVolume = 1;  // 0..1
    static AudioSettings fromSettings(const Settings& settings);
};

class Audio {
public:
    explicit Audio(World& world);
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // The world's audio manager (made on first use).
    static Audio& of(World& world);
    static Audio& current();

    AudioBackend& backend() { return *backend_; }
    // Null keeps the current backend.
    void useBackend(std::unique_ptr<AudioBackend> backend);
    void configure(const AudioSettings& settings);

    float masterVolume() const { return masterVolume_; }
    void setMasterVolume(float v);
    double latencySeconds() const { return latency_; }
    void setLatencyMs(double ms);

    const std::vector<AudioSource*>& sources() const { return sources_; }

    // How far the heard music has run ahead of the frame clock (negative: behind), in seconds, summed
    // each frame while one source plays at pitch 1 on a device that reports a heard position; a play,
    // seek, stop, pitch change or backend change starts it afresh at 0 (what the game does to the
    // playhead is not drift), while a pause keeps it for the resume (the gap is still there). A device's clock is not the system's: over a song the two part by tens of
    // milliseconds on a phone and more on a busy desktop, so a window loop runs the game clock a little
    // faster or slower by it (WindowOptions::clockDrift) and the runner stays on the beat the player
    // hears. The virtual backend reports no heard position and never drifts.
    double clockDrift() const { return drift_; }

    // Internal: sources register while they exist on a woken object.
    void add(AudioSource& s);
    void remove(AudioSource& s);

private:
    void step();

    World& world_;
    std::unique_ptr<AudioBackend> backend_;
    std::vector<AudioSource*> sources_;
    float masterVolume_ = 1.f;
    double latency_ = 0;
    double drift_ = 0;
    const AudioSource* driftSource_ = nullptr;
    std::uint32_t driftJumps_ = 0;
    double lastHeard_ = -1;
};

// Registers AudioSource with the component registry and the AudioClip asset loader (".mp3", ".wav",
// ".ogg" files by path).
void registerAudioComponents();

}  // namespace sb
