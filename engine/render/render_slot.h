#pragma once
#include <cstddef>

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

}  // namespace sb
