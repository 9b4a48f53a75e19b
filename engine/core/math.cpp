/*
 * Matrix and angle arithmetic behind the transforms. Composition goes through the four-lane
 * multiply, and rotations convert between quaternions and degrees in one fixed axis order, so the
 * two conversions must change together. Angle helpers work on the circle, where 359 and 1 are 2
 * degrees apart.
 */
#include "engine/core/math.h"

#include <cmath>
#include <cstring>

namespace sb {

namespace {
using Lanes = float __attribute__((vector_size(16)));
// Copying with memcpy asks no 16-byte alignment of the matrix.
Lanes column(const Mat4& m, int i) {
    Lanes v;
    std::memcpy(&v, &m[i], sizeof v);
    return v;
}
}  // namespace

Mat4 multiply(const Mat4& a, const Mat4& b) {
    const Lanes a0 = column(a, 0), a1 = column(a, 1), a2 = column(a, 2), a3 = column(a, 3);
    Mat4 r;
    for (int j = 0; j < 4; ++j) {
        // Left to right, as glm writes it: ((a0 b0 + a1 b1) + a2 b2) + a3 b3.
        const Lanes v = a0 * b[j][0] + a1 * b[j][1] + a2 * b[j][2] + a3 * b[j][3];
        std::memcpy(&r[j], &v, sizeof v);
    }
    return r;
}

Mat4 composeTrs(const Vec3& p, const Quat& q, const Vec3& s) {
    return multiply(multiply(glm::translate(Mat4(1), p), glm::mat4_cast(q)), glm::scale(Mat4(1), s));
}

Quat eulerToQuat(const Vec3& d) {
    const Vec3 r = glm::radians(d);
    const Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
    const Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
    const Quat qz = glm::angleAxis(r.z, Vec3(0, 0, 1));
    return qy * qx * qz;
}

namespace {
// Gives -90 as 270. Values within 1e-4 of 360 become 0, so rounding noise such as -1e-6 does not
// read back as a full turn.
float wrap360(float a) {
    a = std::fmod(a, 360.f);
    if (a < 0) a += 360.f;
    if (a >= 360.f - 1e-4f) a = 0.f;
    return a;
}
}  // namespace

Vec3 quatToEuler(const Quat& qIn) {
    // Decompose R = Ry * Rx * Rz.
    const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    // m[col][row]
    const float sx = -m[2][1];  // -R(1,2)
    float x, y, z;
    // Near x = +90 or -90 the y and z turns share one axis and cannot be told apart. z is set to 0
    // and y carries the combined turn: (90, 50, 20) reads back as (90, 30, 0).
    if (sx > 0.99999f || sx < -0.99999f) {
        x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.f;
    } else {
        x = std::asin(glm::clamp(sx, -1.f, 1.f));
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    }
    return {wrap360(glm::degrees(x)), wrap360(glm::degrees(y)), wrap360(glm::degrees(z))};
}

// From 350 to 10 the raw difference is -340, which becomes 20; exactly -180 becomes 180.
float deltaAngle(float a, float b) {
    float d = std::fmod(b - a, 360.f);
    if (d > 180.f) d -= 360.f;
    if (d <= -180.f) d += 360.f;
    return d;
}

// The result is not wrapped: halfway from 350 to 10 is 360.
float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * glm::clamp(t, 0.f, 1.f); }

}  // namespace sb
