#pragma once
// CPU-side images shared by materials, sprites and the UI (text is rasterised into one).
// The renderer uploads a texture on first use and again whenever `version` changes.
//
// Pixels are straight (not premultiplied) RGBA bytes, rows top to bottom, in the sRGB-ish space the
// art is made in; the renderer does no colour-space conversion.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace sb {

struct Texture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4, rows top to bottom
    std::uint64_t version = 1;
    bool smooth = true;  // linear filtering
    bool repeat = false;
    std::string path;  // asset path, empty for generated ones
    // The renderer drops `rgba` once it has uploaded this version and draws from its GPU copy (a
    // text's pixels: nobody reads them back). Whoever changes the image writes all of `rgba` again and
    // touches it. A renderer that never saw this version draws it white.
    bool releaseAfterUpload = false;

    static std::shared_ptr<Texture> solid(const Color& c);
    // Loads PNG/JPG through SDL2_image; throws std::runtime_error with the path on failure.
    static std::shared_ptr<Texture> load(const std::string& file);
    void touch() { ++version; }

    // A width x height image filled with `fill`; throws std::invalid_argument for a size <= 0.
    static std::shared_ptr<Texture> create(int width, int height, const Color& fill = {0, 0, 0, 0});
    // Generated art for effects: a soft white disc, and a white star with `points` tips.
    static std::shared_ptr<Texture> softCircle(int size = 64);
    static std::shared_ptr<Texture> star(int size = 64, int points = 5);

    // Pixel access, (0, 0) at the top left; out-of-range reads give transparent black.
    Color pixel(int x, int y) const;
    void setPixel(int x, int y, const Color& c);
    // Writes a PNG through SDL2_image; throws std::runtime_error naming the file on failure.
    void savePng(const std::string& file) const;
};

// A region of a texture (sprites of an atlas, or a whole texture).
struct Sprite {
    std::shared_ptr<Texture> texture;
    Vec4 uv{0, 0, 1, 1};  // u0, v0, u1, v1 (v down)
    Vec4 border{0, 0, 0, 0};  // nine-slice borders in pixels: left, bottom, right, top
    float pixelsPerUnit = 100.f;
    std::string path;

    // The whole of `texture`.
    static std::shared_ptr<Sprite> of(std::shared_ptr<Texture> texture, float pixelsPerUnit = 100.f);
    // Size in world units of the region at `pixelsPerUnit` (0 x 0 without a texture).
    Vec2 worldSize() const;
};

}  // namespace sb
