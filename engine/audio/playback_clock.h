#pragma once
// A smooth, monotonic playback position from a device position that moves in steps.
//
// SDL_mixer's music position moves once per audio buffer (~23 ms at 1024 samples, 44.1 kHz), so read
// raw it stutters against a 60 Hz frame. Each frame the estimate runs on with the clock (delta x rate);
// when the device reading changes, the estimate is pulled toward it, by a share of the error but never
// faster than `maxCorrection` of the frame's advance, so it never runs backwards and never races.
// A gap larger than `snapSeconds` (a seek, a loop wrap, a device stall) is taken at once. While the
// device reading does not move, the estimate stops `maxAheadSeconds` past it (a stalled device
// freezes the position instead of letting it run away).
namespace sb {

struct PlaybackClockTuning {
    double gain = 0.15;            // share of the error taken per device update
    double maxCorrection = 0.5;    // of a frame's advance, either way
    double snapSeconds = 0.15;
    double maxAheadSeconds = 0.1;
};

class PlaybackClock {
public:
    using Tuning = PlaybackClockTuning;

    PlaybackClock() = default;
    explicit PlaybackClock(Tuning t) : tuning_(t) {}

    // After a start or a seek: the position is `seconds` and the device is expected to report it.
    void restart(double seconds);
    // One frame: `realDelta` seconds passed at playback rate `rate`; `device` is the device's reading now.
    double advance(double realDelta, double device, double rate = 1.0);
    double position() const { return estimate_; }

private:
    Tuning tuning_;
    double estimate_ = 0;
    double lastDevice_ = 0;
};

}  // namespace sb
