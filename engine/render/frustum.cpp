/*
 * Extracts the six clip planes from a matrix and tests boxes against them; transformBounds()
 * brings a local box into the space where that test applies.
 */
#include "engine/render/frustum.h"

#include <cmath>

namespace sb {

Frustum Frustum::fromMatrix(const Mat4& m) {
    // Rows of the matrix (glm is column-major: m[col][row]).
    auto row = [&](int r) { return Vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    Frustum f;
    // A point is inside when -w <= x <= w, and likewise for y and z; w + x >= 0 is the left plane.
    f.planes = {row(3) + row(0), row(3) - row(0), row(3) + row(1), row(3) - row(1), row(3) + row(2), row(3) - row(2)};
    for (auto& p : f.planes) {
        float len = glm::length(Vec3(p));
        if (len > 0) p /= len;
    }
    return f;
}

bool Frustum::intersects(const Vec3& lo, const Vec3& hi) const {
    for (const auto& p : planes) {
        // The box corner furthest along the plane normal.
        Vec3 v{p.x >= 0 ? hi.x : lo.x, p.y >= 0 ? hi.y : lo.y, p.z >= 0 ? hi.z : lo.z};
        // If even this corner is behind one plane, the whole box is.
        if (glm::dot(Vec3(p), v) + p.w < 0) return false;
    }
    return true;
}

void transformBounds(const Mat4& m, const Vec3& lo, const Vec3& hi, Vec3& outLo, Vec3& outHi) {
    Vec3 c = (lo + hi) * 0.5f, e = (hi - lo) * 0.5f;
    Vec3 wc = Vec3(m * Vec4(c, 1));
    Vec3 we;
    for (int i = 0; i < 3; ++i)
        we[i] = std::fabs(m[0][i]) * e.x + std::fabs(m[1][i]) * e.y + std::fabs(m[2][i]) * e.z;
    outLo = wc - we;
    outHi = wc + we;
}

}  // namespace sb
