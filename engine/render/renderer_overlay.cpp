// The screen overlay (the UI's draw list) over the frame, in screen pixels.
#include "engine/render/renderer.h"

#include "engine/render/overlay.h"
#include "engine/render/renderer_gpu.h"

namespace sb {

void Renderer::drawUi(const UiDrawList& ui, RenderTarget& target) {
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
        if (b.indexCount == 0 || b.firstIndex >= idx.size()) continue;
        std::size_t count = std::min(b.indexCount, idx.size() - b.firstIndex) / 3 * 3;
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
                       reinterpret_cast<void*>(b.firstIndex * sizeof(std::uint32_t)));
        ++stats_.drawCalls;
        stats_.triangles += static_cast<int>(count / 3);
    }
    glDisable(GL_SCISSOR_TEST);
    Impl::setBlend(BlendMode::Opaque);
    glBindVertexArray(0);
}

}  // namespace sb
