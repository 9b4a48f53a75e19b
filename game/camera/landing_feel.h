#pragma once
// What the player feels of the beat and of the landings, drawn only (the run never reads any of it): a
// ring that opens and fades on the roof under the runner at each landing on a beat, and where the
// runner comes down from a jump a puff of dust and a short dip of the follow camera. The beats are the
// beat-sync monitor's own landings, measured by a monitor of this component's; its dust draws from the
// effects' generator, so a seeded run plays exactly as without it.
// The rings are this object's children named "Ring..." (each a MeshRenderer quad laid flat, 1 unit across
// at scale 1), the dust its child "Dust" (a ParticleSystem that emits on demand).
#include <vector>

#include "engine/core/math.h"
#include "game/core/component_singleton.h"
#include "game/run/beat_sync_monitor.h"

namespace sb {
class MeshRenderer;
class ParticleSystem;
}  // namespace sb

class LandingFeel : public ComponentSingleton<LandingFeel> {
public:
    static constexpr const char* kTypeName = "LandingFeel";

    float pulseSeconds = 0.4f;
    float pulseFrom = 0.12f;  // ring width at the beat, units
    float pulseTo = 0.55f;    // and when it has faded
    float pulseAlpha = 0.85f;
    int dustCount = 10;
    float dipDepth = 0.03f;   // units the camera sinks on a landing
    float dipSeconds = 0.22f;

    void reflect(sb::Fields& f) override;
    void start() override;
    void update() override;

    // A jump came down at `at` (the runner's feet).
    void landed(const sb::Vec3& at);
    // A ring at `at`, as on a beat.
    void pulse(const sb::Vec3& at);

    int pulses() const { return pulses_; }
    int landings() const { return landings_; }

private:
    struct Ring {
        sb::MeshRenderer* renderer = nullptr;
        float age = -1;  // seconds since its beat; below 0: free
    };
    std::vector<Ring> rings_;
    std::size_t nextRing_ = 0;
    sb::ParticleSystem* dust_ = nullptr;
    BeatSyncMonitor beats_;
    std::size_t seen_ = 0;  // beat landings already pulsed
    int pulses_ = 0, landings_ = 0;
};
