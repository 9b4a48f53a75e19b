/*
 * Draws a world's cameras and then its UI into a render target with OpenGL ES. Each camera pass
 * first fills the lists in Impl (opaque meshes, static chunks, backgrounds, transparent items),
 * then draws them in that order, so later passes can be rejected by the depth the earlier ones
 * wrote. The passes share GL state and the scratch lists, so their order matters and collect must
 * run before any of them. CameraView carries what is fixed for one camera, and MaterialBinder
 * remembers the bound program and material across the two opaque passes.
 */
#include "engine/render/renderer.h"

#include "engine/render/renderer_gpu.h"

namespace sb {

Renderer::Renderer() {
    // Without a current context glGetString gives null; this is tested first because building Impl
    // needs GL.
    if (!glGetString(GL_VERSION)) throw RenderError("no current GL context");
    impl_ = std::make_unique<Impl>();
    // Impl keeps the address of this object's stats_, which stays valid because a Renderer cannot
    // be copied or moved.
    impl_->stats = &stats_;
}

// Defined here, where Impl is a complete type, since unique_ptr needs that to delete it.
Renderer::~Renderer() = default;

void Renderer::render(World& world, RenderTarget& target) {
    stats_ = {};
    auto& rw = RenderWorld::of(world);
    glBindFramebuffer(GL_FRAMEBUFFER, target.drawFramebuffer());
    glViewport(0, 0, target.width(), target.height());
    const OverlaySlot* slot = world.findExt<OverlaySlot>();
    const UiDrawList* ui = slot && slot->overlay ? &slot->overlay->overlayDrawList() : nullptr;
    // Under an opaque full-screen layer of the UI (an ad, a shade) nothing drawn before it shows.
    const std::size_t cover = ui ? overlayCover(*ui, target.width(), target.height()) : kNoCover;
    auto cams = rw.camerasInOrder();
    // The frame is begun even when the UI covers the scene, and only once for all cameras:
    // inRender tells renderCamera not to begin it again.
    impl_->beginFrame(rw);
    if (cover != kNoCover) {
        stats_.sceneCovered = true;
    } else {
        if (cams.empty()) {
            // A depth clear has no effect while depth writes are masked off, and an earlier draw
            // may have left them so.
            glDepthMask(GL_TRUE);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        impl_->inRender = true;
        for (auto* cam : cams) renderCamera(world, *cam, target);
        impl_->inRender = false;
    }
    // Drawing starts at the covering quad's own index, so the cover itself is still drawn; without
    // a cover it starts at 0.
    if (ui) drawUi(*ui, target, cover == kNoCover ? 0 : cover);
    impl_->fillMark(&FillCount::overlay, target);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    impl_->releaseExpired();
}

// One camera's view of the frame: what every step of its pass reads.
struct Renderer::Impl::CameraView {
    // The view holds references to the camera and the default material, so it must not outlive the
    // pass that made it.
    const Camera& camera;
    Mat4 viewProj;
    Frustum frustum;
    Vec3 eye;
    Quat rotation;
    Vec3 forward, right, up;
    const HeightFog* fog;
    const Material& defaultMaterial;
    // Layers wrap at 32 to keep the shift defined: layer 33 tests the same bit as layer 1.
    bool sees(int layer) const { return (camera.cullingMask & (1u << (layer & 31))) != 0; }
};

// The mesh program and material bound so far in a pass: the opaque draws go on from the batches'.
struct Renderer::Impl::MaterialBinder {
    Impl& d;
    const HeightFog* fog;
    Vec3 eye;
    const MeshProgram* program = nullptr;
    const Material* current = nullptr;
    void use(int kind, const Material& mat) {
        // Uniform values belong to a program, so after a switch the material counts as unset and
        // is sent again even if it is the same one. Both comparisons are by address, and they hold
        // only while nothing else changes the GL program between calls to use.
        if (program != &d.programs[kind]) {
            program = &d.useProgram(kind);
            current = nullptr;
        }
        if (current != &mat) {
            current = &mat;
            d.setMaterial(*program, mat, fog, eye);
        }
    }
};

void Renderer::renderCamera(World& world, Camera& camera, RenderTarget& target) {
    Impl& d = *impl_;
    auto& rw = RenderWorld::of(world);
    // Called on its own, outside render, a camera has to begin the frame itself.
    if (!d.inRender) d.beginFrame(rw);
    const Impl::CameraView v = d.beginCamera(rw, camera, target);
    d.collect(rw, v, stats_);
    d.beginOpaque();
    Impl::MaterialBinder bind{d, v.fog, v.eye};
    d.drawStaticBatches(v, bind, stats_);
    // Each mark comes straight after its own pass, so that fragments are counted under the right
    // field.
    d.fillMark(&FillCount::staticBatches, target);
    d.drawOpaque(rw.batching, bind, stats_);
    d.fillMark(&FillCount::meshes, target);
    d.drawBackgrounds(v, stats_);
    d.fillMark(&FillCount::sky, target);
    d.drawTransparent(v, stats_);
    d.fillMark(&FillCount::transparent, target);
    // Leaves blending off and no vertex array bound, so that later index buffer bindings cannot
    // alter a mesh's array.
    Impl::setBlend(BlendMode::Opaque);
    glBindVertexArray(0);
}

// Binds the target, clears what the camera clears, and sets the camera's matrices and light.
Renderer::Impl::CameraView Renderer::Impl::beginCamera(RenderWorld& rw, Camera& camera, RenderTarget& target) {
    Impl& d = *this;
    glBindFramebuffer(GL_FRAMEBUFFER, target.drawFramebuffer());
    const int w = target.width(), h = target.height();
    glViewport(0, 0, w, h);
    // glClear obeys the scissor box, so a clip left over from earlier drawing would leave part of
    // the target uncleared.
    glDisable(GL_SCISSOR_TEST);

    // Any other clear flag leaves both bits unset, and the camera then draws over the colour and
    // depth already there.
    GLbitfield clear = 0;
    if (camera.clearFlags == CameraClear::SolidColor) {
        const Color& c = camera.backgroundColor;
        glClearColor(c.r, c.g, c.b, 1);
        clear |= GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    } else if (camera.clearFlags == CameraClear::DepthOnly) {
        clear |= GL_DEPTH_BUFFER_BIT;
    }
    glDepthMask(GL_TRUE);
    if (clear) glClear(clear);

    const Mat4 view = camera.viewMatrix();
    // A target of zero height uses an aspect of 1 rather than dividing by zero.
    const Mat4 proj = camera.projectionMatrix(h > 0 ? static_cast<float>(w) / h : 1.f);
    const Mat4 viewProj = proj * view;
    const Transform& camT = camera.transform();
    const Quat camRot = camT.rotation();
    const CameraView v{camera, viewProj, Frustum::fromMatrix(viewProj), camT.position(), camRot,
                       camRot * Vec3(0, 0, 1), camRot * Vec3(1, 0, 0), camRot * Vec3(0, 1, 0),
                       rw.fogFor(&camera), defaultMeshMaterial()};

    Vec3 lightDir = rw.lighting.direction;
    Color lightColor = rw.lighting.color;
    float intensity = rw.lighting.intensity;
    // A listed light replaces direction, colour and intensity together; the ambient colours still
    // come from the lighting settings.
    if (const Light* l = rw.light()) {
        lightDir = l->transform().forward();
        lightColor = l->color;
        intensity = l->intensity;
    }
    // Normalising a zero vector would give NaN, so a light without a direction shines straight
    // down.
    lightDir = glm::length(lightDir) > 0 ? glm::normalize(lightDir) : Vec3(0, -1, 0);
    // The serial is shared by all renderers and grows with every camera pass, so no two passes
    // have the same number.
    static std::uint64_t cameraSerial = 0;
    CameraUniforms& cu = d.cameraUniforms;
    cu.serial = ++cameraSerial;
    cu.viewProj = v.viewProj;
    cu.toLight = -lightDir;
    cu.lightColor = Vec3(lightColor.r, lightColor.g, lightColor.b) * intensity;
    cu.sky = {rw.lighting.ambientSky.r, rw.lighting.ambientSky.g, rw.lighting.ambientSky.b};
    cu.ground = {rw.lighting.ambientGround.r, rw.lighting.ambientGround.g, rw.lighting.ambientGround.b};

    return v;
}

// What the camera sees: opaque meshes, static batch chunks and transparent items, culled by layer and
// frustum.
void Renderer::Impl::collect(RenderWorld& rw, const CameraView& v, RenderStats& stats) {
    Impl& d = *this;
    const Vec3& eye = v.eye;
    const Vec3& camForward = v.forward;
    const Frustum& frustum = v.frustum;
    const Material& defaultMaterial = v.defaultMaterial;
    auto layerSeen = [&](int layer) { return v.sees(layer); };
    d.opaque.clear();
    d.transparent.clear();
    d.backgrounds.clear();
    d.visibleChunks.clear();
    // One counter runs through meshes, sprites and particle systems, giving every sortable item a
    // unique index that settles ties in the sorts.
    std::size_t order = 0;
    // With batching on, merged meshes are reached through their chunks further down, so only the
    // loose ones are walked here.
    for (auto* r : rw.batching ? d.loose : rw.meshRenderers()) {
        if (!r->isActiveAndEnabled()) continue;
        if (!layerSeen(r->gameObject().layer)) continue;
        const auto& mesh = r->resolvedMesh();
        if (!mesh || mesh->indices.empty()) continue;
        const Mat4& model = r->transform().localToWorld();
        Vec3 lo, hi;
        transformBounds(model, mesh->boundsMin, mesh->boundsMax, lo, hi);
        if (!frustum.intersects(lo, hi)) {
            ++stats.culled;
            continue;
        }
        const Material* mat = r->sharedMaterial() ? r->sharedMaterial() : &defaultMaterial;
        Vec4 tint = toVec4(r->color);
        // An opaque material with a tint alpha below 1, say 0.5, also goes to the transparent
        // pass.
        if (mat->transparent() || tint.w < 1.f) {
            // Depth is the box centre's distance along the view direction, not the straight-line
            // distance: a centre 3 to the right and 10 ahead has depth 10.
            float depth = glm::dot((lo + hi) * 0.5f - eye, camForward);
            d.transparent.push_back({Transparent::MeshItem, 0, depth, order++, r, model, tint});
        } else {
            const int kind = lightsPerVertex(*mesh, *mat) ? PerObjectVertexLit : PerObjectFragmentLit;
            d.opaque.push_back({kind, mesh.get(), &mesh, mat, glm::dot((lo + hi) * 0.5f - eye, camForward), model, tint});
        }
    }
    if (rw.batching)
        for (const auto& c : rw.staticBatches().chunks()) {
            if (c->members.empty() || !layerSeen(c->layer)) continue;
            if (!frustum.intersects(c->boundsMin, c->boundsMax)) {
                // A chunk is culled whole, so each of its members counts as one culled mesh.
                stats.culled += static_cast<int>(c->members.size());
                continue;
            }
            // The box point nearest the eye: a large chunk the camera stands in comes first.
            const Vec3 nearest = glm::clamp(eye, c->boundsMin, c->boundsMax);
            // When the eye is inside the box, the clamp returns the eye and the depth is 0. The
            // entry points into the batches' chunk list, which must not change before
            // drawStaticBatches has run.
            d.visibleChunks.push_back({glm::dot(nearest - eye, camForward), &c});
        }
    for (auto* s : rw.spriteRenderers()) {
        if (!s->isActiveAndEnabled()) continue;
        if (!layerSeen(s->gameObject().layer)) continue;
        // Sprites are not tested against the frustum. Their depth is taken at the transform's
        // position.
        float depth = glm::dot(s->transform().position() - eye, camForward);
        (s->background ? d.backgrounds : d.transparent)
            .push_back({Transparent::SpriteItem, s->sortingOrder, depth, order++, s, Mat4(1), Vec4(1)});
    }
    for (auto* p : rw.particleSystems()) {
        // Skipping empty systems also protects the division by the particle count below.
        if (p->particles().empty() || !p->isActiveAndEnabled()) continue;
        if (!layerSeen(p->gameObject().layer)) continue;
        Mat4 toWorld = p->simulationToWorld();
        Vec3 centre{0};
        for (const auto& q : p->particles()) centre += q.position;
        centre = Vec3(toWorld * Vec4(centre / static_cast<float>(p->particles().size()), 1));
        // The whole system is sorted against other items by its mean particle position; its
        // particles are sorted among themselves only when drawn.
        d.transparent.push_back({Transparent::ParticleItem, 0, glm::dot(centre - eye, camForward), order++, p, toWorld, Vec4(1)});
    }

}

void Renderer::Impl::beginOpaque() {
    glEnable(GL_DEPTH_TEST);
    // LEQUAL rather than LESS, so that background sprites at the far plane pass against a depth
    // still at its cleared value of 1.
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);  // see mesh.h: our front faces wind clockwise through a left-handed view
    glCullFace(GL_BACK);
    Impl::setBlend(BlendMode::Opaque);

}

void Renderer::Impl::drawStaticBatches(const CameraView& v, MaterialBinder& bind, RenderStats& stats) {
    Impl& d = *this;
    const Vec3& eye = v.eye;
    const Vec3& camForward = v.forward;
    const Camera& camera = v.camera;
    // Static batches first, nearest first: most of the view, so what lies behind them fails the
    // depth test before it is shaded.
    std::sort(d.visibleChunks.begin(), d.visibleChunks.end(), [](const auto& a, const auto& b) {
        // Chunks around the eye all have depth 0; ordering such ties by material saves material
        // changes.
        return a.first != b.first ? a.first < b.first : (*a.second)->materialId < (*b.second)->materialId;
    });
    for (const auto& [depth, ref] : d.visibleChunks) {
        const StaticChunk* chunk = ref->get();
        bind.use(chunk->vertexLit ? StaticBaked : StaticFragmentLit, chunk->material());
        auto& g = d.gpuChunk(*ref);
        glBindVertexArray(g.vao);
        auto draw = [&](std::uint32_t first, std::uint32_t count) {
            // The last argument is a byte offset into the bound index buffer: index 96 starts at
            // byte 384.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<std::size_t>(first) * sizeof(std::uint32_t)));
            ++stats.drawCalls;
            ++stats.staticDraws;
            stats.triangles += static_cast<int>(count / 3);
        };
        // Both sides of these faces can be seen, so no group may be skipped.
        if (chunk->material().doubleSided) {
            draw(0, static_cast<std::uint32_t>(g.indexCount));
        } else {
            // Runs of groups that may face the camera; short gaps are drawn through (the rasteriser
            // culls them) rather than split into another draw.
            constexpr std::uint32_t kGap = 96;  // indices
            // Example: groups at indices 0-300 and 360-600 face the camera and 300-360 does not.
            // The gap of 60 is within kGap, so one draw covers 0-600, and the 20 triangles first
            // counted as skipped are taken off again. Runs only join when the groups are in
            // increasing index order.
            std::uint32_t runFirst = 0, runEnd = 0;
            bool open = false;
            for (const FacingGroup& f : chunk->groups) {
                // An orthographic camera looks at every point along the same direction; in
                // perspective the direction varies, so the eye's position decides.
                if (camera.orthographic ? !f.mayFaceAlong(camForward) : !f.mayFace(eye)) {
                    stats.backFacesSkipped += static_cast<int>(f.indexCount / 3);
                    continue;
                }
                if (open && f.firstIndex - runEnd <= kGap) {
                    stats.backFacesSkipped -= static_cast<int>((f.firstIndex - runEnd) / 3);
                } else {
                    if (open) draw(runFirst, runEnd - runFirst);
                    runFirst = f.firstIndex;
                    open = true;
                }
                runEnd = f.firstIndex + f.indexCount;
            }
            // The loop draws a run only when the next one starts, so the last is still pending
            // here; if no group faces the camera, nothing is drawn.
            if (open) draw(runFirst, runEnd - runFirst);
        }
        const int members = static_cast<int>(chunk->members.size());
        stats.instances += members;
        stats.staticInstances += members;
    }

}

// Opaque meshes, instanced by mesh and material when batching; nearest first either way, so that the
// depth test rejects what they hide before it is shaded.
void Renderer::Impl::drawOpaque(bool batching, MaterialBinder& bind, RenderStats& stats) {
    Impl& d = *this;
    std::sort(d.opaque.begin(), d.opaque.end(), [batching](const Opaque& a, const Opaque& b) {
        if (!batching && a.depth != b.depth) return a.depth < b.depth;  // every object its own draw
        // When batching, kind, material and mesh come before depth so that equal ones are
        // neighbours, which the grouping below needs; depth last puts the nearest instance first
        // in its group.
        if (a.kind != b.kind) return a.kind > b.kind;
        if (a.material->id() != b.material->id()) return a.material->id() < b.material->id();
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        return a.depth < b.depth;
    });
    if (batching) {
        d.instances.resize(d.opaque.size());
        for (std::size_t i = 0; i < d.opaque.size(); ++i) {
            // Instance i belongs to opaque entry i, so a group's first index also finds its first
            // instance.
            std::memcpy(d.instances[i].model, &d.opaque[i].model[0][0], sizeof(float) * 16);
            std::memcpy(d.instances[i].tint, &d.opaque[i].tint[0], sizeof(float) * 4);
        }
        // All instances go up in one push, and the groups then address their part by offset plus
        // first index.
        const std::size_t offset =
            d.instanceBuffers[d.frameParity].push(d.instances.data(), d.instances.size() * sizeof(Instance));
        // One instanced draw per mesh + material; the draws nearest first, by their nearest instance.
        d.groups.clear();
        // Sorted entries A A A B give the groups [0, 3) and [3, 4). Since j starts at i + 1, every
        // round moves on.
        for (std::size_t i = 0; i < d.opaque.size();) {
            const Opaque& o = d.opaque[i];
            std::size_t j = i + 1;
            while (j < d.opaque.size() && d.opaque[j].mesh == o.mesh && d.opaque[j].material == o.material &&
                   d.opaque[j].kind == o.kind)
                ++j;
            d.groups.push_back({o.depth, i, j});  // the group's first is its nearest
            i = j;
        }
        std::stable_sort(d.groups.begin(), d.groups.end(), [](const auto& a, const auto& b) { return a.depth < b.depth; });
        for (const auto& grp : d.groups) {
            const Opaque& o = d.opaque[grp.first];
            bind.use(o.kind, *o.material);
            auto& g = d.gpuMesh(*o.meshRef);
            glBindVertexArray(g.vao);
            // GLES 3.0 draws have no base instance, so the attributes must start at the group's
            // first entry. The vertex array is bound beforehand because it stores attribute
            // pointers.
            d.bindInstances(offset, grp.first);
            auto n = static_cast<GLsizei>(grp.end - grp.first);
            glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, n);
            ++stats.drawCalls;
            stats.instances += n;
            // A 36-index mesh drawn 5 times adds 36 / 3 * 5 = 60 triangles.
            stats.triangles += g.indexCount / 3 * n;
        }
    } else {
        for (auto& o : d.opaque) {
            bind.use(o.kind, *o.material);
            auto& g = d.gpuMesh(*o.meshRef);
            glBindVertexArray(g.vao);
            // Nothing was pushed to an instance buffer in this branch, so the matrix and tint are
            // set for each draw.
            Impl::constantInstance(o.model, o.tint);
            glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
            ++stats.drawCalls;
            ++stats.instances;
            stats.triangles += g.indexCount / 3;
        }
    }

}

