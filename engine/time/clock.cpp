/*
 * Turns each real delta into clamped and scaled ones and sums them; a negative delta counts as
 * zero.
 */
#include "engine/time/clock.h"

#include <algorithm>

namespace sb {

void Clock::advance(double realDelta) {
    realDelta = std::max(0.0, realDelta);
    realtime_ += realDelta;
    unscaledDelta_ = std::min(realDelta, maxDelta_);
    delta_ = paused_ ? 0.0 : unscaledDelta_ * scale_;
    unscaledTime_ += unscaledDelta_;
    time_ += delta_;
    ++frame_;
}

// Settings such as scale and pause return to their defaults too.
void Clock::reset() { *this = Clock(); }

}  // namespace sb
