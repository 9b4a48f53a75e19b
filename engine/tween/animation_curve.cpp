/*
 * Evaluates keyframe curves: evaluate() makes sure the keys are in time order, then
 * evaluateSorted() wraps the time into the key range, finds the segment around it and blends the
 * two keys. The factory functions build two-key curves whose tangents give the wanted shape.
 */
#include "engine/tween/animation_curve.h"

#include "engine/core/fields_typed.h"

#include <algorithm>
#include <cmath>

namespace sb {

void Keyframe::reflect(Fields& f) {
    f.field("time", time);
    f.field("value", value);
    f.field("inTangent", inTangent);
    f.field("outTangent", outTangent);
}

void AnimationCurve::reflect(Fields& f) {
    f.field("keys", keys);
    f.field("preWrapMode", preWrap);
    f.field("postWrapMode", postWrap);
}

AnimationCurve AnimationCurve::linear(float t0, float v0, float t1, float v1) {
    const float dt = t1 - t0;
    // From (0, 0) to (2, 4) the slope is 2, and equal tangents at both ends make the cubic a
    // straight line. Equal times give slope 0 instead of a division by zero.
    const float slope = dt != 0 ? (v1 - v0) / dt : 0.f;
    return AnimationCurve{{t0, v0, 0, slope}, {t1, v1, slope, 0}};
}

AnimationCurve AnimationCurve::easeInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve{{t0, v0, 0, 0}, {t1, v1, 0, 0}};
}

AnimationCurve AnimationCurve::constant(float t0, float t1, float value) {
    return AnimationCurve{{t0, value, 0, 0}, {t1, value, 0, 0}};
}

namespace {
bool byTime(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }

// Brings t into [a, b] by the wrap mode (Clamp is handled by the caller).
float wrapTime(float t, float a, float b, CurveWrap mode) {
    const float len = b - a;
    if (len <= 0) return a;
    // Folds over two lengths, one period of PingPong. For the range 0..2, t = -0.5 becomes u =
    // 3.5: Loop gives 1.5, PingPong gives 4 - 3.5 = 0.5.
    float u = std::fmod(t - a, 2 * len);
    if (u < 0) u += 2 * len;
    if (mode == CurveWrap::Loop) {
        u = std::fmod(u, len);
        return a + u;
    }
    return a + (u <= len ? u : 2 * len - u);  // PingPong
}
}  // namespace

float AnimationCurve::startTime() const {
    if (keys.empty()) return 0;
    return std::min_element(keys.begin(), keys.end(), byTime)->time;
}

float AnimationCurve::endTime() const {
    if (keys.empty()) return 0;
    return std::max_element(keys.begin(), keys.end(), byTime)->time;
}

void AnimationCurve::sortKeys() { std::stable_sort(keys.begin(), keys.end(), byTime); }

float AnimationCurve::evaluate(float t) const {
    if (keys.empty()) return 0;
    // Sorted keys are used in place; otherwise a copy is sorted, since a const call must not
    // reorder the stored keys.
    if (std::is_sorted(keys.begin(), keys.end(), byTime))
        return evaluateSorted(keys.data(), keys.size(), t, preWrap, postWrap);
    std::vector<Keyframe> sorted(keys);
    std::stable_sort(sorted.begin(), sorted.end(), byTime);
    return evaluateSorted(sorted.data(), sorted.size(), t, preWrap, postWrap);
}

float AnimationCurve::evaluateSorted(const Keyframe* k, std::size_t n, float t, CurveWrap pre, CurveWrap post) {
    if (n == 1) return k[0].value;
    const float first = k[0].time, last = k[n - 1].time;
    // NaN fails every comparison below, so it is read as the start time.
    if (std::isnan(t)) t = first;
    if (t < first) {
        if (pre == CurveWrap::Clamp) return k[0].value;
        t = wrapTime(t, first, last, pre);
    } else if (t > last) {
        if (post == CurveWrap::Clamp) return k[n - 1].value;
        t = wrapTime(t, first, last, post);
    }
    // Last key at or before t (so equal times jump to the later key).
    std::size_t i = 0;
    while (i + 2 < n && k[i + 1].time <= t) ++i;
    const Keyframe& a = k[i];
    const Keyframe& b = k[i + 1];
    if (t >= b.time) return b.value;
    const float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    // Tested before blending, where an infinite tangent would give an infinite or NaN result.
    if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
    const float s = (t - a.time) / dt;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    // Tangents are slopes per unit of time while s runs 0..1, so each is multiplied by dt. At s =
    // 0.5 both values weigh 0.5 and the tangent terms 0.125 and -0.125.
    return h00 * a.value + h10 * a.outTangent * dt + h01 * b.value + h11 * b.inTangent * dt;
}

}  // namespace sb
