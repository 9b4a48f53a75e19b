#pragma once
// RectMask2D: clips everything under its object to its rectangle (the screen-aligned bounds of it) when
// drawing and when hit testing, so rows scrolled out of a list are neither seen nor touched.
// Nested masks intersect.
#include "engine/core/component.h"

namespace sb {

class RectMask2D : public ComponentOf<RectMask2D> {
public:
    static constexpr const char* kTypeName = "RectMask2D";
};

}  // namespace sb
