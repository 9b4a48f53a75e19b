/*
 * Owns an offscreen framebuffer with colour and depth renderbuffers, plus a multisampled twin when
 * samples are asked for. Drawing into the twin reaches the plain framebuffer through `resolve`,
 * which `capture` runs before reading pixels back. GL object names are 0 while nothing is
 * allocated, and `destroy` and `resolve` rely on that. A GL context must be current whenever these
 * methods run, the destructor included.
 */
#include "engine/render/render_target.h"

#include <algorithm>
#include <cstring>

#include "engine/render/gl.h"

namespace sb {

// Sizes below 1 become 1 and negative sample counts become 0; a larger count is then lowered to
// what the driver supports.
RenderTarget::RenderTarget(int width, int height, int samples, bool stencil)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), samples_(std::max(samples, 0)), stencil_(stencil) {
    if (samples_ > 0) {
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        samples_ = std::min(samples_, static_cast<int>(maxSamples));
    }
    create();
}

RenderTarget::~RenderTarget() { destroy(); }

// The same size keeps the buffers and their contents; a new size replaces them, and the old
// picture is lost.
void RenderTarget::resize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == width_ && height == height_) return;
    destroy();
    width_ = width;
    height_ = height;
    create();
}

void RenderTarget::create() {
    // Builds either framebuffer: a sample count of 0 gives ordinary single-sampled storage.
    auto make = [&](GLuint& fbo, GLuint& color, GLuint& depth, int samples) {
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &color);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width_, height_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, stencil_ ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24,
                                         width_, height_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil_ ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Needed because a constructor that throws does not get its destructor run; this frees
            // whatever was created so far, the other framebuffer included.
            destroy();
            throw RenderError("the " + std::to_string(width_) + "x" + std::to_string(height_) +
                              " framebuffer is incomplete");
        }
    };
    make(fbo_, color_, depth_, 0);
    if (samples_ > 0) make(msFbo_, msColor_, msDepth_, samples_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// Setting the names back to 0 makes a second call harmless, such as the destructor after a failed
// `resize`.
void RenderTarget::destroy() {
    for (GLuint* f : {&fbo_, &msFbo_})
        if (*f) glDeleteFramebuffers(1, f), *f = 0;
    for (GLuint* r : {&color_, &depth_, &msColor_, &msDepth_})
        if (*r) glDeleteRenderbuffers(1, r), *r = 0;
}

void RenderTarget::resolve() {
    if (!msFbo_) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    // Both rectangles have the same size because a multisampled blit cannot scale. Depth stays
    // behind.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

Texture RenderTarget::capture() {
    resolve();
    Texture t;
    t.width = width_;
    t.height = height_;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width_) * height_ * 4);
    // Reads the plain framebuffer, since glReadPixels fails on a multisampled one.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl::check("reading the frame");
    // GL gives the bottom row first.
    t.rgba.resize(rows.size());
    const std::size_t stride = static_cast<std::size_t>(width_) * 4;
    // Flips the rows to put the top one first: with height 3, row 0 comes from row 2 and row 2
    // from row 0.
    for (int y = 0; y < height_; ++y) std::memcpy(&t.rgba[y * stride], &rows[(height_ - 1 - y) * stride], stride);
    return t;
}

void RenderTarget::savePng(const std::string& file) { capture().savePng(file); }

}  // namespace sb
