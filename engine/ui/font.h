#pragma once
// Text rasterisation with SDL2_ttf. Fonts are opened once per (file, pixel size, style) and kept for
// the process; SDL_ttf is initialised on first use.
#include <string>

#include "engine/render/texture.h"

namespace sb {

struct TextLayout {
    std::string font;      // asset path
    int pixelSize = 14;    // clamped to 1..512
    bool bold = false;
    bool italic = false;
    int align = 0;         // lines: 0 left, 1 centre, 2 right
    float lineSpacing = 1.f;
    int wrapWidth = 0;     // pixels; 0 = break only at '\n'
};

// Renders `utf8` white on transparent into `out` (replacing its pixels, bumping its version). An empty
// string gives a 0 x 0 texture. False, logged once per font, when the font cannot be loaded; the texture
// is then emptied. Textures are capped at 4096 pixels a side (the text is cut).
bool rasterizeText(const std::string& utf8, const TextLayout& layout, Texture& out);

}  // namespace sb
