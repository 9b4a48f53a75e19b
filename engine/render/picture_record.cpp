#include "engine/render/picture_record.h"

#include <algorithm>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/height_fog.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/overlay.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_world.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/static_batch.h"

namespace sb {
namespace {

// Every item starts with its tag and every optional part with a flag (an address: with its value,
// null or not), so a record reads back one way only and equal records list the same items.
enum Tag : std::uint8_t { kCamera = 1, kMesh, kSprite, kParticles, kOverlay };

}  // namespace

void PictureRecord::grow(std::size_t n) { now_.resize(std::max(2 * now_.size(), used_ + n + 4096)); }

void PictureRecord::putBytes(const void* data, std::size_t n) {
    if (n == 0) return;
    if (used_ + n > now_.size()) grow(n);
    std::memcpy(now_.data() + used_, data, n);
    used_ += n;
}

void PictureRecord::putTexture(const std::shared_ptr<Texture>& t) {
    put(static_cast<const void*>(t.get()));
    if (!t) return;
    hold(t);
    put(t->version);
    put(t->width);
    put(t->height);
    putFlag(t->smooth);
    putFlag(t->repeat);
}

void PictureRecord::putMesh(const std::shared_ptr<Mesh>& m) {
    put(static_cast<const void*>(m.get()));
    if (!m) return;
    hold(m);
    put(m->version);
}

void PictureRecord::putMaterial(const Material* m) {
    putFlag(m != nullptr);
    if (!m) return;
    put(m->id());  // never reused, unlike an address
    put(m->color);
    putTexture(m->mainTexture.ptr);
    put(m->tiling);
    put(m->offset);
    put(m->emission);
    put(m->blend);
    putFlag(m->unlit);
    putFlag(m->fog);
    putFlag(m->doubleSided);
}

void PictureRecord::putSprite(const std::shared_ptr<Sprite>& s) {
    put(static_cast<const void*>(s.get()));
    if (!s) return;
    hold(s);
    putTexture(s->texture);
    put(s->uv);
    put(s->border);
    put(s->pixelsPerUnit);
}

bool PictureRecord::update(World& world, int width, int height) {
    used_ = 0;
    nowHeld_.clear();
    nowHeld_.reserve(lastHeld_.size());
    put(width);
    put(height);

    RenderWorld& rw = RenderWorld::of(world);
    putFlag(rw.batching);
    const Lighting& l = rw.lighting;
    put(l.direction);
    put(l.color);
    put(l.intensity);
    put(l.ambientSky);
    put(l.ambientGround);
    const Light* light = rw.light();
    putFlag(light != nullptr);
    if (light) {
        put(light->color);
        put(light->intensity);
        put(light->transform().forward());
    }

    for (const Camera* c : rw.camerasInOrder()) {
        put(kCamera);
        put(c->fieldOfView);
        put(c->fitWidthAspect);
        put(c->nearClipPlane);
        put(c->farClipPlane);
        put(c->backgroundColor);
        put(c->clearFlags);
        put(c->cullingMask);
        putFlag(c->orthographic);
        put(c->orthographicSize);
        put(c->transform().localToWorld());
        const HeightFog* f = rw.fogFor(c);
        putFlag(f != nullptr);
        if (f) {
            put(f->color);
            put(f->baseline);
            put(f->density);
            put(f->heightFalloff);
            put(f->startDistance);
        }
    }

    for (const MeshRenderer* r : rw.meshRenderers()) {
        if (!r->isActiveAndEnabled()) continue;
        put(kMesh);
        put(r->gameObject().layer);
        putMesh(r->resolvedMesh());
        putMaterial(r->sharedMaterial());
        put(r->color);
        put(r->transform().localToWorld());
    }

    for (const SpriteRenderer* s : rw.spriteRenderers()) {
        if (!s->isActiveAndEnabled()) continue;
        put(kSprite);
        put(s->gameObject().layer);
        putSprite(s->sprite.ptr);
        put(s->color);
        put(s->size);
        putFlag(s->flipX);
        putFlag(s->flipY);
        putFlag(s->billboard);
        putFlag(s->fog);
        put(s->sortingOrder);
        put(s->transform().localToWorld());
    }

    for (const ParticleSystem* p : rw.particleSystems()) {
        if (p->particles().empty() || !p->isActiveAndEnabled()) continue;
        put(kParticles);
        put(p->gameObject().layer);
        putMaterial(p->material.get());
        putFlag(p->fog);
        put(p->simulationToWorld());
        put(p->particles().size());
        for (const Particle& q : p->particles()) {
            put(q.position);
            put(q.rotation);
            put(p->sizeOf(q));
            put(p->colorOf(q));
        }
    }

    if (const auto* slot = world.findExt<OverlaySlot>(); slot && slot->overlay) {
        const UiDrawList& ui = slot->overlay->overlayDrawList();
        put(kOverlay);
        put(ui.vertices.size());
        put(ui.indices.size());
        put(ui.batches.size());
        static_assert(sizeof(UiVertex) == 8 * sizeof(float), "vertices are recorded as raw bytes: no padding");
        putBytes(ui.vertices.data(), ui.vertices.size() * sizeof(UiVertex));
        putBytes(ui.indices.data(), ui.indices.size() * sizeof(std::uint32_t));
        for (const UiBatch& b : ui.batches) {
            putTexture(b.texture);
            put(b.firstIndex);
            put(b.indexCount);
            put(b.clip);
        }
    }

    bool differs = !valid_ || used_ != lastUsed_ || std::memcmp(now_.data(), last_.data(), used_) != 0;
    // Same bytes, but an address recorded last time may now belong to another object.
    if (!differs)
        for (const auto& w : lastHeld_)
            if (w.expired()) {
                differs = true;
                break;
            }
    now_.swap(last_);
    std::swap(used_, lastUsed_);
    nowHeld_.swap(lastHeld_);
    valid_ = true;
    return differs;
}

}  // namespace sb