// A sprite's quad in world space, onto the quad list.
void Renderer::Impl::pushSprite(const SpriteRenderer& s, const Quat& camRot) {
    Vec2 size = s.quadSize();
    const Transform& st = s.transform();
    // The corners run bottom left, top left, top right, bottom right around the centre: a 2 x 1
    // sprite spans -1 to 1 and -0.5 to 0.5.
    Vec3 local[4] = {{-size.x / 2, -size.y / 2, 0}, {-size.x / 2, size.y / 2, 0}, {size.x / 2, size.y / 2, 0}, {size.x / 2, -size.y / 2, 0}};
    Vec3 corners[4];
    // A billboard takes position and scale from its transform but its rotation from the camera, so
    // the sprite's own rotation has no effect.
    if (s.billboard) {
        Vec3 pos = st.position(), scale = st.lossyScale();
        for (int i = 0; i < 4; ++i) corners[i] = pos + camRot * (local[i] * scale);
    } else {
        const Mat4& m = st.localToWorld();
        for (int i = 0; i < 4; ++i) corners[i] = Vec3(m * Vec4(local[i], 1));
    }
    const Sprite* sp = s.sprite.get();
    Vec4 uv = sp && sp->texture ? sp->uv : Vec4(0, 0, 1, 1);
    // Flipping swaps texture coordinates and leaves the corners alone: (0.25, 0, 0.5, 1) becomes
    // (0.5, 0, 0.25, 1).
    if (s.flipX) std::swap(uv.x, uv.z);
    if (s.flipY) std::swap(uv.y, uv.w);
    pushQuad(corners, uv, toVec4(s.color));
}

