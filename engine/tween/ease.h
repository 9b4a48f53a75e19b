#pragma once
// Named ease curves: progress in [0, 1] -> eased progress (0 at 0, 1 at 1; Back and Elastic overshoot).
// The formulas are the classic Penner ones:
// - Back: `overshoot` is s in  t^2 ((s + 1) t - s); 1.70158 gives the usual 10 % overshoot.
//   InOutBack scales it by 1.525 as the classic formula does.
// - Elastic: the same parameter is the amplitude (below 1 it counts as 1) and `period` the period as a
//   fraction of the duration (0 = 0.3, or 0.45 for InOutElastic).
// Every named ease returns exactly 0 at t <= 0 and exactly 1 at t >= 1, so a tween ends on its end value.
namespace sb {

enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
};

inline constexpr float kDefaultOvershoot = 1.70158f;

double evaluateEase(Ease ease, double t, double overshoot = kDefaultOvershoot, double period = 0);
inline float evaluateEase(Ease ease, float t, float overshoot = kDefaultOvershoot, float period = 0) {
    return static_cast<float>(evaluateEase(ease, static_cast<double>(t), static_cast<double>(overshoot),
                                           static_cast<double>(period)));
}

}  // namespace sb
