#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/playback_clock.h"

namespace sb {
namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr double kBuffer = 1024.0 / 44100.0;  // the device position moves in these steps

// The device reading at real time t: the start of the buffer being played, in whole buffers.
double stepped(double t, double start = 0) { return start + std::floor(t / kBuffer) * kBuffer; }

TEST(PlaybackClock, SmoothsASteppedDevicePositionMonotonically) {
    PlaybackClock c;
    c.restart(0);
    double last = 0, worst = 0;
    for (int f = 1; f <= 600; ++f) {
        double t = f * kFrame;
        double p = c.advance(kFrame, stepped(t));
        EXPECT_GE(p, last) << "frame " << f;
        // Each frame moves by close to a frame: no stutter from the 23 ms steps.
        if (f > 60) {
            EXPECT_NEAR(p - last, kFrame, 0.5 * kFrame) << "frame " << f;
            worst = std::max(worst, std::abs(p - (t - kBuffer / 2)));
        }
        last = p;
    }
    // Tracks the device within a fraction of a buffer around its mean.
    EXPECT_LT(worst, kBuffer);
}

TEST(PlaybackClock, JumpsOnASeekAndFreezesWhenTheDeviceStalls) {
    PlaybackClock c;
    c.restart(0);
    for (int f = 1; f <= 60; ++f) c.advance(kFrame, stepped(f * kFrame));
    // A seek (or loop wrap) shows as a large jump of the reading: taken at once, even backwards.
    EXPECT_DOUBLE_EQ(c.advance(kFrame, 30.0), 30.0);
    EXPECT_DOUBLE_EQ(c.advance(kFrame, 0.5), 0.5);
    // A stalled device: the estimate runs at most 0.1 s past the last reading, then holds.
    for (int f = 0; f < 60; ++f) c.advance(kFrame, 0.5);
    EXPECT_NEAR(c.position(), 0.6, 1e-9);
    // When it comes back, the estimate catches up without going backwards.
    double before = c.position();
    EXPECT_GE(c.advance(kFrame, 0.55), before);
}

}  // namespace
}  // namespace sb
