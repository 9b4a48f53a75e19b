/*
 * Runs an estimate forward by elapsed time and bends it toward the device only when the reading
 * changes.
 */
#include "engine/audio/playback_clock.h"

#include <algorithm>
#include <cmath>

namespace sb {

void PlaybackClock::restart(double seconds) {
    estimate_ = seconds;
    lastDevice_ = seconds;
}

double PlaybackClock::advance(double realDelta, double device, double rate) {
    const double previous = estimate_;
    const double step = std::max(0.0, realDelta * rate);
    double next = previous + step;
    if (device != lastDevice_) {
        lastDevice_ = device;
        const double error = device - next;
        if (std::abs(error) > tuning_.snapSeconds) {
            estimate_ = device;
            return estimate_;
        }
        // With the default 0.5, a 16.7 ms step is corrected by at most about 8.3 ms, so this pull
        // alone cannot cancel it.
        const double limit = tuning_.maxCorrection * step;
        next += std::clamp(error * tuning_.gain, -limit, limit);
    }
    next = std::min(next, lastDevice_ + tuning_.maxAheadSeconds);
    estimate_ = std::max(previous, next);
    return estimate_;
}

}  // namespace sb