// Background sprites where the opaque pass left the far plane: one draw per run of the same texture
// and fog.
void Renderer::Impl::drawBackgrounds(const CameraView& v, RenderStats& stats) {
    Impl& d = *this;
    if (d.backgrounds.empty()) return;
    // Depth plays no part: backgrounds are layered by sorting order, then by the order they were
    // collected in.
    std::sort(d.backgrounds.begin(), d.backgrounds.end(),
              [](const Transparent& a, const Transparent& b) { return a.order != b.order ? a.order < b.order : a.index < b.index; });
    glUseProgram(d.quadProgram);
    glUniformMatrix4fv(d.qu.viewProj, 1, GL_FALSE, &v.viewProj[0][0]);
    glUniform1i(d.qu.texture, 0);
    glUniform1i(d.qu.farPlane, 1);
    glDisable(GL_CULL_FACE);
    for (std::size_t i = 0; i < d.backgrounds.size();) {
        auto* first = static_cast<const SpriteRenderer*>(d.backgrounds[i].item);
        const Sprite* sp = first->sprite.get();
        const std::shared_ptr<Texture> tex = sp ? sp->texture : nullptr;
        d.quadVerts.clear();
        d.quadIdx.clear();
        std::size_t j = i;
        // Starting at i, the first sprite always matches itself, so each round takes at least one.
        // Only neighbours merge, to keep the layering: textures A A B A take three draws.
        for (; j < d.backgrounds.size(); ++j) {
            auto* s = static_cast<const SpriteRenderer*>(d.backgrounds[j].item);
            const Sprite* sj = s->sprite.get();
            if ((sj ? sj->texture : nullptr) != tex || s->fog != first->fog) break;
            d.pushSprite(*s, v.rotation);
        }
        d.drawQuads(tex, {1, 1, 1, 1}, BlendMode::Opaque, first->fog, v.fog, v.eye, stats);
        i = j;
    }
    // The transparent pass uses the same program without setting this uniform, so leaving it at 1
    // would affect its quads too.
    glUniform1i(d.qu.farPlane, 0);
    Impl::setBlend(BlendMode::Opaque);
}

