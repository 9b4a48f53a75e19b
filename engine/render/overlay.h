#pragma once
// What the renderer draws over the 3D frame: screen-space triangles in draw order, batched by texture,
// in screen pixels with the origin at the top left. The UI fills it; it sits above the renderer, so it
// reaches it through this seam (it installs itself as the world's overlay when it is made).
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

class World;

class ScreenOverlay {
public:
    virtual ~ScreenOverlay() = default;
    // Asked for once per rendered frame, after the cameras (a source may build it lazily here).
    virtual const UiDrawList& overlayDrawList() const = 0;
};

// Per-world slot (`World::ext<OverlaySlot>()`): the overlay the renderer draws, or null.
struct OverlaySlot {
    explicit OverlaySlot(World&) {}
    const ScreenOverlay* overlay = nullptr;
};

}  // namespace sb
