/*
 * Keeps, for one world, lists of raw pointers to the components that rendering needs, and steps
 * the particle systems. Components come and go through the add and remove overloads; the lists own
 * nothing, so a component has to be removed before it is destroyed. Meshes and sprites use
 * constant-time slots whose order may change. Cameras, fogs, lights and particle systems stay
 * sorted by instance id, which the "first one" lookups and the particle step rely on.
 */
#include "engine/render/render_world.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/height_fog.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/sprite_renderer.h"
#include "engine/time/clock.h"

namespace sb {
namespace {

// Unordered lists: swap-remove through the slot each component keeps.
template <class T>
void addSlotted(std::vector<T*>& list, T& item, RenderWorld* owner) {
    // An index of 0 or more means the item is already listed, so a second add changes nothing.
    if (item.renderSlot.index >= 0) return;
    item.renderSlot.index = static_cast<int>(list.size());
    item.renderSlot.world = owner;
    list.push_back(&item);
}

template <class T>
void removeSlotted(std::vector<T*>& list, T& item) {
    int i = item.renderSlot.index;
    if (i < 0 || i >= static_cast<int>(list.size()) || list[i] != &item) return;
    // The last item fills the hole: removing A from [A, B, C] gives [C, B] with C at index 0. The
    // removed item's slot is reset last, because it may be the last item itself and have just had
    // its index rewritten.
    list[i] = list.back();
    list[i]->renderSlot.index = i;
    list.pop_back();
    item.renderSlot.index = -1;
    item.renderSlot.world = nullptr;
}

// Ordered lists (creation order matters: "the first camera").
template <class T>
void addOrdered(std::vector<T*>& list, T& item) {
    if (std::find(list.begin(), list.end(), &item) != list.end()) return;
    // With ids 3, 7 and 9 listed, id 5 goes in before 7, so a re-enabled component returns to its
    // old place.
    auto at = std::upper_bound(list.begin(), list.end(), &item,
                               [](const T* a, const T* b) { return a->instanceId() < b->instanceId(); });
    list.insert(at, &item);
}

template <class T>
void removeOrdered(std::vector<T*>& list, T& item) {
    std::erase(list, &item);
}

}  // namespace

RenderWorld::RenderWorld(World& world) : world_(world) {
    // The callback captures this object, which must therefore live as long as the world can run
    // the system.
    world.addSystem(Phase::AfterUpdate, 400, "particles", [this] { stepParticles(); });
}

RenderWorld::~RenderWorld() {
    statics_.clear();
    // Components may outlive this object; a reset slot leaves them no pointer back to it.
    for (auto* r : meshes_) r->renderSlot = {};
    for (auto* r : sprites_) r->renderSlot = {};
    for (auto* p : particles_) p->renderSlot = {};
}

RenderWorld& RenderWorld::of(World& world) { return world.ext<RenderWorld>(); }
RenderWorld& RenderWorld::current() { return of(World::current()); }

std::vector<Camera*> RenderWorld::camerasInOrder() const {
    std::vector<Camera*> out = cameras_;
    // The sort is stable because cameras_ is in creation order and equal depths must keep it.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

HeightFog* RenderWorld::fogFor(const Camera* camera) const {
    // A fog on the camera's own object decides alone: while it is disabled the camera sees no fog,
    // not the world's first one.
    if (camera)
        if (auto* own = camera->gameObject().getComponent<HeightFog>()) return own->isActiveAndEnabled() ? own : nullptr;
    return fogs_.empty() ? nullptr : fogs_.front();
}

Light* RenderWorld::light() const { return lights_.empty() ? nullptr : lights_.front(); }

void RenderWorld::add(Camera& c) { addOrdered(cameras_, c); }
void RenderWorld::remove(Camera& c) { removeOrdered(cameras_, c); }
void RenderWorld::add(HeightFog& f) { addOrdered(fogs_, f); }
void RenderWorld::remove(HeightFog& f) { removeOrdered(fogs_, f); }
void RenderWorld::add(Light& l) { addOrdered(lights_, l); }
void RenderWorld::remove(Light& l) { removeOrdered(lights_, l); }
void RenderWorld::add(MeshRenderer& r) { addSlotted(meshes_, r, this); }
void RenderWorld::remove(MeshRenderer& r) {
    statics_.remove(r);
    removeSlotted(meshes_, r);
}
void RenderWorld::add(SpriteRenderer& r) { addSlotted(sprites_, r, this); }
void RenderWorld::remove(SpriteRenderer& r) { removeSlotted(sprites_, r); }
void RenderWorld::add(ParticleSystem& p) {
    addOrdered(particles_, p);
    // The ordered list finds the system by address, so only the slot's world pointer is set and
    // its index stays unused here.
    p.renderSlot.world = this;
}
void RenderWorld::remove(ParticleSystem& p) {
    removeOrdered(particles_, p);
    p.renderSlot.world = nullptr;
}

void RenderWorld::stepParticles() {
    const float scaled = world_.clock().deltaTime();
    const float unscaled = world_.clock().unscaledDeltaTime();
    // Creation order keeps the random draws in a fixed order.
    for (auto* p : particles_) p->simulate(p->useUnscaledTime ? unscaled : scaled);
}

}  // namespace sb