// Transparent meshes, sprites and particles, back to front.
void Renderer::Impl::drawTransparent(const CameraView& v, RenderStats& stats) {
    Impl& d = *this;
    const Vec3& eye = v.eye;
    const Vec3& camForward = v.forward;
    const HeightFog* fog = v.fog;
    const Material& defaultMaterial = v.defaultMaterial;
    const Mat4& viewProj = v.viewProj;
    const Quat& camRot = v.rotation;
    const Vec3& camRight = v.right;
    const Vec3& camUp = v.up;
    // Sorting order outranks depth. Meshes and particle systems have order 0, so a sprite of order
    // -1 is drawn before all of them and one of order 1 after them, however far away it is.
    std::sort(d.transparent.begin(), d.transparent.end(), [](const Transparent& a, const Transparent& b) {
        if (a.order != b.order) return a.order < b.order;
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.index < b.index;
    });
    stats.transparent += static_cast<int>(d.transparent.size());
    for (const auto& t : d.transparent) {
        if (t.kind == Transparent::MeshItem) {
            auto* r = static_cast<const MeshRenderer*>(t.item);
            const Material* mat = r->sharedMaterial() ? r->sharedMaterial() : &defaultMaterial;
            // Quads drawn between meshes change the program, so each mesh sets program and
            // material afresh instead of using a MaterialBinder.
            d.setMaterial(d.useProgram(PerObjectFragmentLit), *mat, fog, eye);
            // An opaque material gets here through its tint alpha, and needs blending for that
            // alpha to show.
            Impl::setBlend(mat->blend == BlendMode::Additive ? BlendMode::Additive : BlendMode::Transparent);
            auto& g = d.gpuMesh(r->resolvedMesh());
            glBindVertexArray(g.vao);
            Impl::constantInstance(t.model, t.tint);
            glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
            ++stats.drawCalls;
            ++stats.instances;
            stats.triangles += g.indexCount / 3;
            continue;
        }
        // The item before may have been a mesh with its own program and culling, so the quad state
        // is set again for each item.
        glUseProgram(d.quadProgram);
        glUniformMatrix4fv(d.qu.viewProj, 1, GL_FALSE, &viewProj[0][0]);
        glUniform1i(d.qu.texture, 0);
        glDisable(GL_CULL_FACE);
        d.quadVerts.clear();
        d.quadIdx.clear();
        if (t.kind == Transparent::SpriteItem) {
            auto* s = static_cast<const SpriteRenderer*>(t.item);
            d.pushSprite(*s, camRot);
            const Sprite* sp = s->sprite.get();
            d.drawQuads(sp ? sp->texture : nullptr, {1, 1, 1, 1}, BlendMode::Transparent, s->fog, fog, eye, stats);
        } else {
            auto* p = static_cast<const ParticleSystem*>(t.item);
            const Material* mat = p->material.get();
            BlendMode blend = mat ? mat->blend : BlendMode::Transparent;
            d.depthOrder.clear();
            const auto& list = p->particles();
            for (std::size_t i = 0; i < list.size(); ++i) {
                Vec3 wp = Vec3(t.model * Vec4(list[i].position, 1));
                d.depthOrder.push_back({glm::dot(wp - eye, camForward), i});
            }
            // Additive blending gives the same sum in any order, so the sort is saved; otherwise
            // the farthest particle goes first.
            if (blend != BlendMode::Additive)
                std::sort(d.depthOrder.begin(), d.depthOrder.end(), [](auto& a, auto& b) { return a.first > b.first; });
            for (auto& [depth, i] : d.depthOrder) {
                const Particle& q = list[i];
                Vec3 c = Vec3(t.model * Vec4(q.position, 1));
                float half = p->sizeOf(q) * 0.5f;
                float a = glm::radians(q.rotation);
                // Turns the camera's right and up axes by the particle's angle, so the quad still
                // faces the camera. At 90 degrees r becomes camera up and u camera left, each half
                // a particle size long.
                Vec3 r = (camRight * std::cos(a) + camUp * std::sin(a)) * half;
                Vec3 u = (camUp * std::cos(a) - camRight * std::sin(a)) * half;
                Vec3 corners[4] = {c - r - u, c - r + u, c + r + u, c + r - u};
                d.pushQuad(corners, {0, 0, 1, 1}, toVec4(p->colorOf(q)));
            }
            stats.particles += static_cast<int>(list.size());
            // Without a material, particles use the built-in disc in white. A material set to
            // Opaque is blended as Transparent, since this pass draws over finished pixels.
            d.drawQuads(mat ? mat->mainTexture.ptr : d.particleDisc, mat ? mat->color : Color{1, 1, 1, 1},
                        blend == BlendMode::Opaque ? BlendMode::Transparent : blend, p->fog, fog, eye, stats);
        }
    }
}

}  // namespace sb
