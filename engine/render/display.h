#pragma once
// Display: an SDL window with a GLES 3.0 context, or an offscreen context, plus the renderer and the
// frame target it draws into.
//
// Offscreen (`offscreen = true`): SDL's "offscreen" video driver (EGL pbuffers through Mesa; no display
// server needed) is used when SDL video is not running yet; otherwise a hidden window of the running
// driver gives the context. The frame is drawn into a `width` x `height` framebuffer.
// Window: a resizable window `width` x `height` (portrait 540 x 960 by default). The frame target keeps
// the aspect of `width` : `height` (a taller window, up to `tallestAspect`, is filled: the frame takes
// its aspect) and is as large as fits the window's drawable; `present()` copies it
// into the middle of the window with black bars on the sides left over (letterbox) and swaps.
// The frame target's size is the screen of the cameras and the UI: the hosts pass it to the input
// (Input::setScreenSize).
//
// All GL work must happen on the thread that opened the display. A display makes its context current
// whenever it renders, so several displays may live side by side (tests).
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/render/gl.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"

struct SDL_Window;

namespace sb {

class World;

struct DisplayOptions {
    int width = 540;   // pixels: the window's size, or the offscreen frame's
    int height = 960;  // pixels
    std::string title = "Skybeat";
    bool offscreen = false;
    bool vsync = true;      // window only
    bool resizable = true;  // window only
    int samples = -1;       // multisampling; -1: 4 for a window, none offscreen
    // Window only: the tallest screen (width / height) filled rather than letterboxed. Phones run from
    // 9:16 to about 9:21; the frame then keeps the width's scale and grows in height.
    double tallestAspect = 9.0 / 21.0;
};

struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;  // drawable pixels, origin bottom left
};

// The largest rectangle of aspect `aspectW` : `aspectH` centred in a drawable of that size.
// With `tallest` (width / height) below that aspect, a taller drawable is filled instead, down to
// `tallest`, and only a still taller one gets bars.
Viewport letterbox(int drawableW, int drawableH, int aspectW, int aspectH, double tallest = 0);
// A window point (points, origin top left) as frame pixels (origin top left), for a window of
// `window` points whose drawable is `drawable` pixels showing a `frame`-sized picture in `viewport`.
Vec2 windowToFrame(const Vec2& point, const Vec2& window, const Vec2& drawable, const Viewport& viewport, const Vec2& frame);

class Display {
public:
    // Throws RenderError when no window or GLES 3 context can be had.
    static std::unique_ptr<Display> open(const DisplayOptions& options = {});
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool offscreen() const { return options_.offscreen; }
    SDL_Window* window() const { return window_; }
    Renderer& renderer() { return *renderer_; }
    RenderTarget& target() { return *target_; }
    const RenderStats& stats() const { return renderer_->stats(); }

    // Draws the world's cameras and UI into the frame target (the world's screen size follows it).
    void render(World& world);
    // Window: shows the frame (letterboxed) and swaps buffers. Offscreen: nothing.
    void present();
    // The last rendered frame, rows top to bottom.
    Texture capture();
    void savePng(const std::string& file);

    // Window: call after the window changed size; the frame target follows.
    void windowResized();
    Viewport viewport() const { return viewport_; }
    // A point in window coordinates (SDL mouse events: points, origin top left) as a screen point:
    // frame target pixels, origin top left (the input's, UI's and cameras' space). Points in the bars
    // map outside 0..size.
    Vec2 windowToScreen(const Vec2& windowPoint) const;

    void makeCurrent();

private:
    explicit Display(const DisplayOptions& options);
    void layout();

    DisplayOptions options_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool videoStarted_ = false;
    Viewport viewport_;
    std::unique_ptr<RenderTarget> target_;
    std::unique_ptr<Renderer> renderer_;
};

}  // namespace sb
