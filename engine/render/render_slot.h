#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/math.h"

namespace sb {

// A component's place in its world's render lists. Copies start unlisted: a copy is listed when it is
// enabled in its own right.
class RenderWorld;

struct RenderSlot {
    int index = -1;
    RenderWorld* world = nullptr;  // where it is listed
    RenderSlot() = default;
    RenderSlot(const RenderSlot&) {}
    RenderSlot& operator=(const RenderSlot&) { return *this; }
};

struct StaticChunk;
struct Mesh;

// A mesh renderer's look as of the last rendered frame, and its place in a static batch (see
// static_batch.h). Copies start afresh.
struct StaticSlot {
    Mat4 model{0};
    std::uint64_t poseCount = 0;  // the transform's change count
    std::weak_ptr<Mesh> mesh;
    std::uint64_t meshVersion = 0;
    std::uint64_t materialId = 0;
    Vec4 tint{0};
    int layer = -1;
    int settled = 0;  // rendered frames in a row with the same look
    StaticChunk* chunk = nullptr;
    int index = -1;  // in chunk->members
    StaticSlot() = default;
    StaticSlot(const StaticSlot&) {}
    StaticSlot& operator=(const StaticSlot&) { return *this; }
};

}  // namespace sb
