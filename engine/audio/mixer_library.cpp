// SDL2_mixer, opened on first use (engine/base/shared_library.h): only the window's audio device and
// tools that decode music use it. Failures read like the mixer's own (SDL error set, failure value).
#if SKYBEAT_LAZY_LIBS
#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/base/shared_library.h"

namespace {
// The function-local static is built on the first call, and later calls share that one instance. A
// program that never calls a mixer function therefore never creates it.
sb::SharedLibrary& mixer() {
    static sb::SharedLibrary lib("libSDL2_mixer-2.0.so.0");
    return lib;
}
}  // namespace

// Expands inside a forwarding function, so the return leaves that function with the given value.
// The loader's message goes through "%s" because a percent sign in it would otherwise be read as a
// format. Mix_GetError() reads the same SDL error, so callers log the reason with no special case.
#define MISSING(value)                                   \
    do {                                                 \
        SDL_SetError("%s", mixer().error().c_str());     \
        return value;                                    \
    } while (0)
// Functions without a result have no way to report failure, so they do nothing and leave the SDL
// error as it was.
#define MISSING_VOID return

// Each entry gives the library, the failure action, then the result type, name, parameters and
// arguments. Signatures have to match SDL_mixer.h, which is included above. The failure values
// steer callers into their usual error paths: Mix_Init giving 0 means no decoders, Mix_OpenAudio
// giving -1 makes SdlAudioBackend::open() undo its setup, and a null from a loader reads as a
// failed decode.
SB_FORWARD(mixer, MISSING(0), int, Mix_Init, (int flags), (flags))
SB_FORWARD(mixer, MISSING_VOID, void, Mix_Quit, (void), ())
SB_FORWARD(mixer, MISSING(-1), int, Mix_OpenAudio, (int frequency, Uint16 format, int channels, int chunksize),
           (frequency, format, channels, chunksize))
SB_FORWARD(mixer, MISSING_VOID, void, Mix_CloseAudio, (void), ())
SB_FORWARD(mixer, MISSING(0), int, Mix_QuerySpec, (int* frequency, Uint16* format, int* channels),
           (frequency, format, channels))
SB_FORWARD(mixer, MISSING(0), int, Mix_AllocateChannels, (int numchans), (numchans))
SB_FORWARD(mixer, MISSING(nullptr), Mix_Chunk*, Mix_LoadWAV_RW, (SDL_RWops * src, int freesrc), (src, freesrc))
SB_FORWARD(mixer, MISSING(nullptr), Mix_Chunk*, Mix_LoadWAV, (const char* file), (file))
SB_FORWARD(mixer, MISSING(nullptr), Mix_Music*, Mix_LoadMUS, (const char* file), (file))
SB_FORWARD(mixer, MISSING(nullptr), Mix_Music*, Mix_LoadMUS_RW, (SDL_RWops * src, int freesrc), (src, freesrc))
SB_FORWARD(mixer, MISSING_VOID, void, Mix_FreeChunk, (Mix_Chunk * chunk), (chunk))
SB_FORWARD(mixer, MISSING_VOID, void, Mix_FreeMusic, (Mix_Music * music), (music))
SB_FORWARD(mixer, MISSING(-1.0), double, Mix_MusicDuration, (Mix_Music * music), (music))
SB_FORWARD(mixer, MISSING(-1.0), double, Mix_GetMusicPosition, (Mix_Music * music), (music))
SB_FORWARD(mixer, MISSING(-1), int, Mix_SetMusicPosition, (double position), (position))
SB_FORWARD(mixer, MISSING(-1), int, Mix_PlayMusic, (Mix_Music * music, int loops), (music, loops))
SB_FORWARD(mixer, MISSING(0), int, Mix_VolumeMusic, (int volume), (volume))
SB_FORWARD(mixer, MISSING_VOID, void, Mix_PauseMusic, (void), ())
SB_FORWARD(mixer, MISSING_VOID, void, Mix_ResumeMusic, (void), ())
SB_FORWARD(mixer, MISSING(0), int, Mix_HaltMusic, (void), ())
SB_FORWARD(mixer, MISSING(0), int, Mix_PlayingMusic, (void), ())
SB_FORWARD(mixer, MISSING(-1), int, Mix_PlayChannel, (int channel, Mix_Chunk* chunk, int loops),
           (channel, chunk, loops))
SB_FORWARD(mixer, MISSING(-1), int, Mix_PlayChannelTimed, (int channel, Mix_Chunk* chunk, int loops, int ticks),
           (channel, chunk, loops, ticks))
SB_FORWARD(mixer, MISSING(0), int, Mix_Volume, (int channel, int volume), (channel, volume))
SB_FORWARD(mixer, MISSING(0), int, Mix_HaltChannel, (int channel), (channel))
SB_FORWARD(mixer, MISSING(0), int, Mix_Playing, (int channel), (channel))
SB_FORWARD(mixer, MISSING_VOID, void, Mix_Pause, (int channel), (channel))
SB_FORWARD(mixer, MISSING_VOID, void, Mix_Resume, (int channel), (channel))
#endif
