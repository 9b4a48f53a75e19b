/*
 * Plays clips through SDL_mixer: streamed clips share its single music stream, other audible clips
 * are decoded whole and take a channel each, and silent clips only keep time. play() stores a
 * Voice under a new id, and the later calls look that id up and ignore one that is gone. update()
 * has to run every frame, as it advances each voice's position, and that position is where an
 * effect restarts after a change of pitch or loop. Decoded and resampled chunks are cached per
 * clip until the clip itself is released.
 */
#include "engine/audio/sdl_audio_backend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_clip.h"
#include "engine/base/log.h"

namespace sb {

namespace {

// SDL_mixer keeps one device for the whole process, so a second backend would share it and close
// it under the first. Set only once open() has succeeded, and cleared by the destructor so that
// the device can be opened again.
bool g_open = false;

int mixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * MIX_MAX_VOLUME)); }

// Pitches this close to zero (or below: SDL cannot play backwards) play nothing.
constexpr float kSilentPitch = 0.05f;
int pitchKey(float pitch) { return static_cast<int>(std::lround(pitch * 100)); }

// `allocated` tells Mix_FreeChunk whether the sample buffer belongs to the chunk. Views into
// another chunk pass false and are released with a plain SDL_free, leaving the borrowed samples
// alone. The struct comes from SDL_malloc because Mix_FreeChunk releases it with SDL's allocator.
Mix_Chunk* newChunk(Uint8* buffer, Uint32 bytes, bool owned) {
    auto* c = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
    if (!c) return nullptr;
    c->allocated = owned ? 1 : 0;
    c->abuf = buffer;
    c->alen = bytes;
    c->volume = MIX_MAX_VOLUME;
    return c;
}

}  // namespace

