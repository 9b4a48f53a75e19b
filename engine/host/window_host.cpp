#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/base/log.h"
#include "engine/core/world.h"
#include "engine/host/app_lifecycle.h"
#include "engine/host/frame_interpolation.h"
#include "engine/host/host.h"
#include "engine/input/input.h"
#include "engine/render/display.h"
#include "engine/render/picture_record.h"
#include "engine/time/clock.h"
#include "engine/ui/ui.h"

namespace sb {
namespace {

double performanceSeconds() {
    static const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    return static_cast<double>(SDL_GetPerformanceCounter()) / freq;
}

// Pointer coordinates of an event as frame pixels (mouse) or fractions of the frame (fingers).
SDL_Event toFrameSpace(const SDL_Event& in, const Display& display, SDL_Window* window, Vec2 frame) {
    SDL_Event e = in;
    auto pixel = [&](int x, int y) {
        Vec2 p = display.windowToScreen({static_cast<float>(x), static_cast<float>(y)});
        return glm::ivec2(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    };
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        auto p = pixel(e.motion.x, e.motion.y);
        e.motion.x = p.x;
        e.motion.y = p.y;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        auto p = pixel(e.button.x, e.button.y);
        e.button.x = p.x;
        e.button.y = p.y;
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window, &ww, &wh);
        Vec2 p = display.windowToScreen({e.tfinger.x * ww, e.tfinger.y * wh});
        Vec2 o = display.windowToScreen({0, 0});
        Vec2 d = display.windowToScreen({e.tfinger.dx * ww, e.tfinger.dy * wh}) - o;
        e.tfinger.x = frame.x > 0 ? p.x / frame.x : 0;
        e.tfinger.y = frame.y > 0 ? p.y / frame.y : 0;
        e.tfinger.dx = frame.x > 0 ? d.x / frame.x : 0;
        e.tfinger.dy = frame.y > 0 ? d.y / frame.y : 0;
        break;
    }
    default: break;
    }
    return e;
}

// The top inset the system reports in drawable pixels (on Android the activity sets
// SKYBEAT_SAFE_TOP from the display cutout), as frame pixels.
void applySafeArea(World& world, Display& display) {
    const char* env = std::getenv("SKYBEAT_SAFE_TOP");
    float drawablePixels = env ? std::strtof(env, nullptr) : 0.f;
    if (!(drawablePixels > 0)) drawablePixels = 0;
    const Viewport v = display.viewport();
    const float frameH = static_cast<float>(display.target().height());
    // Only the part of the inset that overlaps the picture (a letterbox bar may already cover it).
    int dw = 0, dh = 0;
    if (display.window()) SDL_GL_GetDrawableSize(display.window(), &dw, &dh);
    const float barTop = dh > 0 ? static_cast<float>(dh - (v.y + v.height)) : 0.f;
    const float inPicture = std::max(0.f, drawablePixels - barTop);
    const float scale = v.height > 0 ? frameH / static_cast<float>(v.height) : 1.f;
    world.ext<Ui>().setSafeAreaTop(inPicture * scale);
}

}  // namespace

double driftCorrection(double drift, double realSeconds) {
    if (!std::isfinite(drift)) return 0;
    const double rate = std::fabs(drift) > 0.1 ? 0.5 : 0.05;
    // A tenth of the gap per frame: it closes smoothly over a few frames without overshooting while
    // the updates it causes are still to be measured.
    return std::clamp(0.1 * drift, -rate * realSeconds, rate * realSeconds);
}

int FixedStepper::advance(double realSeconds) {
    if (!(realSeconds > 0)) return 0;
    double d = std::min(realSeconds, maxFrame_);
    // Display refresh times jitter around whole steps; snapping keeps one update per refresh.
    double k = std::round(d / step_);
    if (k >= 1 && std::fabs(d - k * step_) < 0.0005) d = k * step_;
    const double behind = d - ahead_;
    if (behind <= 1e-9) {
        ahead_ = -behind;
        return 0;
    }
    int n = static_cast<int>(std::ceil(behind / step_ - 1e-9));
    ahead_ = std::max(0.0, n * step_ - behind);
    return n;
}

WindowHost::WindowHost(WindowOptions options) : options_(std::move(options)), world_(World::current()) {
    realClock_ = !options_.now;
    if (!options_.now) options_.now = performanceSeconds;
    makeInputAndUi(world_);
}

WindowHost::~WindowHost() = default;

void WindowHost::pumpEvents(bool& quit) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) quit = true;
        if (e.type == SDL_WINDOWEVENT) redraw_ = true;  // shown, exposed, resized: the picture may be gone
        if (e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)) {
            display_->windowResized();
            const auto& t = display_->target();
            input().setScreenSize({static_cast<float>(t.width()), static_cast<float>(t.height())});
            applySafeArea(world_, *display_);
        }
        const auto& t = display_->target();
        SDL_Event f = toFrameSpace(e, *display_, display_->window(),
                                   {static_cast<float>(t.width()), static_cast<float>(t.height())});
        const bool usedUp = AppLifecycle::of(world_).handleSdlEvent(f);
        if (!usedUp) input().handleSdlEvent(f);
        if (options_.onEvent) options_.onEvent(f);
        // SDL hands the dropped name over to the program; handlers read it during the call only.
        if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
    }
}

