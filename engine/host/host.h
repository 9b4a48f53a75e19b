#pragma once
// Hosts: the frame loops that run `sb::world()`.
//
// HeadlessHost: no window and no audio device. Each frame is `world.step(step)` with the fixed step
// (1/60 s), for a number of frames or until a predicate holds (or a quit is requested). With a frames
// folder it renders every `renderEvery`-th frame offscreen and writes "frame_000060.png" (the frame
// number, counted from 1, of the step just taken). When no GL context can be had or a PNG cannot be
// written, the error is logged and returned in the result, and the run goes on without frames.
//
// WindowHost: a window (letterboxed, see engine/render/display.h) with a fixed-step update decoupled
// from rendering. Each loop: SDL events are handed to the input module (pointer coordinates turned into
// frame pixels first) and to `onEvent`; the real time since the last loop, clamped to `maxFrameTime`
// after a stall (the game then runs slower for a moment instead of catching up in a burst), feeds an
// accumulator that runs whole fixed steps; then one frame is rendered and presented (vsync paces the
// loop; what a frame leaves of the clock's target frame rate is slept, so a display that does not
// pace presenting does not spin; on the real clock a turn without an update skips drawing). A frame
// that would look exactly like the one on screen (picture_record.h) is not drawn or presented: the
// window keeps showing the last picture, so a screen where nothing moves costs its updates only; any
// window event (exposed, resized, shown) draws afresh. Frame times within half a
// millisecond of a whole number of steps are snapped to it, so a 60 Hz display gives exactly one update
// per frame. The updates run up to one step ahead of real time and a frame between two updates shows
// the objects that moved blended between them (frame_interpolation.h), so a display faster or slower
// than 60 Hz still sees smooth motion; at 60 Hz every frame shows its own update.
// The loop ends on a window close, `requestQuit()`, `quitWhen`, or after `maxFrames` frames (drawn or
// kept).
//
// Both hosts hand SDL events to the app lifecycle (app_lifecycle.h) first; the headless host takes
// them from SDL's queue when SDL's events are running, and gives them to nothing else.
//
// Both hosts give the input module the frame's size as its screen size, so pointer positions, the UI
// and the cameras' screen points share the picture's pixels.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/render/picture_record.h"

union SDL_Event;

namespace sb {

class World;
class Display;

// Makes the world's UI and input (both hosts do it first), so their systems exist before the first frame.
void makeInputAndUi(World& world);

// Ends the current host loop after the frame in progress (the game's "quit").
void requestQuit();
bool quitRequested();
void clearQuitRequest();

struct HeadlessOptions {
    int frames = 0;                // stop after this many frames; 0: no limit (then `until` must be set)
    std::function<bool()> until;   // checked after every frame: stop when true
    double step = 1.0 / 60.0;      // seconds per frame
    std::string framesDir;         // write PNG frames here; empty: no rendering
    int renderEvery = 1;           // write every n-th frame
    int width = 540;               // frame size in pixels
    int height = 960;
    float safeAreaTop = 0;         // pixels of the frame's top the system covers (see Ui::setSafeAreaTop)
    std::function<void(std::int64_t frame)> onFrame;  // after each step (and its PNG), before `until`
};

struct HeadlessResult {
    std::int64_t frames = 0;        // frames stepped
    int framesWritten = 0;          // PNG files written
    bool stoppedByPredicate = false;  // `until` became true
    bool quit = false;              // requestQuit() ended the run
    std::string error;              // why frames were not (all) written; empty when fine
};

class HeadlessHost {
public:
    // Throws std::invalid_argument without a frame limit, a predicate, or with a step <= 0.
    explicit HeadlessHost(HeadlessOptions options);
    ~HeadlessHost();

