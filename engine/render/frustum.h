#pragma once
// View-frustum culling: six planes from a view-projection matrix (clip z in -1..1) and box tests.
#include <array>

#include "engine/core/math.h"

namespace sb {

struct Frustum {
    std::array<Vec4, 6> planes;  // (n, d): n.p + d >= 0 inside; left, right, bottom, top, near, far

    static Frustum fromMatrix(const Mat4& viewProjection);
    // False only when the box is surely outside (boxes near corners may pass: conservative).
    bool intersects(const Vec3& lo, const Vec3& hi) const;
};

// The world box around a local box moved by `m`.
void transformBounds(const Mat4& m, const Vec3& lo, const Vec3& hi, Vec3& outLo, Vec3& outHi);

}  // namespace sb
