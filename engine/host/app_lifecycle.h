#pragma once
// The app's life on a phone: sent to the background, brought back, short of memory.
//
// Going away (SDL_APP_WILLENTERBACKGROUND / DIDENTERBACKGROUND, and on a desktop the window losing
// focus or being minimised) suspends the game once: the clock is paused (no game time passes), every
// playing audio source is paused at its position, and the suspend hooks run (the game saves its
// progress there, as the app may be killed while away). Coming back (DIDENTERFOREGROUND, focus gained,
// restored) does not resume by itself: the game waits for a tap (a finger or the left mouse button),
// which resumes clock and audio together, so music and runner carry on from the same moment. That tap,
// and any pointer event while suspended, is used up here and never reaches the game's input.
// SDL_APP_LOWMEMORY drops what can be rebuilt: loaded assets nothing holds, then the low-memory hooks.
//
// Both hosts hand it their SDL events; tests inject events through handleSdlEvent or SDL's queue.
#include <functional>
#include <string>
#include <vector>

union SDL_Event;

namespace sb {

class World;
class AudioSource;

enum class AppState { Active, Suspended, WaitingForTap };

class AppLifecycle {
public:
    explicit AppLifecycle(World& world) : world_(world) {}
    static AppLifecycle& of(World& world);

    // True when the event was used up (the resuming tap, pointer events while not active).
    bool handleSdlEvent(const SDL_Event& e);

    void suspend(const std::string& why);
    void foreground();  // back in view: wait for the tap
    void resume();      // the tap
    void lowMemory();

    AppState state() const { return state_; }
    // Sent to the background (not merely unfocused): the host stops drawing, a GL surface may be gone.
    bool backgrounded() const { return backgrounded_; }
    int suspends() const { return suspends_; }

    void onSuspend(std::function<void()> hook) { suspendHooks_.push_back(std::move(hook)); }
    void onResume(std::function<void()> hook) { resumeHooks_.push_back(std::move(hook)); }
    void onLowMemory(std::function<void()> hook) { lowMemoryHooks_.push_back(std::move(hook)); }

private:
    World& world_;
    AppState state_ = AppState::Active;
    bool backgrounded_ = false;
    bool clockWasPaused_ = false;
    bool swallowUp_ = false;  // the release of the resuming tap
    int suspends_ = 0;
    std::vector<AudioSource*> paused_;  // sources this pause stopped, resumed with the game
    std::vector<std::function<void()>> suspendHooks_, resumeHooks_, lowMemoryHooks_;
};

}  // namespace sb