    // One frame: step, PNG when due, onFrame. False when the run should end.
    bool stepFrame();
    HeadlessResult run();
    const HeadlessResult& result() const { return result_; }
    // The offscreen display (null without a frames folder or when it failed).
    Display* display() const { return display_.get(); }

private:
    HeadlessOptions options_;
    World& world_;
    std::unique_ptr<Display> display_;
    HeadlessResult result_;
    bool writing_ = false;
};

HeadlessResult runHeadless(const HeadlessOptions& options);

// Turns real frame times into whole fixed steps (see WindowHost above). The simulation runs up to one
// step ahead of real time: a frame runs the steps that reach "now" or just past it, and `alpha()` tells
// where "now" lies between the last two updates (1: at the last one), for interpolation.
class FixedStepper {
public:
    explicit FixedStepper(double step = 1.0 / 60.0, double maxFrameTime = 0.25) : step_(step), maxFrame_(maxFrameTime) {}
    // Adds a frame's real duration; returns how many fixed steps to run now.
    int advance(double realSeconds);
    double residual() const { return ahead_; }  // seconds simulated ahead of real time, < step
    double alpha() const { return 1.0 - ahead_ / step_; }  // in (0, 1]
    double step() const { return step_; }

private:
    double step_;
    double maxFrame_;
    double ahead_ = 0;
};

// Extra seconds a loop of `realSeconds` should count so a clock `drift` seconds behind catches up.
double driftCorrection(double drift, double realSeconds);

struct WindowOptions {
    int width = 540;
    int height = 960;
    std::string title = "Skybeat";
    bool vsync = true;
    bool resizable = true;
    bool offscreen = false;         // run the loop on an offscreen context (tests)
    int samples = -1;               // multisampling (-1: the display's default)
    double maxFrameTime = 0.25;     // seconds; longer frames count as this long
    bool interpolate = true;        // blend moved objects between updates (see above)
    // Seconds the game clock is behind an outside clock it must follow (the heard music; negative:
    // ahead), as measured over the updates that ran. The loop closes a gap by running up to 5 %
    // faster or slower, or 50 % while it is over 0.1 s; a gap over 0.2 s (a long stall, a starved
    // process) is taken at once: the missing updates run (at most `maxFrameTime` of them per frame)
    // or the loop waits out the lead. So any gap is closed within about two seconds.
    std::function<double()> clockDrift;
    std::int64_t maxFrames = 0;     // stop after this many frames (drawn or kept); 0: no limit
    bool skipUnchanged = true;      // keep the shown picture when a frame would look the same
    std::function<bool()> quitWhen;                  // checked after the updates of each loop
    std::function<void(const SDL_Event&)> onEvent;   // every event, after the input module saw it
    std::function<double()> now;    // seconds of a monotonic clock; default SDL's performance counter
    // After each frame is drawn (or kept: the frame target still holds it), before it is shown
    // (screenshots of the window).
    std::function<void(Display&, std::int64_t frame)> afterRender;
};

class WindowHost {
public:
    explicit WindowHost(WindowOptions options);
    ~WindowHost();
    // Opens the display and runs the loop; 0 after a normal end, 1 when no window could be opened
    // (the error is logged).
    int run();
    std::int64_t updates() const { return updates_; }
    std::int64_t framesRendered() const { return frames_; }  // frames shown, drawn or kept
    std::int64_t framesDrawn() const { return drawn_; }      // frames drawn and presented
    Display* display() const { return display_.get(); }

    // Gaps larger than this are taken at once (see WindowOptions::clockDrift).
    static constexpr double kResyncSeconds = 0.2;

private:
    static constexpr std::int64_t kSettleUpdates = 6;
    void pumpEvents(bool& quit);
    // The real seconds a loop should count to follow the outside clock.
    double followClock(double real, double drift);
    WindowOptions options_;
    World& world_;
    std::unique_ptr<Display> display_;
    std::int64_t updates_ = 0;
    std::int64_t frames_ = 0;
    std::int64_t drawn_ = 0;
    PictureRecord picture_;
    bool realClock_ = true;
    bool redraw_ = true;  // a window event asks for a fresh picture
    double hold_ = 0;               // real seconds still to wait before the next update
    std::int64_t settledAt_ = 0;    // updates after which the drift measure is fresh again
};

int runWindow(const WindowOptions& options);

}  // namespace sb
