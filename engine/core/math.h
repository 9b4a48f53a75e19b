#pragma once
// Math conventions of the engine.
// - World units; +z is forward (the running direction), +y up, +x to the right of a viewer looking down +z.
//   The renderer uses left-handed view/projection so +x shows on the right; rotation math is the same either way.
// - Angles at the API are degrees. Euler angles follow the usual editor convention: a rotation
//   (x, y, z) applies z first, then x, then y (q = qy * qx * qz); read-back angles are in [0, 360).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

namespace sb {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;  // 0..1
    bool operator==(const Color&) const = default;
    static Color fromBytes(int r, int g, int b, int a = 255) { return {r / 255.f, g / 255.f, b / 255.f, a / 255.f}; }
    Vec4 vec4() const { return {r, g, b, a}; }
};

// a * b, bit for bit what glm's operator* gives (the same products summed in the same order), four
// lanes at a time.
Mat4 multiply(const Mat4& a, const Mat4& b);
// translate(p) * mat4_cast(q) * scale(s), bit for bit as glm composes it.
Mat4 composeTrs(const Vec3& p, const Quat& q, const Vec3& s);

Quat eulerToQuat(const Vec3& degrees);
Vec3 quatToEuler(const Quat& q);  // degrees, each in [0, 360)

// Signed shortest difference b - a in degrees, in (-180, 180].
float deltaAngle(float a, float b);
float lerpAngle(float a, float b, float t);

inline float moveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
inline Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
    Vec3 d = target - current;
    float len = glm::length(d);
    if (len <= maxDelta || len == 0.f) return target;
    return current + d / len * maxDelta;
}

}  // namespace sb
