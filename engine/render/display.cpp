/*
 * Opens an SDL window, or a hidden one for offscreen use, with an OpenGL ES 3 context, and owns
 * the renderer and the frame target drawn with it. open() builds these in dependency order and the
 * destructor releases them in reverse. For each frame, render() fills the target and present()
 * blits it into the rectangle that layout() last stored in viewport_. windowToScreen() sends
 * pointer positions back through that same rectangle, so windowResized() has to run after a size
 * change to keep picture and input in step.
 */
#include "engine/render/display.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define SB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SB_ASAN 1
#endif
#endif

#ifdef SB_ASAN
#include <dlfcn.h>
#include <link.h>
#endif

#include "engine/base/log.h"
#include "engine/core/world.h"
#include "engine/render/render_world.h"

namespace sb {
namespace {

#ifdef SB_ASAN
// The GL driver libraries that SDL and Mesa load are unloaded again at shutdown, and LeakSanitizer then
// reports their one-off allocations as leaks of an "unknown module". Keeping every loaded library
// resident (RTLD_NODELETE) lets it see that those blocks are still referenced; our own leaks are
// still caught.
void keepDriversLoaded() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            // The main program is listed with an empty name, so it is skipped.
            if (info->dlpi_name && *info->dlpi_name) static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    // RTLD_NOLOAD finds only libraries already in memory: nothing new is loaded, the flag is just
    // added to what is there.
    for (const auto& n : names) dlopen(n.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
void keepDriversLoaded() {}
#endif

// Appends SDL's last error text, which a later failing SDL call would replace.
std::string sdlError(const std::string& what) { return what + ": " + SDL_GetError(); }

}  // namespace

// Only normalises the options. Sizes of at least 1 keep the aspect ratio and the frame valid, and
// any negative sample count, not just -1, picks the default.
Display::Display(const DisplayOptions& options) : options_(options) {
    options_.width = std::max(options_.width, 1);
    options_.height = std::max(options_.height, 1);
    if (options_.samples < 0) options_.samples = options_.offscreen ? 0 : 4;
}

// The object exists before anything is acquired, so a throw at any step runs the destructor, which
// releases exactly what the members record so far.
std::unique_ptr<Display> Display::open(const DisplayOptions& options) {
    std::unique_ptr<Display> d(new Display(options));
    const DisplayOptions& o = d->options_;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && o.offscreen) {
        // Only for this start of the video subsystem: a later window gets the usual driver.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        // The result is kept until the hint is reset, so a failed start does not leave the
        // override behind.
        int rc = SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (rc != 0) throw RenderError(sdlError("no offscreen video driver"));
    } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw RenderError(sdlError("no video"));
    }
    // Set only after a successful start. SDL counts subsystem starts, so the destructor's quit
    // must pair with exactly this one or it would end video for another display.
    d->videoStarted_ = true;

    // These attributes are global to SDL and are read when the window and context are created, so
    // values left by an earlier window are dropped first.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // we draw into our own framebuffer
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.offscreen) flags |= SDL_WINDOW_HIDDEN;
    else if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    d->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (!d->window_) throw RenderError(sdlError("cannot open a window"));
    d->context_ = SDL_GL_CreateContext(d->window_);
    if (!d->context_) throw RenderError(sdlError("no OpenGL ES 3.0 context"));
    keepDriversLoaded();
    d->makeCurrent();
    // The swap interval belongs to the current context, so this follows makeCurrent(). Failure is
    // worth a warning only when vsync was asked for.
    if (!o.offscreen && SDL_GL_SetSwapInterval(o.vsync ? 1 : 0) != 0 && o.vsync)
        log::warning(sdlError("vsync is not available"));
    // The requested version is checked against what the driver really gave; any 3.x passes, as in
    // "OpenGL ES 3.2".
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version || std::string(version).find("OpenGL ES 3") == std::string::npos)
        throw RenderError(std::string("OpenGL ES 3 needed, the context is ") + (version ? version : "unknown"));
    // The target is created with the viewport's size, so the layout has to be known first.
    d->layout();
    d->target_ = std::make_unique<RenderTarget>(d->viewport_.width, d->viewport_.height, o.samples);
    d->renderer_ = std::make_unique<Renderer>();
    return d;
}

