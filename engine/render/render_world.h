#pragma once
// The per-world render state (`RenderWorld::of(world)`): the lists of cameras, renderers, particle
// systems, fog and lights that are enabled on active objects (components list themselves in
// onEnable and leave in onDisable), the lighting and batching settings, the screen size and the UI
// overlay. It also runs the particle step (Phase::AfterUpdate, order 400).
#include <vector>

#include "engine/core/math.h"
#include "engine/render/static_batch.h"

namespace sb {

class World;
class Camera;
class MeshRenderer;
class SpriteRenderer;
class ParticleSystem;
class HeightFog;
class Light;

struct Lighting {
    Vec3 direction = glm::normalize(Vec3(0.35f, -1.f, 0.55f));  // the way the light travels
    Color color{1.f, 0.97f, 0.92f, 1.f};
    float intensity = 0.85f;
    Color ambientSky{0.62f, 0.66f, 0.76f, 1.f};
    Color ambientGround{0.36f, 0.33f, 0.33f, 1.f};
};

class RenderWorld {
public:
    explicit RenderWorld(World& world);
    ~RenderWorld();
    RenderWorld(const RenderWorld&) = delete;
    RenderWorld& operator=(const RenderWorld&) = delete;

    static RenderWorld& of(World& world);
    static RenderWorld& current();

    Lighting lighting;
    // Merge settled opaque meshes into static batches (static_batch.h) and group the other equal mesh +
    // material pairs into instanced draws; off draws every object on its own.
    bool batching = true;
    StaticBatches& staticBatches() { return statics_; }

    // Enabled cameras by increasing depth, ties in creation order.
    std::vector<Camera*> camerasInOrder() const;
    const std::vector<Camera*>& cameras() const { return cameras_; }  // creation order
    const std::vector<MeshRenderer*>& meshRenderers() const { return meshes_; }
    const std::vector<SpriteRenderer*>& spriteRenderers() const { return sprites_; }
    const std::vector<ParticleSystem*>& particleSystems() const { return particles_; }
    // The fog a camera sees (see height_fog.h), or null.
    HeightFog* fogFor(const Camera* camera) const;
    Light* light() const;

    // Internal: listing.
    void add(Camera& c);
    void remove(Camera& c);
    void add(MeshRenderer& r);
    void remove(MeshRenderer& r);
    void add(SpriteRenderer& r);
    void remove(SpriteRenderer& r);
    void add(ParticleSystem& p);
    void remove(ParticleSystem& p);
    void add(HeightFog& f);
    void remove(HeightFog& f);
    void add(Light& l);
    void remove(Light& l);

    void stepParticles();

private:
    World& world_;
    StaticBatches statics_;
    std::vector<Camera*> cameras_;
    std::vector<MeshRenderer*> meshes_;
    std::vector<SpriteRenderer*> sprites_;
    std::vector<ParticleSystem*> particles_;
    std::vector<HeightFog*> fogs_;
    std::vector<Light*> lights_;
};

}  // namespace sb
