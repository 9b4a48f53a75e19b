/*
 * Steps a world at a fixed rate without a window and can save rendered frames as PNG files. The
 * constructor checks the options and prepares clock, input, UI and display; run then repeats
 * stepFrame until it returns false. A failure around the pictures is stored in result_.error and
 * ends only the writing, while the simulation goes on. The quit flag belongs to the process, so
 * each new host clears it.
 */
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "engine/base/log.h"
#include "engine/core/world.h"
#include "engine/host/app_lifecycle.h"
#include "engine/host/host.h"
#include "engine/input/input.h"
#include "engine/render/display.h"
#include "engine/time/clock.h"
#include "engine/ui/ui.h"

namespace sb {
namespace {
bool g_quit = false;
}

void requestQuit() { g_quit = true; }
bool quitRequested() { return g_quit; }
void clearQuitRequest() { g_quit = false; }

void makeInputAndUi(World& world) {
    // The UI first, as when the input made it: the worlds' per-module state ends in the reverse order.
    world.ext<Ui>();
    world.ext<Input>();
}

HeadlessHost::HeadlessHost(HeadlessOptions options) : options_(std::move(options)), world_(World::current()) {
    if (options_.frames <= 0 && !options_.until)
        throw std::invalid_argument("a headless run needs a frame count or a stop condition");
    // The negated test rejects NaN as well as zero and negative steps.
    if (!(options_.step > 0)) throw std::invalid_argument("a headless run needs a step above 0 seconds");
    if (options_.renderEvery < 1) options_.renderEvery = 1;
    clearQuitRequest();
    world_.clock().setFixedStep(options_.step);
    makeInputAndUi(world_);
    input().setScreenSize({static_cast<float>(options_.width), static_cast<float>(options_.height)});
    world_.ext<Ui>().setSafeAreaTop(options_.safeAreaTop);
    // Without a frames folder no display is opened.
    if (options_.framesDir.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(options_.framesDir, ec);
    if (ec) {
        result_.error = "cannot create the frames folder " + options_.framesDir + ": " + ec.message();
        log::error(result_.error);
        return;
    }
    try {
        DisplayOptions d;
        d.width = options_.width;
        d.height = options_.height;
        d.offscreen = true;
        display_ = Display::open(d);
        // Set only after the display has opened, since stepFrame uses display_ whenever this is
        // true.
        writing_ = true;
    } catch (const std::exception& e) {
        result_.error = std::string("frames are not written: ") + e.what();
        log::error(result_.error);
    }
}

HeadlessHost::~HeadlessHost() = default;

bool HeadlessHost::stepFrame() {
    // Events put on SDL's queue (tests, a phone's lifecycle) reach only the app lifecycle: the run's
    // input is scripted or automatic, so a stray window event cannot change it.
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event e;
        // Takes what is already queued without pumping the system for more. Window events are
        // dropped, so losing focus cannot suspend the run.
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            if (e.type != SDL_WINDOWEVENT) AppLifecycle::of(world_).handleSdlEvent(e);
    }
    world_.step(options_.step);
    // Frames count from 1: with renderEvery at 3, pictures are written for frames 3, 6 and 9.
    const std::int64_t frame = ++result_.frames;
    if (writing_ && frame % options_.renderEvery == 0) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
        const std::string file = (std::filesystem::path(options_.framesDir) / name).string();
        try {
            display_->render(world_);
            display_->savePng(file);
            ++result_.framesWritten;
        } catch (const std::exception& e) {
            result_.error = std::string("frames are not written any more: ") + e.what();
            log::error(result_.error);
            // One failed picture ends the writing, so the same error is not logged every frame.
            writing_ = false;
        }
    }
    if (options_.onFrame) options_.onFrame(frame);
    // Checked after onFrame, so a quit requested there ends the run on this frame. If the stop
    // condition is met on the same frame, only the quit is recorded.
    if (quitRequested()) {
        result_.quit = true;
        return false;
    }
    if (options_.until && options_.until()) {
        result_.stoppedByPredicate = true;
        return false;
    }
    // A count of 0 or less means no limit. With 10, the tenth call still steps the world and then
    // returns false.
    return options_.frames <= 0 || frame < options_.frames;
}

HeadlessResult HeadlessHost::run() {
    while (stepFrame()) {
    }
    return result_;
}

HeadlessResult runHeadless(const HeadlessOptions& options) {
    HeadlessHost host(options);
    return host.run();
}

}  // namespace sb
