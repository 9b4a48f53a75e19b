#pragma once
// CPU-side images shared by materials, sprites and the UI (text is rasterised into one).
// The renderer uploads a texture on first use and again whenever `version` changes.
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

    static std::shared_ptr<Texture> solid(const Color& c);
    // Loads PNG/JPG through SDL2_image; throws std::runtime_error with the path on failure.
    static std::shared_ptr<Texture> load(const std::string& file);
    void touch() { ++version; }
};

// A region of a texture (sprites of an atlas, or a whole texture).
struct Sprite {
    std::shared_ptr<Texture> texture;
    Vec4 uv{0, 0, 1, 1};  // u0, v0, u1, v1 (v down)
    Vec4 border{0, 0, 0, 0};  // nine-slice borders in pixels: left, bottom, right, top
    float pixelsPerUnit = 100.f;
    std::string path;
};

}  // namespace sb
