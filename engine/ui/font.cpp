/*
 * Turns a string into a white texture whose alpha is the glyph coverage. rasterizeText() takes an
 * open font from a process-wide cache, splits the text into lines, cuts the ones that are too
 * wide, sizes the texture from the measured widths and then copies each rendered line's alpha into
 * place. Measuring comes before drawing because alignment needs the widest line. The cache starts
 * SDL_ttf on first use and is shared without a lock, so calls must not overlap between threads.
 */
#include "engine/ui/font.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/base/asset_files.h"
#include "engine/base/log.h"

namespace sb {

namespace {

constexpr int kMaxPixelSize = 512;
constexpr int kMaxTextureSide = 4096;

class FontCache {
public:
    ~FontCache() {
        // Fonts have to be closed before TTF_Quit, which tears down the library they belong to.
        for (auto& [key, font] : fonts_)
            if (font) TTF_CloseFont(font);
        fonts_.clear();
        if (initialised_) TTF_Quit();
    }

    TTF_Font* get(const std::string& path, int size, int style) {
        if (!initialised_) {
            if (TTF_Init() != 0) {
                // A failed start is tried again on the next call, but logged only once.
                if (!initFailed_) log::error(std::string("Text: SDL_ttf could not start: ") + TTF_GetError());
                initFailed_ = true;
                return nullptr;
            }
            initialised_ = true;
        }
        const auto key = std::make_tuple(path, size, style);
        if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
        TTF_Font* font = nullptr;
        std::string file;
        try {
            file = Assets::resolve(path).string();
            std::string why;
            // The font keeps reading its file while open; the RWops owns the bytes until TTF_CloseFont.
            SDL_RWops* rw = openReadRWops(file, why);
            // The 1 hands rw to SDL_ttf, which frees it even when opening fails, so no cleanup is
            // needed here.
            if (rw) font = TTF_OpenFontRW(rw, 1, size);
            else TTF_SetError("%s", why.c_str());
        } catch (const std::exception& e) {
            file = e.what();
        }
        if (!font) {
            // Keyed by path alone, so the same bad font asked for in another size or style is not
            // logged again.
            if (failed_.insert(path).second)
                log::error("Text: cannot load the font '" + path + "' (" + file + "): " + TTF_GetError());
        } else {
            TTF_SetFontStyle(font, style);
            TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
        }
        fonts_[key] = font;  // failures are remembered too, so a bad font is tried once
        return font;
    }

private:
    bool initialised_ = false;
    bool initFailed_ = false;
    std::map<std::tuple<std::string, int, int>, TTF_Font*> fonts_;
    std::set<std::string> failed_;
};

FontCache& fonts() {
    static FontCache cache;
    return cache;
}

int textWidth(TTF_Font* f, const std::string& s) {
    int w = 0, h = 0;
    if (s.empty() || TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
    return w;
}

// Splits at '\n' and, when `wrap` > 0, between words so that no line passes `wrap` pixels
// (a single word wider than that keeps its own line).
std::vector<std::string> breakLines(TTF_Font* f, const std::string& text, int wrap) {
    // The result has at least one entry, even for empty text, and a trailing '\n' adds an empty
    // last line. rasterizeText() relies on this when it computes lines.size() - 1.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!para.empty() && para.back() == '\r') para.pop_back();
        if (wrap <= 0 || textWidth(f, para) <= wrap) {
            lines.push_back(para);
        } else {
            std::string line;
            std::size_t i = 0;
            while (i < para.size()) {
                std::size_t j = para.find(' ', i);
                if (j == std::string::npos) j = para.size();
                const std::string word = para.substr(i, j - i);
                const std::string candidate = line.empty() ? word : line + " " + word;
                // The line is measured whole with the new word, not as a sum of word widths, so
                // spaces and kerning count. The space at a break is dropped.
                if (!line.empty() && textWidth(f, candidate) > wrap) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = candidate;
                }
                i = j + 1;
            }
            lines.push_back(line);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

// Cuts a line to at most `maxWidth` pixels at a character boundary, so one huge line cannot make a
// huge surface.
void truncateToWidth(TTF_Font* f, std::string& line, int& width, int maxWidth) {
    while (width > maxWidth && !line.empty()) {
        // Guesses the cut from the average bytes per pixel: 10000 bytes measuring 8192 pixels
        // against a limit of 4096 keeps 5000. The guess can still be too wide, hence the loop; the
        // next line removes at least one byte per pass, so it ends.
        std::size_t keep = static_cast<std::size_t>(double(line.size()) * maxWidth / width);
        if (keep >= line.size()) keep = line.size() - 1;
        while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;  // UTF-8 continuation
        line.resize(keep);
        width = textWidth(f, line);
    }
}

}  // namespace

bool rasterizeText(const std::string& utf8, const TextLayout& layout, Texture& out) {
    // Emptied first, so that every early return below leaves a 0 x 0 texture.
    out.rgba.clear();
    out.width = out.height = 0;
    out.touch();
    // Clamped before the lookup, so sizes 512 and 600 share one cached font.
    const int size = std::clamp(layout.pixelSize, 1, kMaxPixelSize);
    int style = TTF_STYLE_NORMAL;
    if (layout.bold) style |= TTF_STYLE_BOLD;
    if (layout.italic) style |= TTF_STYLE_ITALIC;
    TTF_Font* font = fonts().get(layout.font, size, style);
    if (!font) return false;
    // Checked after the font, so a missing font returns false even for an empty string.
    if (utf8.empty()) return true;

    auto lines = breakLines(font, utf8, layout.wrapWidth);
    const float spacing = std::isfinite(layout.lineSpacing) ? std::clamp(layout.lineSpacing, 0.f, 10.f) : 1.f;
    // At least 1, so a spacing of 0 still moves each line down by a pixel.
    const int skip = std::max(1, static_cast<int>(std::lround(TTF_FontLineSkip(font) * spacing)));
    const int glyphHeight = TTF_FontHeight(font);
    std::vector<int> widths;
    int w = 0;
    for (auto& l : lines) {
        int lw = textWidth(font, l);
        truncateToWidth(font, l, lw, kMaxTextureSide);
        widths.push_back(lw);
        w = std::max(w, lw);
    }
    // The last line needs the full glyph height, not a skip: three lines with skip 30 and glyph
    // height 24 take 2 * 30 + 24 = 84 pixels. 64-bit arithmetic keeps very many lines from
    // overflowing before the clamp.
    const long long fullHeight = static_cast<long long>(skip) * static_cast<long long>(lines.size() - 1) + glyphHeight;
    w = std::clamp(w, 1, kMaxTextureSide);
    const int h = static_cast<int>(std::clamp<long long>(fullHeight, 1, kMaxTextureSide));

    out.width = w;
    out.height = h;
    out.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
    // White with zero alpha around the glyphs, so filtering does not darken their edges.
    for (std::size_t i = 0; i < out.rgba.size(); i += 4) out.rgba[i] = out.rgba[i + 1] = out.rgba[i + 2] = 255;

    const SDL_Color white{255, 255, 255, 255};
    for (std::size_t li = 0; li < lines.size(); ++li) {
        if (lines[li].empty()) continue;
        // Stopping here also keeps y0 below the texture height, so its int arithmetic cannot
        // overflow.
        if (skip * static_cast<long long>(li) >= h) break;  // below the texture's cap
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, lines[li].c_str(), white);
        // A line that fails to render stays blank; the others are still drawn.
        if (!s) continue;
        // Only the coverage (alpha) is read: a 32-bit surface with alpha is read as it comes.
        SDL_Surface* rgba = s;
        if (s->format->BytesPerPixel != 4 || s->format->Amask == 0) {
            rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(s);
            if (!rgba) continue;
        }
        const int alphaShift = rgba->format->Ashift;
        // In a texture 200 wide, a line of 120 starts at 40 when centred and at 80 when
        // right-aligned.
        const int x0 = layout.align == 1 ? (w - widths[li]) / 2 : layout.align == 2 ? w - widths[li] : 0;
        const int y0 = skip * static_cast<int>(li);
        SDL_LockSurface(rgba);
        const auto* src = static_cast<const std::uint8_t*>(rgba->pixels);
        for (int y = 0; y < rgba->h; ++y) {
            const int ty = y0 + y;
            if (ty < 0 || ty >= h) continue;
            for (int x = 0; x < rgba->w; ++x) {
                const int tx = x0 + x;
                if (tx < 0 || tx >= w) continue;
                std::uint32_t px;
                std::memcpy(&px, src + y * rgba->pitch + x * 4, 4);
                const auto a = static_cast<std::uint8_t>(px >> alphaShift);
                std::uint8_t& dst = out.rgba[(static_cast<std::size_t>(ty) * w + tx) * 4 + 3];
                // With tight spacing, lines overlap; the larger alpha wins, so a later line's
                // transparent pixels do not erase earlier glyphs.
                dst = std::max(dst, a);
            }
        }
        SDL_UnlockSurface(rgba);
        SDL_FreeSurface(rgba);
    }
    return true;
}

}  // namespace sb
