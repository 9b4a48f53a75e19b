#pragma once
// What the UI hands the renderer each frame: screen-space triangles in draw order, batched by texture.
// Screen pixels with the origin at the top left; the renderer draws them over the 3D frame.
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace sb {

struct UiVertex {
    Vec2 pos;  // pixels, origin top-left
    Vec2 uv;
    Color color;
};

struct UiBatch {
    std::shared_ptr<Texture> texture;  // null: untextured (white)
    std::size_t firstIndex = 0;
    std::size_t indexCount = 0;
    Vec4 clip{0, 0, 0, 0};  // scissor x, y, w, h in pixels; w <= 0: none (scroll views clip)
};

struct UiDrawList {
    std::vector<UiVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<UiBatch> batches;
    void clear() {
        vertices.clear();
        indices.clear();
        batches.clear();
    }
};

}  // namespace sb
