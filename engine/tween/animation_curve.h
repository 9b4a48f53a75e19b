#pragma once
// Editor curves: keyframes (time, value, in and out tangents) joined by cubic Hermite segments.
// Used as a plain curve asset (a component field listed in reflect()) and
// as a tween ease (see tween.h: the tween's progress 0..1 is mapped onto 0..time of the last key).
//
// - Between two keys the segment is the Hermite cubic through both values with the out tangent of the
//   first and the in tangent of the second (tangents are value per second). An infinite tangent on
//   either side makes the segment a step: it holds the first key's value.
// - Outside the keys, `preWrap`/`postWrap` decide: Clamp holds the end value, Loop repeats the key
//   range, PingPong mirrors it.
// - No keys evaluate to 0; one key to its value everywhere.
// - Keys are meant to be in increasing time. A curve whose keys arrive out of order (a hand-edited
//   scene) is evaluated as if sorted; keys with equal times make a jump at that time.
#include <initializer_list>
#include <vector>

#include "engine/core/fields.h"

namespace sb {

struct Keyframe {
    float time = 0;        // seconds (or any unit of the curve's input)
    float value = 0;
    float inTangent = 0;   // slope arriving at the key, value per unit of time
    float outTangent = 0;  // slope leaving the key
    void reflect(Fields& f);
};

enum class CurveWrap { Clamp, Loop, PingPong };

class AnimationCurve {
public:
    std::vector<Keyframe> keys;
    CurveWrap preWrap = CurveWrap::Clamp;
    CurveWrap postWrap = CurveWrap::Clamp;

    AnimationCurve() = default;
    AnimationCurve(std::initializer_list<Keyframe> k) : keys(k) {}

    // A straight line from (t0, v0) to (t1, v1).
    static AnimationCurve linear(float t0, float v0, float t1, float v1);
    // Flat tangents at both ends: the editor's default "ease in and out" curve.
    static AnimationCurve easeInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve constant(float t0, float t1, float value);

    float evaluate(float t) const;
    bool empty() const { return keys.empty(); }
    // Time of the first / last key (0 for an empty curve), by time, whatever the stored order.
    float startTime() const;
    float endTime() const;
    void sortKeys();

    void reflect(Fields& f);

private:
    static float evaluateSorted(const Keyframe* k, std::size_t n, float t, CurveWrap pre, CurveWrap post);
};

}  // namespace sb
