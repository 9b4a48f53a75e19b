// The screen overlay (the UI's draw list) over the frame, in screen pixels.
#include "engine/render/renderer.h"

#include <bit>

#include "engine/render/overlay.h"
#include "engine/render/renderer_gpu.h"

namespace sb {

std::size_t overlayCover(const UiDrawList& ui, int width, int height) {
    std::size_t cover = kNoCover;
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    for (const auto& b : ui.batches) {
        if (b.texture) continue;  // untextured draws white: the vertex colours alone say how opaque
        if (b.clip.z > 0 && b.clip.w > 0 && (b.clip.x > 0 || b.clip.y > 0 || b.clip.x + b.clip.z < w || b.clip.y + b.clip.w < h))
            continue;
        const std::size_t end = std::min(b.firstIndex + b.indexCount, ui.indices.size());
        for (std::size_t i = b.firstIndex; i + 6 <= end; i += 6) {
            // Two triangles over the four corners of one axis-aligned rectangle that holds the screen.
            Vec2 lo(INFINITY), hi(-INFINITY);
            bool ok = true;
            for (std::size_t k = i; k < i + 6 && ok; ++k) {
                const std::uint32_t v = ui.indices[k];
                if (v >= ui.vertices.size() || !(ui.vertices[v].color.a >= 1.f)) ok = false;
                else lo = glm::min(lo, ui.vertices[v].pos), hi = glm::max(hi, ui.vertices[v].pos);
            }
            if (!ok || lo.x > 0 || lo.y > 0 || hi.x < w || hi.y < h) continue;
            // Corners 0-3 (bit 0: right, bit 1: bottom); each triangle leaves one out, and the two left
            // out must be opposite corners, so that the triangles meet along a diagonal.
            int missing[2] = {-1, -1};
            for (int t = 0; t < 2 && ok; ++t) {
                int seen = 0;
                for (std::size_t k = i + 3 * t; k < i + 3 * t + 3; ++k) {
                    const Vec2 p = ui.vertices[ui.indices[k]].pos;
                    const bool right = p.x == hi.x, bottom = p.y == hi.y;
                    if ((!right && p.x != lo.x) || (!bottom && p.y != lo.y)) ok = false;
                    seen |= 1 << ((right ? 1 : 0) | (bottom ? 2 : 0));
                }
                if (std::popcount(static_cast<unsigned>(seen)) != 3) ok = false;
                else missing[t] = std::countr_zero(static_cast<unsigned>(~seen & 15));
            }
            if (ok && (missing[0] ^ missing[1]) == 3 && (cover == kNoCover || i > cover)) cover = i;
        }
    }
    return cover;
}

// A software driver builds its machine code for a program on first use, once per kind of texture
// bound (a power-of-two side or not, filtering): tens of milliseconds that a screen showing a new kind
// of image (the results) would take out of one frame. The first UI drawing makes those ahead, with a
// triangle that covers no pixel.
void Renderer::Impl::warmUi(int width, int height) {
    uiWarmed = true;
    const Mat4 ortho = glm::ortho(0.f, static_cast<float>(width), static_cast<float>(height), 0.f, -1.f, 1.f);
    const UiVertex none[3] = {};  // all at one point: no area
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof none, none, GL_STREAM_DRAW);
    const std::uint32_t idx[3] = {0, 1, 2};
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof idx, idx, GL_STREAM_DRAW);
    setBlend(BlendMode::Transparent);
    glUseProgram(uiPrograms[0].id);
    glUniformMatrix4fv(uiPrograms[0].viewProj, 1, GL_FALSE, &ortho[0][0]);
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
    glUseProgram(uiPrograms[1].id);
    glUniformMatrix4fv(uiPrograms[1].viewProj, 1, GL_FALSE, &ortho[0][0]);
    glUniform1i(uiPrograms[1].texture, 0);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    const std::uint8_t pixels[3 * 3 * 4] = {};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int size = 0; size < 4; ++size) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size & 1 ? 2 : 3, size & 2 ? 2 : 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        for (int smooth = 0; smooth < 2; ++smooth) {
            glBindSampler(0, samplers[0][smooth]);
            glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
        }
    }
    glDeleteTextures(1, &tex);
    // The texture cache's binding of unit 0 is gone with it: nothing relies on it between draws.
}

void Renderer::drawUi(const UiDrawList& ui, RenderTarget& target, std::size_t from) {
    if (ui.indices.empty() || ui.vertices.empty()) return;
    Impl& d = *impl_;
    const int w = target.width(), h = target.height();
    glBindFramebuffer(GL_FRAMEBUFFER, target.drawFramebuffer());
    glViewport(0, 0, w, h);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    if (!d.uiWarmed) d.warmUi(w, h);
    // Pixels with the origin at the top left.
    Mat4 ortho = glm::ortho(0.f, static_cast<float>(w), static_cast<float>(h), 0.f, -1.f, 1.f);
    for (const auto& u : d.uiPrograms) {
        glUseProgram(u.id);
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, &ortho[0][0]);
        if (u.texture >= 0) glUniform1i(u.texture, 0);
    }
    GLuint program = d.uiPrograms[1].id;  // the last made current above
    Impl::setBlend(BlendMode::Transparent);
    glBindVertexArray(d.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.uiVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui.vertices.size() * sizeof(UiVertex)), ui.vertices.data(), GL_STREAM_DRAW);
    // Indices past the vertices would read outside the buffer: drop the triangles that hold one. So
    // are those with alpha 0 at every corner: blending leaves the pixels as they were (hit areas,
    // faded-out layers), and a full-screen one costs a whole screen of fill.
    std::vector<std::uint32_t>& idx = d.uiIndices;
    idx.assign(ui.indices.begin(), ui.indices.end());
    const std::size_t nv = ui.vertices.size();
    for (std::size_t i = 0; i + 2 < idx.size(); i += 3)
        if (idx[i] >= nv || idx[i + 1] >= nv || idx[i + 2] >= nv ||
            (ui.vertices[idx[i]].color.a <= 0.f && ui.vertices[idx[i + 1]].color.a <= 0.f &&
             ui.vertices[idx[i + 2]].color.a <= 0.f))
            idx[i] = idx[i + 1] = idx[i + 2] = 0;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.uiIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STREAM_DRAW);
    for (const auto& b : ui.batches) {
        if (b.indexCount == 0 || b.firstIndex >= idx.size() || b.firstIndex + b.indexCount <= from) continue;
        const std::size_t first = std::max(b.firstIndex, from);
        std::size_t count = std::min(b.firstIndex + b.indexCount, idx.size()) - first;
        count = count / 3 * 3;
        if (count == 0) continue;
        if (b.clip.z > 0 && b.clip.w > 0) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(static_cast<GLint>(b.clip.x), static_cast<GLint>(h - b.clip.y - b.clip.w), static_cast<GLsizei>(b.clip.z),
                      static_cast<GLsizei>(b.clip.w));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        const GLuint wanted = d.uiPrograms[b.texture ? 1 : 0].id;
        if (wanted != program) glUseProgram(program = wanted);
        if (b.texture) d.bindTexture(b.texture, false);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(first * sizeof(std::uint32_t)));
        ++stats_.drawCalls;
        stats_.triangles += static_cast<int>(count / 3);
    }
    glDisable(GL_SCISSOR_TEST);
    Impl::setBlend(BlendMode::Opaque);
    glBindVertexArray(0);
}

}  // namespace sb
