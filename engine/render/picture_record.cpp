/*
 * Turns what a frame would be drawn from into a run of bytes and compares it with the run from the
 * previous call. `update` writes the target size, looks for a covering UI rectangle, writes the
 * world unless it is covered, then writes the UI. The `put` helpers append to `now_` at `used_`,
 * and `hold` collects weak references in `nowHeld_` beside them. The comparison comes after the
 * last write; the two buffers and the two reference lists then swap roles, so the record just made
 * is what the next call compares with.
 */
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

// At least doubles the buffer, so many small appends stay cheap, and keeps the bytes already
// written. The second term covers the first call: with an empty buffer and n = 4 the size becomes
// max(0, 0 + 4 + 4096) = 4100.
void PictureRecord::grow(std::size_t n) { now_.resize(std::max(2 * now_.size(), used_ + n + 4096)); }

void PictureRecord::putBytes(const void* data, std::size_t n) {
    // An empty vector may give a null `data()`, which memcpy does not accept even for zero bytes.
    if (n == 0) return;
    if (used_ + n > now_.size()) grow(n);
    std::memcpy(now_.data() + used_, data, n);
    used_ += n;
}

void PictureRecord::putTexture(const std::shared_ptr<Texture>& t) {
    // The address goes in before the null test, so a null texture still leaves its mark and serves
    // as the flag for the fields after it.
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

// The values are written out because they are plain fields with no version to watch. Nothing is
// held for the material itself, since its id identifies it; its texture is held by `putTexture`.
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

void PictureRecord::putWorld(World& world) {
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

    // Items follow the order of the world's lists with no count in front; the tags separate them.
    // A disabled renderer writes nothing, so switching one on or off changes the record's length.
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
        putFlag(s->background);
        put(s->sortingOrder);
        put(s->transform().localToWorld());
    }

    for (const ParticleSystem* p : rw.particleSystems()) {
        // A system without live particles adds nothing, so one that is merely waiting to emit does
        // not make frames differ.
        if (p->particles().empty() || !p->isActiveAndEnabled()) continue;
        put(kParticles);
        put(p->gameObject().layer);
        putMaterial(p->material.get());
        putFlag(p->fog);
        put(p->simulationToWorld());
        // Particles carry no tag of their own, so their number has to come first.
        put(p->particles().size());
        for (const Particle& q : p->particles()) {
            put(q.position);
            put(q.rotation);
            // The resulting size and colour are recorded rather than age and lifetime: a resting
            // particle that ages without changing its looks leaves the record as it was.
            put(p->sizeOf(q));
            put(p->colorOf(q));
        }
    }
}

void PictureRecord::putUi(const UiDrawList& ui, const Cover& cover) {
    put(kOverlay);
    // With no cover the arrays go in whole, their lengths first so that their bounds are part of
    // the record.
    if (!cover.found) {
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
        return;
    }
    // From the covering rectangle on: each batch's texture and clip and the vertices of its triangles
    // as drawn.
    put(ui.batches.size() - cover.batch);
    // Vertices are written by value, not by index, so hidden rectangles that shift the numbering
    // of later vertices make no difference.
    for (std::size_t k = cover.batch; k < ui.batches.size(); ++k) {
        const UiBatch& b = ui.batches[k];
        putTexture(b.texture);
        put(b.clip);
        const std::size_t end = std::min(b.firstIndex + b.indexCount, ui.indices.size());
        // In the covering batch recording starts at the rectangle; later batches are taken whole.
        // With firstIndex 30, indexCount 24 and cover.index 42, `end` is 54, so the offset 12 and
        // the count 12 are written.
        const std::size_t from = k == cover.batch ? cover.index : b.firstIndex;
        put(from - b.firstIndex);
        // A batch that starts past the index array has `end` below `from`; the unsigned difference
        // would wrap, so 0 is written and the loop below does not run.
        put(end > from ? end - from : 0);
        for (std::size_t i = from; i < end; ++i) {
            const std::uint32_t v = ui.indices[i];
            putFlag(v < ui.vertices.size());
            if (v < ui.vertices.size()) put(ui.vertices[v]);
        }
    }
}

// Scans a texture's alpha once per version and remembers the answer, which stays usable after the
// pixels are dropped. An entry counts while address and version match and its texture is still
// alive, so a new texture at an old address is scanned afresh.
bool PictureRecord::opaque(const std::shared_ptr<Texture>& t) {
    if (!t) return true;  // drawn white
    for (const Opacity& o : opacity_)
        if (o.texture == t.get() && o.version == t->version && !o.held.expired()) return o.opaque;
    // Pixels already dropped after upload are not known: not opaque.
    bool all = !t->rgba.empty() && t->rgba.size() == static_cast<std::size_t>(t->width) * t->height * 4;
    // Alpha is the fourth byte of a pixel, hence the start at 3; the scan ends at the first value
    // below 255.
    for (std::size_t i = 3; all && i < t->rgba.size(); i += 4) all = t->rgba[i] == 255;
    // At 16 entries the oldest makes room. A texture whose pixels are gone by then counts as not
    // opaque, which costs a longer record but not a wrong one.
    if (opacity_.size() >= 16) opacity_.erase(opacity_.begin());
    opacity_.push_back({t, t.get(), t->version, all});
    return all;
}

