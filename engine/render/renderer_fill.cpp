// The fill count: the frame drawn again with the stencil counting, per pixel, the fragments that pass
// the depth test, read back after every pass.
#include "engine/render/renderer.h"

#include "engine/render/renderer_gpu.h"

namespace sb {

namespace {

// A full-screen triangle of one constant colour, placed by gl_VertexID (no vertex buffer).
const char* kFillVertex = R"(#version 300 es
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
const char* kFillFragment = R"(#version 300 es
precision highp float;
uniform float uValue;
out vec4 fragColor;
void main() { fragColor = vec4(uValue, 0.0, 0.0, 0.0); }
)";

// A fragment that passes the depth test adds one to its pixel's stencil; a hidden one leaves it
// alone. GL_INCR stops at 255, so a pixel drawn 300 times within one pass counts as 255.
void countingStencil() {
    glEnable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
}

}  // namespace

// Draws the world through the ordinary render call while d.fill points at the result, which is
// what makes fillMark do its work. A target that is multisampled or has no stencil is refused
// before any GL state changes.
FillCount Renderer::countFill(World& world, RenderTarget& target) {
    if (!target.hasStencil() || target.samples() > 0)
        throw RenderError("counting the fill needs a single-sampled target with a stencil");
    Impl& d = *impl_;
    if (!d.fillProgram) {
        d.fillProgram = gl::link(kFillVertex, kFillFragment, "fill count");
        d.fillValue = glGetUniformLocation(d.fillProgram, "uValue");
        glGenVertexArrays(1, &d.fillVao);
    }
    FillCount count;
    count.pixels = static_cast<std::int64_t>(target.width()) * target.height();
    // The extra frame goes through the same counters as a normal one, so the old figures are kept
    // here and put back at the end.
    const RenderStats kept = stats_;
    d.fill = &count;
    glBindFramebuffer(GL_FRAMEBUFFER, target.drawFramebuffer());
    // The scissor rectangle also limits glClear, and a partly cleared stencil would start some
    // pixels at an old count.
    glDisable(GL_SCISSOR_TEST);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    countingStencil();
    try {
        render(world, target);
    } catch (...) {
        // The pointer refers to a local variable, so it has to be reset on this path too before
        // the function is left.
        d.fill = nullptr;
        glDisable(GL_STENCIL_TEST);
        throw;
    }
    d.fill = nullptr;
    glDisable(GL_STENCIL_TEST);
    stats_ = kept;
    gl::check("counting the fill");
    return count;
}

// Turns the stencil counts into a sum over the target and adds it to the chosen member. Outside
// countFill it returns at once, so a pass can call it in ordinary frames.
void Renderer::Impl::fillMark(std::int64_t FillCount::*pass, const RenderTarget& target) {
    if (!fill) return;
    // What the passes set and rely on, put back afterwards.
    GLint program = 0, vao = 0, buffer = 0, blendSrc = 0, blendDst = 0, blendSrcA = 0, blendDstA = 0;
    GLboolean depthMask = GL_TRUE;
    GLfloat clearColor[4];
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrc);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendDst);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcA);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstA);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    const GLboolean blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST), cull = glIsEnabled(GL_CULL_FACE),
                    scissor = glIsEnabled(GL_SCISSOR_TEST);

    // The colour's red channel takes the stencil count, one bit a draw (additive, exact in 8 bits).
    glDisable(GL_SCISSOR_TEST);
    // Red must start at zero for the sum to be right, so the picture drawn so far is wiped.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    // The eight triangles below test the count and must not change it.
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glUseProgram(fillProgram);
    glBindVertexArray(fillVao);
    for (int bit = 0; bit < 8; ++bit) {
        // Passes where this one bit of the count is set. A count of 5 passes for bits 0 and 2,
        // adding 1/255 and 4/255, so its red byte reads back as 5.
        glStencilFunc(GL_EQUAL, 1 << bit, 1u << bit);
        glUniform1f(fillValue, static_cast<float>(1 << bit) / 255.f);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    const int w = target.width(), h = target.height();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.drawFramebuffer());
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::int64_t n = 0;
    // Steps over whole RGBA pixels and takes only the red byte.
    for (std::size_t i = 0; i < pixels.size(); i += 4) n += pixels[i];
    (*fill).*pass += n;
    // The next pass counts from zero. This comes before the scissor is restored, so the clear
    // reaches the whole target.
    glClear(GL_STENCIL_BUFFER_BIT);

    countingStencil();
    glUseProgram(static_cast<GLuint>(program));
    glBindVertexArray(static_cast<GLuint>(vao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
    glBlendFuncSeparate(static_cast<GLenum>(blendSrc), static_cast<GLenum>(blendDst), static_cast<GLenum>(blendSrcA),
                        static_cast<GLenum>(blendDstA));
    glDepthMask(depthMask);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    auto set = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
    set(GL_BLEND, blend);
    set(GL_DEPTH_TEST, depth);
    set(GL_CULL_FACE, cull);
    set(GL_SCISSOR_TEST, scissor);
}

}  // namespace sb
