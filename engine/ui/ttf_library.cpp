// SDL2_ttf, opened when the first font is (engine/base/shared_library.h): a headless run without
// frames never draws text. Failures read like SDL_ttf's own (SDL error set, failure value).
#if SKYBEAT_LAZY_LIBS
#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/base/shared_library.h"

namespace {
// The library object is a function-local static, so it is made by the first forwarded call and
// then shared by the rest.
sb::SharedLibrary& ttf() {
    static sb::SharedLibrary lib("libSDL2_ttf-2.0.so.0");
    return lib;
}
}  // namespace

// Leaves the reason in SDL_GetError before returning the failure value. The "%s" keeps a percent
// sign in the message from being read as a format.
#define MISSING(value)                               \
    do {                                             \
        SDL_SetError("%s", ttf().error().c_str());   \
        return value;                                \
    } while (0)

// The second argument is the fallback for each call: -1, null or 0 where a caller can test the
// result, and a plain return for the void functions.
SB_FORWARD(ttf, MISSING(-1), int, TTF_Init, (void), ())
SB_FORWARD(ttf, return, void, TTF_Quit, (void), ())
SB_FORWARD(ttf, MISSING(nullptr), TTF_Font*, TTF_OpenFontRW, (SDL_RWops * src, int freesrc, int ptsize),
           (src, freesrc, ptsize))
SB_FORWARD(ttf, return, void, TTF_CloseFont, (TTF_Font * font), (font))
SB_FORWARD(ttf, return, void, TTF_SetFontStyle, (TTF_Font * font, int style), (font, style))
SB_FORWARD(ttf, return, void, TTF_SetFontHinting, (TTF_Font * font, int hinting), (font, hinting))
SB_FORWARD(ttf, MISSING(0), int, TTF_FontHeight, (const TTF_Font* font), (font))
SB_FORWARD(ttf, MISSING(0), int, TTF_FontLineSkip, (const TTF_Font* font), (font))
SB_FORWARD(ttf, MISSING(-1), int, TTF_SizeUTF8, (TTF_Font * font, const char* text, int* w, int* h),
           (font, text, w, h))
SB_FORWARD(ttf, MISSING(nullptr), SDL_Surface*, TTF_RenderUTF8_Blended, (TTF_Font * font, const char* text, SDL_Color fg),
           (font, text, fg))
#endif
