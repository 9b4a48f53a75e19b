/*
 * Turns linear progress into eased progress with one closed formula per curve and no state between
 * calls. evaluateEase settles both ends first, then the switch picks the formula; the two halves
 * of each InOut curve meet at 0.5. The Bounce cases share outBounce, and the Elastic ones share
 * elasticShift.
 */
#include "engine/tween/ease.h"

#include <cmath>
#include <numbers>

namespace sb {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Four parabolas of equal steepness, the later ones shifted and raised so that neighbours meet at
// 1. n is d squared, so the first piece reaches 7.5625 / 7.5625 = 1 at t = 1 / d; the second spans
// 0.5 / d either side of its centre and gives 0.25 + 0.75 = 1 at both edges.
double outBounce(double t) {
    constexpr double n = 7.5625, d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5 / d;
        return n * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return n * t * t + 0.9375;
    }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

// Phase shift of the elastic sine for amplitude a and period p.
double elasticShift(double& a, double p) {
    // asin(1 / a) needs a >= 1, so a smaller amplitude is raised in the caller's variable too; p /
    // 4 is what the formula below gives at a = 1. The shift makes a * sin(-shift * kTwoPi / p)
    // equal -1, so OutElastic starts at -1 + 1 = 0.
    if (a < 1) {
        a = 1;
        return p / 4;
    }
    return p / kTwoPi * std::asin(1 / a);
}

}  // namespace

double evaluateEase(Ease ease, double t, double s, double period) {
    // Some formulas miss the ends: InExpo would give 2^-10, about 0.001, at t = 0. Both ends are
    // therefore answered before the switch.
    if (!(t > 0)) return 0;  // also NaN
    if (t >= 1) return 1;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine: return std::sin(t * kPi / 2);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2 - t);
        case Ease::InOutQuad: return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: return 1 - std::pow(1 - t, 3);
        case Ease::InOutCubic: return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
        case Ease::InQuart: return std::pow(t, 4);
        case Ease::OutQuart: return 1 - std::pow(1 - t, 4);
        case Ease::InOutQuart: return t < 0.5 ? 8 * std::pow(t, 4) : 1 - std::pow(-2 * t + 2, 4) / 2;
        case Ease::InQuint: return std::pow(t, 5);
        case Ease::OutQuint: return 1 - std::pow(1 - t, 5);
        case Ease::InOutQuint: return t < 0.5 ? 16 * std::pow(t, 5) : 1 - std::pow(-2 * t + 2, 5) / 2;
        case Ease::InExpo: return std::pow(2, 10 * t - 10);
        case Ease::OutExpo: return 1 - std::pow(2, -10 * t);
        case Ease::InOutExpo: return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
        case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc:
            return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                           : (std::sqrt(1 - std::pow(-2 * t + 2, 2)) + 1) / 2;
        case Ease::InElastic: {
            const double p = period > 0 ? period : 0.3;
            double a = s;
            const double shift = elasticShift(a, p);
            const double u = t - 1;
            return -(a * std::pow(2, 10 * u) * std::sin((u - shift) * kTwoPi / p));
        }
        case Ease::OutElastic: {
            const double p = period > 0 ? period : 0.3;
            double a = s;
            const double shift = elasticShift(a, p);
            return a * std::pow(2, -10 * t) * std::sin((t - shift) * kTwoPi / p) + 1;
        }
        case Ease::InOutElastic: {
            const double p = period > 0 ? period : 0.45;
            double a = s;
            const double shift = elasticShift(a, p);
            const double u = 2 * t - 1;
            if (u < 0) return -0.5 * (a * std::pow(2, 10 * u) * std::sin((u - shift) * kTwoPi / p));
            return a * std::pow(2, -10 * u) * std::sin((u - shift) * kTwoPi / p) * 0.5 + 1;
        }
        case Ease::InBack: return t * t * ((s + 1) * t - s);
        case Ease::OutBack: {
            const double u = t - 1;
            return 1 + (s + 1) * u * u * u + s * u * u;
        }
        case Ease::InOutBack: {
            const double s2 = s * 1.525;
            if (t < 0.5) return (std::pow(2 * t, 2) * ((s2 + 1) * 2 * t - s2)) / 2;
            return (std::pow(2 * t - 2, 2) * ((s2 + 1) * (t * 2 - 2) + s2) + 2) / 2;
        }
        // Flipping both time and value puts the small bounces first.
        case Ease::InBounce: return 1 - outBounce(1 - t);
        case Ease::OutBounce: return outBounce(t);
        case Ease::InOutBounce: return t < 0.5 ? (1 - outBounce(1 - 2 * t)) / 2 : (1 + outBounce(2 * t - 1)) / 2;
    }
    // Reached by a value outside the enumerators, which then acts as Linear.
    return t;
}

}  // namespace sb
