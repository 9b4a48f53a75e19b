/*
 * Runs each slowdown as a routine wrapped in tracked(), whose count tells onDisable whether one
 * was cut short. Pitches recorded by start() are the base for every later scaling, so repeated
 * effects do not add up.
 */
#include "game/camera/slow_motion.h"

#include "engine/core/fields_typed.h"
#include "engine/core/world.h"
#include "engine/base/log.h"
#include "engine/time/clock.h"

void SlowMotion::reflect(sb::Fields& f) {
    f.field("slowMotionTimeScale", slowMotionTimeScale);
    f.field("slowMotionEnabled", slowMotionEnabled);
}

void SlowMotion::operations(sb::Operations& ops) {
    ops.add("Slow", [this](const sb::Value& v) { Slow(sb::Operations::asFloat(v)); });
    ops.add("SlowMotionEffect", [this](const sb::Value& v) { SlowMotionEffect(sb::Operations::asInt(v) != 0); });
}

void SlowMotion::start() {
    audioSources.clear();
    for (sb::AudioSource* s : sb::world().findComponents<sb::AudioSource>())
        audioSources.push_back({sb::Ref<sb::AudioSource>(s), s->pitch()});
}

void SlowMotion::onDisable() {
    // The routines stop with the object; a slow motion cut short must not leave the world slowed.
    if (running_ > 0) {
        running_ = 0;
        if (audioSlow_) SlowMotionEffect(false);
        sb::world().clock().setTimeScale(1.f);
    }
    audioSlow_ = false;
}

sb::Routine SlowMotion::tracked(sb::Routine r) {
    ++running_;
    co_await std::move(r);
    // onDisable may already have zeroed the count, which must not go negative.
    if (running_ > 0) --running_;
}

void SlowMotion::SlowNoAudio(float timeSlow, float timescale) {
    sb::startRoutine(*this, tracked(delaySlow(timeSlow, timescale)));
}

sb::Routine SlowMotion::delaySlow(float time, float timescale) {
    sb::Clock& clock = sb::world().clock();
    clock.setTimeScale(timescale);
    // Real time keeps the slowdown from stretching its own wait: 0.7 s at scale 0.5 ends after 0.7
    // s, about 0.35 s of game time.
    co_await sb::WaitForSecondsRealtime{time};
    clock.setTimeScale(1.f);
}

void SlowMotion::Slow(float time) {
    slowMotionEnabled = true;
    sb::startRoutine(*this, tracked(delay(time)));
}

sb::Routine SlowMotion::delay(float time) {
    audioSlow_ = true;
    SlowMotionEffect(slowMotionEnabled);
    co_await sb::WaitForSeconds{time};
    SlowMotionEffect(!slowMotionEnabled);
    audioSlow_ = false;
}

void SlowMotion::SlowMotionEffect(bool enabled) {
    const float scale = enabled ? slowMotionTimeScale : 1.f;
    sb::world().clock().setTimeScale(scale);
    // Sources that have gone are skipped; a recorded pitch of 1.2 becomes 0.6 at scale 0.5 and
    // exactly 1.2 again at 1.
    for (AudioSourceData& d : audioSources)
        if (sb::AudioSource* s = d.audioSource.get()) s->setPitch(d.defaultPitch * scale);
}
