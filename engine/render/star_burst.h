#pragma once
// StarBurst: the results screen's star effect, a burst of spinning star quads per star earned.
// `play(n)` fires n bursts, one every `interval` seconds, the i-th at `points[i]` when given (else at
// the object); `reset()` clears every star and cancels bursts still to come. It runs in unscaled time,
// so it plays while the game is paused or slowed.
// It draws with a ParticleSystem on the same object, added and set up when it wakes (if the object has
// one already, that one is used as it is: the preset only fills in a system it made itself).
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace sb {

class ParticleSystem;

class StarBurst : public ComponentOf<StarBurst> {
public:
    static constexpr const char* kTypeName = "StarBurst";

    int starCount = 3;         // what play() without a count plays
    int starsPerBurst = 14;    // star quads per burst
    float interval = 0.3f;     // seconds between bursts
    std::vector<Ref<Transform>> points;
    Color color{1.f, 0.86f, 0.25f, 1.f};
    float speed = 2.5f;        // units per second
    float size = 0.25f;        // world units
    float spin = 360.f;        // degrees per second, either way
    float starLifetime = 0.9f;  // seconds; scene field "lifetime" (a member of that name hides lifetime())

    void play(int count);
    void play() { play(starCount); }
    void reset();
    int burstsPlayed() const { return played_; }
    int burstsPending() const { return pending_; }
    ParticleSystem* particles() const;

    void reflect(Fields& f) override;
    void operations(Operations& ops) override;
    void awake() override;
    void update() override;
    void onDisable() override;

private:
    void burst(int index);
    void configure(ParticleSystem& ps) const;
    bool madeSystem_ = false;
    int pending_ = 0;
    int played_ = 0;
    float wait_ = 0;
};

}  // namespace sb
