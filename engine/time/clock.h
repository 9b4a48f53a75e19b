#pragma once
// The engine clock: the only source of time for gameplay.
// - `deltaTime` is the frame's real delta (clamped to `maximumDeltaTime`) times `timeScale`;
//   `unscaledDeltaTime` the clamped real delta.
// - `time` sums scaled deltas (game time), `unscaledTime` sums clamped real deltas,
//   `realtimeSinceStartup` sums unclamped real deltas (what a wall clock would show).
// Times are doubles so a long session at a fixed 1/60 s step stays exact to well under a microsecond.
// Comparisons of elapsed time against a wait use `kTimeEpsilon`, so 60 steps of 1/60 s count as 1 s.
#include <cstdint>

namespace sb {

inline constexpr double kTimeEpsilon = 1e-7;

class Clock {
public:
    void advance(double realDelta);
    void reset();

    float deltaTime() const { return static_cast<float>(delta_); }
    float unscaledDeltaTime() const { return static_cast<float>(unscaledDelta_); }
    double deltaTimeD() const { return delta_; }
    double unscaledDeltaTimeD() const { return unscaledDelta_; }
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    double realtimeSinceStartup() const { return realtime_; }
    std::int64_t frameCount() const { return frame_; }

    float timeScale() const { return scale_; }
    // A paused clock gives no scaled time whatever the scale (the app in the background); unscaled
    // time goes on. Separate from the scale so a slow motion ending meanwhile cannot unpause the game.
    bool paused() const { return paused_; }
    void setPaused(bool p) { paused_ = p; }
    void setTimeScale(float s) { scale_ = s < 0.f ? 0.f : s; }
    double maximumDeltaTime() const { return maxDelta_; }
    void setMaximumDeltaTime(double s) { maxDelta_ = s; }
    // Fixed step of the headless host and of the windowed game's update loop.
    double fixedStep() const { return fixedStep_; }
    void setFixedStep(double s) { fixedStep_ = s; }
    int targetFrameRate() const { return targetFrameRate_; }
    void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }

private:
    double delta_ = 0, unscaledDelta_ = 0;
    double time_ = 0, unscaledTime_ = 0, realtime_ = 0;
    std::int64_t frame_ = 0;
    float scale_ = 1.f;
    bool paused_ = false;
    double maxDelta_ = 1.0 / 3.0;
    double fixedStep_ = 1.0 / 60.0;
    int targetFrameRate_ = 60;
};

}  // namespace sb
