#pragma once
// Slow motion through the world clock's time scale. The real-time form leaves audio alone; the
// audio-aware form scales every recorded source's pitch with the time scale. Each form ends by setting
// the time scale to exactly 1 (overlaps are not stacked: the first to end restores normal speed).
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/routine/routine.h"
#include "game/core/component_singleton.h"

class SlowMotion : public ComponentSingleton<SlowMotion> {
public:
    static constexpr const char* kTypeName = "SlowMotion";

    struct AudioSourceData {
        sb::Ref<sb::AudioSource> audioSource;
        float defaultPitch = 1;
    };

    float slowMotionTimeScale = 1;
    bool slowMotionEnabled = false;
    std::vector<AudioSourceData> audioSources;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void onDisable() override;

    void SlowNoAudio(float timeSlow, float timescale);
    static sb::Routine delaySlow(float time, float timescale);
    void Slow(float time);
    void SlowMotionEffect(bool enabled);

    // Slow-motion routines of this component still waiting.
    int running() const { return running_; }

private:
    sb::Routine delay(float time);
    sb::Routine tracked(sb::Routine r);
    int running_ = 0;
    bool audioSlow_ = false;
};