double WindowHost::followClock(double real, double drift) {
    if (!std::isfinite(drift)) drift = 0;
    // The measure is of the updates that ran: after a resync it means nothing until some have.
    const bool settled = updates_ >= settledAt_;
    if (settled && std::fabs(drift) > kResyncSeconds) {
        // Too far off to drift back soon (a long stall, a starved process): go to the outside clock
        // at once, running the missing updates (the stepper's stall clamp spreads them over frames)
        // or waiting out the lead.
        settledAt_ = updates_ + kSettleUpdates;
        if (drift > 0) return real + drift;
        hold_ = -drift;
    }
    if (hold_ > 0) {
        const double wait = std::min(hold_, real);
        hold_ -= wait;
        return real - wait;
    }
    return settled ? real + driftCorrection(drift, real) : real;
}

int WindowHost::run() {
    try {
        DisplayOptions d;
        d.width = options_.width;
        d.height = options_.height;
        d.title = options_.title;
        d.vsync = options_.vsync;
        d.resizable = options_.resizable;
        d.offscreen = options_.offscreen;
        d.samples = options_.samples;
        display_ = Display::open(d);
    } catch (const std::exception& e) {
        log::error(std::string("cannot open the game window: ") + e.what());
        return 1;
    }
    clearQuitRequest();
    const double step = world_.clock().fixedStep() > 0 ? world_.clock().fixedStep() : 1.0 / 60.0;
    FixedStepper stepper(step, options_.maxFrameTime);
    FrameInterpolator blend(world_);
    {
        const auto& t = display_->target();
        input().setScreenSize({static_cast<float>(t.width()), static_cast<float>(t.height())});
        applySafeArea(world_, *display_);
    }
    const double started = options_.now();
    double last = started;
    bool quit = false;
    while (!quit) {
        pumpEvents(quit);
        if (quit) break;
        const double now = options_.now();
        double real = now - last;
        if (options_.clockDrift && real > 0) real = followClock(real, options_.clockDrift());
        int steps = stepper.advance(real);
        last = now;
        if (AppLifecycle::of(world_).backgrounded()) {
            // Nothing may draw while the app is away (the surface can be gone); wait for it to return,
            // then draw afresh.
            redraw_ = true;
            SDL_WaitEventTimeout(nullptr, 100);
            continue;
        }
        for (int i = 0; i < steps && !quit; ++i) {
            if (options_.interpolate && i == steps - 1) blend.capturePrevious();
            world_.step(step);
            ++updates_;
            if (options_.interpolate && i == steps - 1) blend.captureCurrent();
            const bool asked = options_.quitWhen && options_.quitWhen();
            if (asked || quitRequested()) quit = true;
        }
        if (quit) break;
        // No update ran and nothing is blended: the last picture still stands. (Only on the real
        // clock: a scripted clock expects one picture per turn.)
        const bool noUpdate = realClock_ && steps == 0 && !options_.interpolate && !redraw_ && frames_ > 0;
        bool presented = false;
        if (!noUpdate) {
            if (options_.interpolate) blend.apply(static_cast<float>(stepper.alpha()));
            // A frame that would look like the one on screen is not drawn again (the window keeps
            // showing it); a window event (exposed, resized, shown) asks for a fresh one.
            bool draw = redraw_ || drawn_ == 0 || !options_.skipUnchanged;
            if (options_.skipUnchanged) {
                const auto& t = display_->target();
                draw = picture_.update(world_, t.width(), t.height()) || draw;
            }
            redraw_ = false;
            if (draw) display_->render(world_);
            if (options_.interpolate) blend.restore();
            if (options_.afterRender) options_.afterRender(*display_, frames_ + 1);
            if (draw) {
                display_->present();
                presented = true;
                ++drawn_;
            }
            ++frames_;
            if (options_.maxFrames > 0 && frames_ >= options_.maxFrames) break;
        }
        // Sleep out what is left of the frame: a display that paces presenting (vsync) leaves
        // nothing, one that does not (no vsync, offscreen, a virtual X server) would spin, and so
        // would a turn that presented nothing (at 60 Hz when the game sets no rate).
        if (realClock_) {
            int fps = world_.clock().targetFrameRate();
            if (fps <= 0 && !presented) fps = 60;
            if (fps > 0) {
                double spare = 1.0 / fps - (options_.now() - now);
                if (spare > 0.001) SDL_Delay(static_cast<Uint32>(spare * 1000.0));
            }
        }
    }
    if (realClock_) {
        char line[128];
        std::snprintf(line, sizeof line, "window: %lld frames in %.1f s, %lld of them drawn",
                      static_cast<long long>(frames_), options_.now() - started, static_cast<long long>(drawn_));
        log::info(line);
    }
    return 0;
}

int runWindow(const WindowOptions& options) {
    WindowHost host(options);
    return host.run();
}

}  // namespace sb
