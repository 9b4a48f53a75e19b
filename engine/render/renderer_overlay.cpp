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

void Renderer::drawUi(const UiDrawList& ui, RenderTarget& target, std::size_t from) {
    if (ui.indices.empty() || ui.vertices.empty()) return;
    Impl& d = *impl_;
    const int w = target.width(), h = target.height();
    glBindFramebuffer(GL_FRAMEBUFFER, target.drawFramebuffer());
    glViewport(0, 0, w, h);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(d.quadProgram);
    // Pixels with the origin at the top left.
    Mat4 ortho = glm::ortho(0.f, static_cast<float>(w), static_cast<float>(h), 0.f, -1.f, 1.f);
    glUniformMatrix4fv(d.qu.viewProj, 1, GL_FALSE, &ortho[0][0]);
    glUniform1i(d.qu.texture, 0);
    glUniform4f(d.qu.color, 1, 1, 1, 1);
    glUniform1i(d.qu.additive, 0);
    glUniform1i(d.qu.farPlane, 0);
    Impl::setFog(d.qu.fog, nullptr, false, Vec3(0));
    Impl::setBlend(BlendMode::Transparent);
    glBindVertexArray(d.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.uiVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui.vertices.size() * sizeof(UiVertex)), ui.vertices.data(), GL_STREAM_DRAW);
    // Indices past the vertices would read outside the buffer: drop the triangles that hold one.
    std::vector<std::uint32_t>& idx = d.uiIndices;
    idx.assign(ui.indices.begin(), ui.indices.end());
    for (std::size_t i = 0; i + 2 < idx.size(); i += 3)
        if (idx[i] >= ui.vertices.size() || idx[i + 1] >= ui.vertices.size() || idx[i + 2] >= ui.vertices.size())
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
        d.bindTexture(b.texture, false);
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
