#pragma once
// RenderTarget: an offscreen framebuffer (colour RGBA8 + 24-bit depth, with an 8-bit stencil when
// asked: the renderer's fill count needs one) that the renderer draws into, optionally multisampled
// (resolved before reading). Needs a current GL context for its whole life.
#include <string>

#include "engine/render/texture.h"

namespace sb {

class RenderTarget {
public:
    RenderTarget(int width, int height, int samples = 0, bool stencil = false);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int samples() const { return samples_; }
    bool hasStencil() const { return stencil_; }
    void resize(int width, int height);

    // The framebuffer to draw into, and the one to read the finished picture from (the same one
    // without multisampling). `resolve()` copies the samples across.
    unsigned drawFramebuffer() const { return msFbo_ ? msFbo_ : fbo_; }
    unsigned readFramebuffer() const { return fbo_; }
    void resolve();

    // The picture as a texture with rows top to bottom (resolves first).
    Texture capture();
    // Throws std::runtime_error naming the file on failure.
    void savePng(const std::string& file);

private:
    void create();
    void destroy();
    int width_, height_, samples_;
    bool stencil_;
    unsigned fbo_ = 0, color_ = 0, depth_ = 0;
    unsigned msFbo_ = 0, msColor_ = 0, msDepth_ = 0;
};

}  // namespace sb
