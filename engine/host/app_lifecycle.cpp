/*
 * Pauses and resumes one world as SDL reports the app leaving and coming back. handleSdlEvent
 * routes each event to suspend, foreground, resume or lowMemory, and its result tells the host
 * whether to keep a pointer event from the game. suspend records the clock's pause flag and the
 * sources it stops, and resume reads both back, so the two must stay matched.
 */
#include "engine/host/app_lifecycle.h"

#include <SDL.h>

#include <algorithm>

#include "engine/assets/assets.h"
#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/core/world.h"
#include "engine/services/preferences.h"
#include "engine/time/clock.h"

namespace sb {

AppLifecycle& AppLifecycle::of(World& world) { return world.ext<AppLifecycle>(); }

bool AppLifecycle::handleSdlEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
            // Both events can arrive for one departure. The second finds the state no longer
            // Active, so the hooks run and the count rises just once.
            backgrounded_ = true;
            suspend("background");
            return false;
        case SDL_APP_DIDENTERFOREGROUND:
            backgrounded_ = false;
            foreground();
            return false;
        case SDL_APP_LOWMEMORY:
            lowMemory();
            return false;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) suspend("focus lost");
            else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) suspend("minimised");
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_RESTORED)
                foreground();
            return false;
        case SDL_FINGERDOWN:
        case SDL_MOUSEBUTTONDOWN:
            if (state_ == AppState::Active) return false;
            // Mouse presses SDL makes from touches are the same tap twice.
            if (e.type == SDL_MOUSEBUTTONDOWN && (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT))
                return true;
            // A press while still Suspended is used up without resuming; foreground() has to come
            // first.
            if (state_ == AppState::WaitingForTap) {
                resume();
                // By the time the finger or button lifts the state is Active again, so the state
                // check alone would pass the release on.
                swallowUp_ = true;
            }
            return true;
        case SDL_FINGERUP:
        case SDL_MOUSEBUTTONUP:
            if (swallowUp_) {
                swallowUp_ = false;
                return true;
            }
            return state_ != AppState::Active;
        case SDL_FINGERMOTION:
        case SDL_MOUSEMOTION:
            return state_ != AppState::Active || swallowUp_;
        default:
            return false;
    }
}

void AppLifecycle::suspend(const std::string& why) {
    if (state_ != AppState::Active) {
        // Back in view but not yet tapped, then away again: still paused, nothing more to stop.
        state_ = AppState::Suspended;
        return;
    }
    state_ = AppState::Suspended;
    ++suspends_;
    Clock& clock = world_.clock();
    // The game may have paused the clock itself. Resuming puts this value back instead of always
    // unpausing.
    clockWasPaused_ = clock.paused();
    clock.setPaused(true);
    paused_.clear();
    // findExt, unlike ext, does not create the audio module just to pause it.
    if (Audio* audio = world_.findExt<Audio>()) {
        for (AudioSource* s : audio->sources())
            if (s->isPlaying()) {
                s->pause();
                paused_.push_back(s);
            }
    }
    log::info("App suspended (" + why + ")");
    for (auto& hook : suspendHooks_) hook();
    // After the hooks, so what they save is in the main file too.
    if (!preferences().flush()) log::warning("Progress could not be flushed to the preference file");
}

void AppLifecycle::foreground() {
    if (state_ == AppState::Suspended) state_ = AppState::WaitingForTap;
}

void AppLifecycle::resume() {
    if (state_ == AppState::Active) return;
    state_ = AppState::Active;
    world_.clock().setPaused(clockWasPaused_);
    if (Audio* audio = world_.findExt<Audio>()) {
        // A source may have been destroyed while away, so its pointer is looked up in the live
        // list before it is dereferenced. The isPaused() test then passes over one whose state
        // changed in the meantime.
        const auto& alive = audio->sources();
        for (AudioSource* s : paused_)
            if (std::find(alive.begin(), alive.end(), s) != alive.end() && s->isPaused()) s->unPause();
    }
    paused_.clear();
    log::info("App resumed");
    for (auto& hook : resumeHooks_) hook();
}

void AppLifecycle::lowMemory() {
    const std::size_t dropped = Assets::dropUnused();
    log::warning("Low memory: dropped " + std::to_string(dropped) + " unused assets");
    for (auto& hook : lowMemoryHooks_) hook();
}

}  // namespace sb