std::unique_ptr<SdlAudioBackend> SdlAudioBackend::open(const SdlAudioOptions& o) {
    if (g_open) {
        log::error("SDL audio is already open");
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log::error(std::string("No audio device: ") + SDL_GetError());
        return nullptr;
    }
    int flags = Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    // Only a warning, since other formats can still play.
    if (!(flags & MIX_INIT_MP3)) log::warning(std::string("SDL_mixer has no MP3 decoder: ") + Mix_GetError());
    if (Mix_OpenAudio(o.frequency, MIX_DEFAULT_FORMAT, o.channels, o.bufferSamples) != 0) {
        log::error(std::string("Could not open the audio device: ") + Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    auto b = std::unique_ptr<SdlAudioBackend>(new SdlAudioBackend());
    // Reads back what the device really runs at; resampling and byte offsets are worked out from
    // these values, not from the options.
    Mix_QuerySpec(&b->frequency_, &b->format_, &b->outChannels_);
    // Bytes for one sample on all channels: 16-bit stereo gives 16 / 8 x 2 = 4.
    b->frameBytes_ = std::max(1, static_cast<int>(SDL_AUDIO_BITSIZE(b->format_) / 8) * b->outChannels_);
    int n = Mix_AllocateChannels(std::max(1, o.effectChannels));
    b->channelOwner_.assign(static_cast<std::size_t>(n), 0);
    g_open = true;
    const char* driver = SDL_GetCurrentAudioDriver();
    log::info(std::string("Audio: SDL_mixer on '") + (driver ? driver : "?") + "' at " +
              std::to_string(b->frequency_) + " Hz, " + std::to_string(o.bufferSamples) + "-sample buffer");
    return b;
}

SdlAudioBackend::~SdlAudioBackend() {
    // Playback has to end before anything is freed, because the mixer reads the views and chunks
    // from its audio thread. The chunks in turn go before the device is closed.
    Mix_HaltChannel(-1);
    endMusic();
    for (auto& [id, v] : voices_)
        if (v.view) SDL_free(v.view);
    voices_.clear();
    for (auto& [key, d] : decoded_) {
        for (auto& [p, c] : d.byPitch) Mix_FreeChunk(c);
        if (d.chunk) Mix_FreeChunk(d.chunk);
    }
    decoded_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_open = false;
}

Mix_Chunk* SdlAudioBackend::decoded(const std::shared_ptr<const AudioClip>& shared) {
    const AudioClip& clip = *shared;
    auto& d = decoded_[&clip];
    if (d.chunk) return d.chunk;
    d.clip = shared;
    SDL_RWops* rw = SDL_RWFromConstMem(clip.bytes().data(), static_cast<int>(clip.bytes().size()));
    // The 1 hands the stream to the loader, which closes it whether or not decoding works.
    d.chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!d.chunk) {
        log::error("Could not decode the audio clip " + clip.name() + ": " + Mix_GetError());
        // Removes the entry made above, so a failed clip leaves nothing in the cache and the next
        // play tries again.
        decoded_.erase(&clip);
        return nullptr;
    }
    return d.chunk;
}

Mix_Chunk* SdlAudioBackend::pitched(const std::shared_ptr<const AudioClip>& shared, float pitch) {
    const AudioClip& clip = *shared;
    Mix_Chunk* base = decoded(shared);
    if (!base || pitchKey(pitch) == 100) return base;
    auto& d = decoded_[&clip];
    int key = pitchKey(pitch);
    if (auto it = d.byPitch.find(key); it != d.byPitch.end()) return it->second;
    // Played at the device rate, audio recorded at rate x pitch sounds pitch times faster.
    int from = std::max(1, static_cast<int>(std::lround(frequency_ * key / 100.0)));
    // At pitch 1.5 on a 44100 Hz device the samples are declared as 66150 Hz, so 3 s of audio
    // comes out as 2 s.
    SDL_AudioStream* s = SDL_NewAudioStream(format_, static_cast<Uint8>(outChannels_), from, format_,
                                            static_cast<Uint8>(outChannels_), frequency_);
    Mix_Chunk* out = nullptr;
    // The flush releases the samples the resampler holds back, so that the available count covers
    // the tail of the clip.
    if (s && SDL_AudioStreamPut(s, base->abuf, static_cast<int>(base->alen)) == 0 && SDL_AudioStreamFlush(s) == 0) {
        int bytes = SDL_AudioStreamAvailable(s);
        auto* buf = static_cast<Uint8*>(SDL_malloc(static_cast<std::size_t>(std::max(bytes, 1))));
        if (buf) {
            int got = SDL_AudioStreamGet(s, buf, bytes);
            out = newChunk(buf, static_cast<Uint32>(std::max(got, 0)), true);
            if (!out) SDL_free(buf);
        }
    }
    if (s) SDL_FreeAudioStream(s);
    if (!out) {
        log::warning("Could not resample " + clip.name() + "; it plays at its own pitch");
        // The base chunk is not stored under this pitch: the cleanup would then free it twice.
        return base;
    }
    d.byPitch[key] = out;
    return out;
}

// The channel is halted before the view is freed, as the mixer may be reading it until then. The
// cached chunk stays.
void SdlAudioBackend::haltEffect(Voice& v) {
    if (v.channel >= 0) {
        Mix_HaltChannel(v.channel);
        channelOwner_[static_cast<std::size_t>(v.channel)] = 0;
        v.channel = -1;
    }
    if (v.view) {
        SDL_free(v.view);
        v.view = nullptr;
    }
}

// Starts or restarts an effect from v.position. A voice that ends up without a channel is still
// kept by its caller, and its position keeps counting while it is not paused.
void SdlAudioBackend::startEffect(VoiceId id, Voice& v) {
    haltEffect(v);
    if (v.paused || v.params.pitch < kSilentPitch) return;
    Mix_Chunk* chunk = pitched(v.clip, v.params.pitch);
    if (!chunk) return;
    auto free = std::find(channelOwner_.begin(), channelOwner_.end(), VoiceId(0));
    if (free == channelOwner_.end()) {
        log::warning("No free audio channel for " + v.clip->name());
        return;
    }
    int channel = static_cast<int>(free - channelOwner_.begin());
    // The clip's second t sits at t / pitch in the resampled buffer.
    double at = std::clamp(v.position, 0.0, v.clip->length()) / v.params.pitch;
    // The cast to whole frames comes before the multiplication, which keeps the offset on a frame
    // boundary; a cut inside a frame would mix up the channels. Position 3 s at pitch 1.5 is 2 s
    // into the buffer: 88200 frames at 44100 Hz, or 352800 bytes at 4 bytes a frame.
    Uint32 offset = static_cast<Uint32>(static_cast<std::int64_t>(at * frequency_) * frameBytes_);
    Mix_Chunk* play = chunk;
    int loops = v.params.loop ? -1 : 0;
    if (offset > 0) {
        if (offset >= chunk->alen) return;
        v.view = newChunk(chunk->abuf + offset, chunk->alen - offset, false);
        if (!v.view) return;
        play = v.view;
        loops = 0;  // the rest once; update() then loops the whole clip
    }
    // Set before playing, or the first samples could sound at the volume left by the channel's
    // previous user.
    Mix_Volume(channel, mixVolume(v.params.volume));
    if (Mix_PlayChannel(channel, play, loops) < 0) {
        log::warning("Could not play " + v.clip->name() + ": " + Mix_GetError());
        if (v.view) SDL_free(v.view);
        v.view = nullptr;
        return;
    }
    v.channel = channel;
    *free = id;
}

bool SdlAudioBackend::startMusic(VoiceId id, Voice& v) {
    // There is one music stream, so new music evicts the old voice. When setParams() restarts the
    // same voice the id matches, and the entry must survive because v refers to it.
    if (music_) {
        VoiceId old = music_->voice;
        endMusic();
        if (old != id) voices_.erase(old);  // that source finds its voice gone and stops
    }
    SDL_RWops* rw = SDL_RWFromConstMem(v.clip->bytes().data(), static_cast<int>(v.clip->bytes().size()));
    Mix_Music* m = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
    if (!m) {
        log::error("Could not open the music " + v.clip->name() + ": " + Mix_GetError());
        return false;
    }
    music_.emplace();
    music_->voice = id;
    music_->music = m;
    if (v.params.pitch != 1.f && !warnedMusicPitch_) {
        warnedMusicPitch_ = true;
        log::warning("Music plays at pitch 1 on this backend (asked for " + std::to_string(v.params.pitch) + ")");
    }
    Mix_VolumeMusic(mixVolume(v.params.volume));
    if (Mix_PlayMusic(m, v.params.loop ? -1 : 0) != 0) {
        log::error("Could not play the music " + v.clip->name() + ": " + Mix_GetError());
        endMusic();
        return false;
    }
    if (v.position > 0) Mix_SetMusicPosition(v.position);
    // A negative position means the mixer cannot report one for this music; update() then feeds
    // the clock its own time.
    music_->devicePosition = Mix_GetMusicPosition(m) >= 0;
    music_->clock.restart(v.position);
    if (v.paused) Mix_PauseMusic();
    return true;
}

void SdlAudioBackend::endMusic() {
    if (!music_) return;
    Mix_HaltMusic();
    Mix_FreeMusic(music_->music);
    music_.reset();
}

VoiceId SdlAudioBackend::play(const std::shared_ptr<const AudioClip>& clip, double fromSeconds,
                              const VoiceParams& params) {
    if (!clip) return 0;
    VoiceId id = next_++;
    if (next_ == 0) next_ = 1;
    Voice v;
    v.clip = clip;
    v.params = params;
    v.position = fromSeconds;
    v.kind = clip->silent() ? Kind::Silent : clip->streamed() ? Kind::Music : Kind::Effect;
    auto& slot = voices_[id] = std::move(v);
    // Music that cannot start gives back 0, the id that means no voice. An effect that finds no
    // free channel still gets an id and runs silently.
    if (slot.kind == Kind::Music && !startMusic(id, slot)) {
        voices_.erase(id);
        return 0;
    }
    if (slot.kind == Kind::Effect) startEffect(id, slot);
    return id;
}

void SdlAudioBackend::stop(VoiceId id) {
    auto it = voices_.find(id);
    if (it == voices_.end()) return;
    if (it->second.kind == Kind::Music && music_ && music_->voice == id) endMusic();
    haltEffect(it->second);
    voices_.erase(it);
}

void SdlAudioBackend::pause(VoiceId id) {
    auto it = voices_.find(id);
    if (it == voices_.end() || it->second.paused) return;
    Voice& v = it->second;
    v.paused = true;
    if (v.kind == Kind::Music && music_ && music_->voice == id) {
        Mix_PauseMusic();
        // Keeps the smoothed position rather than the raw device reading. A paused effect holds on
        // to its channel, so resume() continues at the exact sample.
        v.position = music_->clock.position();
    }
    if (v.channel >= 0) Mix_Pause(v.channel);
}

void SdlAudioBackend::resume(VoiceId id) {
    auto it = voices_.find(id);
    if (it == voices_.end() || !it->second.paused) return;
    Voice& v = it->second;
    v.paused = false;
    if (v.kind == Kind::Music && music_ && music_->voice == id) Mix_ResumeMusic();
    // A paused effect has no channel if it was moved meanwhile: seek() goes through startEffect(),
    // which halts the channel and returns. It is started here from the stored position.
    if (v.kind == Kind::Effect) {
        if (v.channel >= 0) Mix_Resume(v.channel);
        else startEffect(id, v);
    }
}

void SdlAudioBackend::seek(VoiceId id, double seconds) {
    auto it = voices_.find(id);
    if (it == voices_.end()) return;
    Voice& v = it->second;
    v.position = seconds;
    if (v.kind == Kind::Music && music_ && music_->voice == id) {
        Mix_SetMusicPosition(seconds);
        music_->clock.restart(seconds);
    }
    if (v.kind == Kind::Effect) startEffect(id, v);
}

void SdlAudioBackend::setParams(VoiceId id, const VoiceParams& params) {
    auto it = voices_.find(id);
    if (it == voices_.end()) return;
    Voice& v = it->second;
    VoiceParams old = v.params;
    v.params = params;
    if (v.kind == Kind::Music && music_ && music_->voice == id) {
        Mix_VolumeMusic(mixVolume(params.volume));
        if (params.pitch != 1.f && !warnedMusicPitch_) {
            warnedMusicPitch_ = true;
            log::warning("Music plays at pitch 1 on this backend (asked for " + std::to_string(params.pitch) + ")");
        }
        if (params.loop != old.loop) {  // SDL_mixer fixes the loop count at play: restart where it is
            v.position = music_->clock.position();
            startMusic(id, v);
        }
    }
    if (v.kind == Kind::Effect) {
        // Only a new pitch step or loop setting needs other samples or another loop count. A
        // volume change is applied to the running channel, without a restart.
        if (pitchKey(params.pitch) != pitchKey(old.pitch) || params.loop != old.loop) startEffect(id, v);
        else if (v.channel >= 0) Mix_Volume(v.channel, mixVolume(params.volume));
    }
}

// Only the current music is measured; other voices give nullopt, and the source then counts time
// itself. Taking off latency_ could go below zero just after a start, hence the floor.
std::optional<double> SdlAudioBackend::heardPosition(VoiceId id) const {
    if (!music_ || music_->voice != id) return std::nullopt;
    return std::max(0.0, music_->clock.position() - latency_);
}

double SdlAudioBackend::musicDuration() const { return music_ ? Mix_MusicDuration(music_->music) : -1.0; }

void SdlAudioBackend::update(double dt) {
    if (music_) {
        auto it = voices_.find(music_->voice);
        // Mix_PlayingMusic() stays true while music is paused, so a pause is not mistaken for the
        // end.
        if (it == voices_.end() || !Mix_PlayingMusic()) {
            endMusic();
            if (it != voices_.end()) voices_.erase(it);  // played to its end
        } else if (!it->second.paused) {
            double device = music_->devicePosition ? Mix_GetMusicPosition(music_->music)
                                                   : music_->clock.position() + dt;
            it->second.position = music_->clock.advance(dt, device, 1.0);
        }
    }
    for (auto& [id, v] : voices_) {
        if (v.kind == Kind::Music || v.paused) continue;
        const double len = v.clip->length();
        v.position += dt * v.params.pitch;
        if (v.params.loop) {
            v.position = std::fmod(v.position, len);
            if (v.position < 0) v.position += len;
        }
        if (v.kind == Kind::Effect && v.channel >= 0 && !Mix_Playing(v.channel)) {
            // The device finished the part-way rest of a loop: loop the whole clip from here on.
            channelOwner_[static_cast<std::size_t>(v.channel)] = 0;
            v.channel = -1;
            if (v.view) {
                SDL_free(v.view);
                v.view = nullptr;
            }
            if (v.params.loop) {
                // From position 0 the offset is 0, so startEffect() uses the whole chunk with
                // endless looping and no view.
                v.position = 0;
                startEffect(id, v);
            }
        }
    }
    dropUnusedChunks();
}

// Voices hold their clip by shared pointer, so an expired entry has no voice left playing its
// chunks and they can be freed.
void SdlAudioBackend::dropUnusedChunks() {
    for (auto it = decoded_.begin(); it != decoded_.end();) {
        if (it->second.clip.expired()) {
            for (auto& [p, c] : it->second.byPitch) Mix_FreeChunk(c);
            if (it->second.chunk) Mix_FreeChunk(it->second.chunk);
            it = decoded_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace sb
