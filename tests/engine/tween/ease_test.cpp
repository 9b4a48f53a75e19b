/*
 * Checks the easing functions and the keyframe curves on their own, with no world or time
 * stepping. The ease tests feed a progress value to evaluateEase and compare the result with
 * constants worked out by hand, first at the ends of the range, then inside it, then by mirroring
 * one function of a pair onto the other. The curve tests build small AnimationCurve objects and
 * read them inside their keys, at the keys and outside them. No state is shared between tests, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/tween/animation_curve.h"
#include "engine/tween/ease.h"

namespace sb {
namespace {

// This list drives the endpoint test, so an Ease value that is not added here gets no check of its
// start, end and clamping.
constexpr Ease kAll[] = {
    Ease::Linear,     Ease::InSine,     Ease::OutSine,     Ease::InOutSine,  Ease::InQuad,    Ease::OutQuad,
    Ease::InOutQuad,  Ease::InCubic,    Ease::OutCubic,    Ease::InOutCubic, Ease::InQuart,   Ease::OutQuart,
    Ease::InOutQuart, Ease::InQuint,    Ease::OutQuint,    Ease::InOutQuint, Ease::InExpo,    Ease::OutExpo,
    Ease::InOutExpo,  Ease::InCirc,     Ease::OutCirc,     Ease::InOutCirc,  Ease::InElastic, Ease::OutElastic,
    Ease::InOutElastic, Ease::InBack,   Ease::OutBack,     Ease::InOutBack,  Ease::InBounce,  Ease::OutBounce,
    Ease::InOutBounce,
};

TEST(EaseTest, EveryEaseStartsAtExactlyZeroAndEndsAtExactlyOne) {
    for (Ease e : kAll) {
        SCOPED_TRACE(static_cast<int>(e));
        EXPECT_EQ(evaluateEase(e, 0.0), 0.0);
        EXPECT_EQ(evaluateEase(e, 1.0), 1.0);
        EXPECT_EQ(evaluateEase(e, -0.5), 0.0) << "clamped below";
        EXPECT_EQ(evaluateEase(e, 1.5), 1.0) << "clamped above";
        // Ordered comparisons with NaN are false, so a plain clamp can let it through. The
        // required answer is 0, the same as at the start.
        EXPECT_EQ(evaluateEase(e, std::numeric_limits<double>::quiet_NaN()), 0.0);
    }
}

struct Point {
    Ease ease;
    double t;
    double expected;
};

TEST(EaseTest, MidpointsMatchTheClosedForms) {
    // The circular eases at 0.5 need sqrt(1 - 0.5 * 0.5), which is sqrt(0.75).
    const double r = std::sqrt(0.75);
    const double q = 1 - std::cos(std::numbers::pi / 4);
    // In-out rows are mostly read at t = 0.25, where the first half is the "in" form at double
    // time and half height: InCubic gives 0.125 at 0.5, so InOutCubic gives 0.0625 at 0.25.
    const Point table[] = {
        {Ease::Linear, 0.25, 0.25},
        {Ease::InSine, 0.5, q},
        {Ease::OutSine, 0.5, std::sqrt(0.5)},
        {Ease::InOutSine, 0.25, q / 2},
        {Ease::InQuad, 0.5, 0.25},
        {Ease::OutQuad, 0.5, 0.75},
        {Ease::InOutQuad, 0.25, 0.125},
        {Ease::InOutQuad, 0.75, 0.875},
        {Ease::InCubic, 0.5, 0.125},
        {Ease::OutCubic, 0.5, 0.875},
        {Ease::InOutCubic, 0.25, 0.0625},
        {Ease::InQuart, 0.5, 0.0625},
        {Ease::OutQuart, 0.5, 0.9375},
        {Ease::InOutQuart, 0.25, 0.03125},
        {Ease::InQuint, 0.5, 0.03125},
        {Ease::OutQuint, 0.5, 0.96875},
        {Ease::InOutQuint, 0.25, 0.015625},
        {Ease::InExpo, 0.5, 0.03125},
        {Ease::OutExpo, 0.5, 0.96875},
        {Ease::InOutExpo, 0.25, 0.015625},
        {Ease::InCirc, 0.5, 1 - r},
        {Ease::OutCirc, 0.5, r},
        {Ease::InOutCirc, 0.25, (1 - r) / 2},
        {Ease::InBack, 0.5, 0.25 * (2.70158 * 0.5 - 1.70158)},
        {Ease::OutBack, 0.5, 1 - 2.70158 * 0.125 + 1.70158 * 0.25},
        {Ease::InOutBack, 0.5, 0.5},
        {Ease::OutBounce, 0.2, 7.5625 * 0.04},
        {Ease::OutBounce, 0.5, 0.765625},
        {Ease::InBounce, 0.5, 0.234375},
        {Ease::InOutBounce, 0.25, 0.1171875},
    };
    for (const Point& p : table) {
        SCOPED_TRACE(static_cast<int>(p.ease));
        EXPECT_NEAR(evaluateEase(p.ease, p.t), p.expected, 1e-5) << "t = " << p.t;
    }
}

TEST(EaseTest, ElasticWithUnitAmplitudeMatchesTheClassicFormula) {
    // Amplitude 1, period 0.3: the sine phase lands on pi/6 and 5pi/6 at t = 0.5.
    EXPECT_NEAR(evaluateEase(Ease::OutElastic, 0.5, 1.0, 0.3), 1.015625, 1e-6);
    // The decay factor at the midpoint is 2^-5 = 0.03125 and the sine is 0.5, so the curve dips
    // 0.015625 below 0 here and rises as far above 1 in the "out" form.
    EXPECT_NEAR(evaluateEase(Ease::InElastic, 0.5, 1.0, 0.3), -0.015625, 1e-6);
}

TEST(EaseTest, InIsOutMirroredForEveryFamily) {
    // Elastic mirrors only at unit amplitude (its test above); every other family for any parameter.
    const Ease pairs[][2] = {
        {Ease::InSine, Ease::OutSine},   {Ease::InQuad, Ease::OutQuad},       {Ease::InCubic, Ease::OutCubic},
        {Ease::InQuart, Ease::OutQuart}, {Ease::InQuint, Ease::OutQuint},     {Ease::InExpo, Ease::OutExpo},
        {Ease::InCirc, Ease::OutCirc},   {Ease::InBack, Ease::OutBack},       {Ease::InBounce, Ease::OutBounce},
    };
    for (auto& p : pairs)
        for (double t : {0.1, 0.3, 0.5, 0.8}) {
            SCOPED_TRACE(static_cast<int>(p[0]));
            // For InQuad at t = 0.3 both sides are 0.09, because OutQuad at 0.7 is 0.91.
            EXPECT_NEAR(evaluateEase(p[0], t), 1 - evaluateEase(p[1], 1 - t), 1e-9) << "t = " << t;
        }
}

TEST(AnimationCurveTest, HermiteSegmentsFollowValuesAndTangents) {
    // Flat tangents: the smooth step 3s^2 - 2s^3.
    const AnimationCurve smooth = AnimationCurve::easeInOut(0, 0, 1, 1);
    EXPECT_FLOAT_EQ(smooth.evaluate(0.5f), 0.5f);
    // 3 * 0.0625 - 2 * 0.015625 = 0.15625, which a straight line (0.25) would fail.
    EXPECT_FLOAT_EQ(smooth.evaluate(0.25f), 0.15625f);
    EXPECT_FLOAT_EQ(AnimationCurve::linear(0, 2, 4, 10).evaluate(1), 4.f);
    // Tangents are per unit of time: a 2 s segment leaving with slope 2 and arriving with slope -1.
    const AnimationCurve c{{0, 0, 0, 2}, {2, 1, -1, 0}};
    // At s = 0.5 the Hermite weights are 0.125 for the leaving tangent, 0.5 for the end value and
    // -0.125 for the arriving tangent. Both slopes are first multiplied by the 2 s length, to 4
    // and -2, so the sum is 1.25.
    EXPECT_FLOAT_EQ(c.evaluate(1), 0.125f * 4 + 0.5f + 0.125f * 2);
    // Exactly the key values at the keys; three keys pick the right segment.
    const AnimationCurve three{{0, 1, 0, 0}, {1, 5, 0, 0}, {3, -2, 0, 0}};
    EXPECT_EQ(three.evaluate(0), 1.f);
    EXPECT_EQ(three.evaluate(1), 5.f);
    EXPECT_EQ(three.evaluate(3), -2.f);
    EXPECT_FLOAT_EQ(three.evaluate(2), 1.5f);
}

TEST(AnimationCurveTest, WrapModesStepsAndDegenerateCurves) {
    AnimationCurve c = AnimationCurve::linear(0, 0, 2, 1);
    EXPECT_EQ(c.evaluate(-1), 0.f);
    EXPECT_EQ(c.evaluate(5), 1.f);
    c.postWrap = CurveWrap::Loop;
    // Time 2.5 wraps to 0.5 on a curve of length 2, a quarter of the way up.
    EXPECT_FLOAT_EQ(c.evaluate(2.5f), 0.25f);
    c.postWrap = CurveWrap::PingPong;
    // The same time now runs back from the end, to 1.5, hence 0.75.
    EXPECT_FLOAT_EQ(c.evaluate(2.5f), 0.75f);
    c.preWrap = CurveWrap::Loop;
    // Looping before the first key also lands on 1.5, since -0.5 + 2 = 1.5.
    EXPECT_FLOAT_EQ(c.evaluate(-0.5f), 0.75f);

    const float inf = std::numeric_limits<float>::infinity();
    // An infinite leaving tangent makes the segment a step: it holds 3 until the next key's time
    // is reached.
    const AnimationCurve stepped{{0, 3, 0, inf}, {1, 7, 0, 0}};
    EXPECT_EQ(stepped.evaluate(0.99f), 3.f);
    EXPECT_EQ(stepped.evaluate(1), 7.f);

    EXPECT_EQ(AnimationCurve{}.evaluate(0.3f), 0.f);
    EXPECT_EQ((AnimationCurve{{4, 9, 0, 0}}).evaluate(-100), 9.f);
    // NaN yields 0 even though this curve wraps on both sides.
    EXPECT_EQ(c.evaluate(std::numeric_limits<float>::quiet_NaN()), 0.f);
}

TEST(AnimationCurveTest, KeysOutOfOrderAreReadAsSorted) {
    const AnimationCurve shuffled{{2, 1, 0.5f, 0.5f}, {0, 0, 0.5f, 0.5f}};
    const AnimationCurve sorted{{0, 0, 0.5f, 0.5f}, {2, 1, 0.5f, 0.5f}};
    EXPECT_FLOAT_EQ(shuffled.evaluate(0.7f), sorted.evaluate(0.7f));
    EXPECT_EQ(shuffled.startTime(), 0.f);
    EXPECT_EQ(shuffled.endTime(), 2.f);
}

}  // namespace
}  // namespace sb