// Searches from the last batch drawn back to the first, and backwards within a batch, so the first
// hit is the topmost cover and hides the most.
PictureRecord::Cover PictureRecord::findCover(const UiDrawList& ui, int width, int height) {
    const auto& idx = ui.indices;
    const auto& vx = ui.vertices;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // A rectangle quad (UiGeometry::quad: corners min, (max.x, min.y), max, (min.x, max.y); triangles
    // 0 1 2 and 0 2 3) over the whole screen, all corners at full alpha.
    auto covers = [&](std::size_t i) {
        // Reads six indices from `i`, which the caller keeps within the batch. For b = 8 they must
        // be 8 9 10 8 10 11.
        const std::uint32_t b = idx[i];
        if (idx[i + 1] != b + 1 || idx[i + 2] != b + 2 || idx[i + 3] != b || idx[i + 4] != b + 2 || idx[i + 5] != b + 3)
            return false;
        // Widened before adding, so that an index near the 32-bit limit cannot wrap round and
        // pass.
        if (static_cast<std::size_t>(b) + 3 >= vx.size()) return false;
        const UiVertex* q = &vx[b];
        if (q[1].pos.y != q[0].pos.y || q[1].pos.x != q[2].pos.x || q[3].pos.x != q[0].pos.x || q[3].pos.y != q[2].pos.y)
            return false;
        for (int k = 0; k < 4; ++k)
            if (!(q[k].color.a >= 1.f)) return false;
        // Min and max let a mirrored quad count as well.
        const float x0 = std::min(q[0].pos.x, q[2].pos.x), x1 = std::max(q[0].pos.x, q[2].pos.x);
        const float y0 = std::min(q[0].pos.y, q[2].pos.y), y1 = std::max(q[0].pos.y, q[2].pos.y);
        return x0 <= 0 && y0 <= 0 && x1 >= w && y1 >= h;
    };
    for (std::size_t k = ui.batches.size(); k-- > 0;) {
        const UiBatch& bt = ui.batches[k];
        if (bt.firstIndex >= idx.size()) continue;
        // The renderer draws whole triangles from the batch's first index.
        const std::size_t drawn = std::min(bt.indexCount, idx.size() - bt.firstIndex) / 3 * 3;
        if (drawn < 6) continue;
        // A clip without width or height is taken as no clipping; any other must contain the whole
        // screen.
        const bool clipped = bt.clip.z > 0 && bt.clip.w > 0;
        if (clipped && !(bt.clip.x <= 0 && bt.clip.y <= 0 && bt.clip.x + bt.clip.z >= w && bt.clip.y + bt.clip.w >= h))
            continue;
        // Tested after the cheaper checks, since it may have to walk through the pixels.
        if (!opaque(bt.texture)) continue;
        // Steps back one triangle at a time, because a quad can begin at any triangle. With
        // firstIndex 0 and 9 indices drawn, `i` is 3, then 0; the break comes before the
        // subtraction, which would wrap below zero.
        for (std::size_t i = bt.firstIndex + drawn - 6;; i -= 3) {
            if (covers(i)) return {true, k, i};
            if (i < bt.firstIndex + 3) break;
        }
    }
    return {};
}

bool PictureRecord::update(World& world, int width, int height) {
    used_ = 0;
    nowHeld_.clear();
    nowHeld_.reserve(lastHeld_.size());
    put(width);
    put(height);
    const UiDrawList* ui = nullptr;
    if (const auto* slot = world.findExt<OverlaySlot>(); slot && slot->overlay) ui = &slot->overlay->overlayDrawList();
    const Cover cover = ui ? findCover(*ui, width, height) : Cover{};
    // Keeps a record that leaves the world out distinct from one that includes it.
    putFlag(cover.found);
    // Under a UI rectangle that covers the whole screen opaquely nothing drawn before it shows (the
    // results over a stopped run); it is left out of the record.
    if (!cover.found) putWorld(world);
    if (ui) putUi(*ui, cover);

    // The order matters: equal lengths are established before memcmp, so it stays within both
    // buffers.
    bool differs = !valid_ || used_ != lastUsed_ || std::memcmp(now_.data(), last_.data(), used_) != 0;
    // Same bytes, but an address recorded last time may now belong to another object.
    if (!differs)
        for (const auto& w : lastHeld_)
            if (w.expired()) {
                differs = true;
                break;
            }
    // Swapping keeps both allocations for reuse. The new record becomes the reference whether or
    // not the caller goes on to draw, so a caller that skips a differing frame needs `forget()` to
    // be told again.
    now_.swap(last_);
    std::swap(used_, lastUsed_);
    nowHeld_.swap(lastHeld_);
    valid_ = true;
    return differs;
}

}  // namespace sb