Display::~Display() {
    // Members would otherwise be destroyed after this body, when the context is already gone, so
    // both are reset here while it is current.
    if (context_) {
        makeCurrent();
        renderer_.reset();
        target_.reset();
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    }
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Display::makeCurrent() {
    if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
}

// Fits by width first, then by height if that is too tall. A 540:960 design in a 1920 x 1080
// drawable would need a height of 3413, so the height becomes 1080, the width 607.5 rounded to
// 608, and x is (1920 - 608) / 2 = 656.
Viewport letterbox(int dw, int dh, int aspectW, int aspectH, double tallest) {
    dw = std::max(dw, 1);
    dh = std::max(dh, 1);
    double aspect = aspectH > 0 && aspectW > 0 ? static_cast<double>(aspectW) / aspectH : 1.0;
    // A drawable taller than the design (a phone past 16:9) is filled, down to the tallest aspect.
    const double drawable = static_cast<double>(dw) / dh;
    // With a 9:16 design and a tallest of 9:21, a 1080 x 2400 drawable (0.45) is filled entirely,
    // while 1080 x 2700 (0.40) stops at 0.4286: height 2520 and bars of 90. The inner min keeps a
    // `tallest` wider than the design from having an effect.
    if (tallest > 0 && drawable < aspect) aspect = std::max(drawable, std::min(tallest, aspect));
    int w = dw, h = static_cast<int>(std::lround(dw / aspect));
    if (h > dh) {
        h = dh;
        w = static_cast<int>(std::lround(dh * aspect));
    }
    // Rounding can give 0 for an extreme aspect, hence the lower bound of 1.
    w = std::clamp(w, 1, dw);
    h = std::clamp(h, 1, dh);
    return {(dw - w) / 2, (dh - h) / 2, w, h};
}

// Goes from points to drawable pixels, then relative to the viewport's top left, then scales to
// the frame. For a 960 x 540 window with a 1920 x 1080 drawable and a 608 x 1080 viewport at x
// 656, the point (480, 270) becomes (960 - 656, 540) = (304, 540), the centre of a frame of that
// size.
Vec2 windowToFrame(const Vec2& p, const Vec2& window, const Vec2& drawable, const Viewport& v, const Vec2& frame) {
    float sx = window.x > 0 ? drawable.x / window.x : 1.f, sy = window.y > 0 ? drawable.y / window.y : 1.f;
    // Drawable pixels; the viewport's y counts from the bottom.
    float x = p.x * sx - static_cast<float>(v.x);
    float yTop = p.y * sy - (drawable.y - static_cast<float>(v.y + v.height));
    float kx = v.width > 0 ? frame.x / static_cast<float>(v.width) : 1.f;
    float ky = v.height > 0 ? frame.y / static_cast<float>(v.height) : 1.f;
    return {x * kx, yTop * ky};
}

void Display::layout() {
    if (options_.offscreen) {
        viewport_ = {0, 0, options_.width, options_.height};
        return;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    viewport_ = letterbox(dw, dh, options_.width, options_.height, options_.tallestAspect);
}

void Display::windowResized() {
    makeCurrent();
    layout();
    target_->resize(viewport_.width, viewport_.height);
}

void Display::render(World& world) {
    makeCurrent();
    renderer_->render(world, *target_);
}

void Display::present() {
    if (options_.offscreen) return;
    makeCurrent();
    // GLES 3 cannot blit a multisampled buffer to a shifted or scaled rectangle, so the samples
    // are resolved first.
    target_->resolve();
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, dw, dh);
    // A scissor left on by earlier drawing would clip both the clear, which paints the bars, and
    // the blit.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_->readFramebuffer());
    const Viewport& v = viewport_;
    // Equal sizes copy pixel for pixel; linear filtering is used only when the picture is scaled.
    glBlitFramebuffer(0, 0, target_->width(), target_->height(), v.x, v.y, v.x + v.width, v.y + v.height,
                      GL_COLOR_BUFFER_BIT, target_->width() == v.width && target_->height() == v.height ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    SDL_GL_SwapWindow(window_);
}

Texture Display::capture() {
    makeCurrent();
    return target_->capture();
}

void Display::savePng(const std::string& file) { capture().savePng(file); }

Vec2 Display::windowToScreen(const Vec2& p) const {
    // Offscreen there are no bars and no scaling, so points already are frame pixels.
    if (options_.offscreen) return p;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    return windowToFrame(p, {static_cast<float>(ww), static_cast<float>(wh)}, {static_cast<float>(dw), static_cast<float>(dh)},
                         viewport_, {static_cast<float>(target_->width()), static_cast<float>(target_->height())});
}

}  // namespace sb
