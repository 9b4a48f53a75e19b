/*
 * Builds a small test scene out of primitives, lights, fog and one moving trigger.
 * registerDemoScene stores a builder that runs buildDemoScene, whose objects go through
 * world().create() into the scene being built. Once frames run, DemoMover slides through the gate,
 * and each trigger entry flashes its renderer and emits from the gate's particle system through
 * the puff reference.
 */
#include "engine/host/demo_scene.h"

#include <cmath>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/time/clock.h"

namespace sb {
namespace {

// Slides its object left and right; flashes white and puffs the gate's particles on every trigger entry.
class DemoMover : public ComponentOf<DemoMover> {
public:
    static constexpr const char* kTypeName = "DemoMover";
    float amplitude = 1.8f;  // world units
    float speed = 1.5f;      // radians per second
    Ref<ParticleSystem> puff;
    int entries = 0;

    // Lists the settings only; entries, home_ and flash_ are run state and stay out.
    void reflect(Fields& f) override {
        f.field("amplitude", amplitude);
        f.field("speed", speed);
        f.field("puff", puff);
    }
    // Read at start, after the builder has placed the object. Later positions are offsets from
    // this point.
    void start() override { home_ = transform().position(); }
    void update() override {
        const float t = static_cast<float>(world().clock().time());
        // Computed from the clock's time, not added up per frame, so no error builds up. With the
        // defaults the offset runs from -1.8 to 1.8 and passes 0 about every 2.1 seconds (pi /
        // 1.5).
        transform().setPosition(home_ + Vec3(amplitude * std::sin(speed * t), 0, 0));
        if (flash_ > 0) {
            // The colour is reset once, on the frame that brings the timer to 0 or below. Another
            // entry during a flash sets it back to 0.2 seconds.
            flash_ -= world().clock().deltaTime();
            if (flash_ <= 0)
                if (auto* r = gameObject().getComponent<MeshRenderer>()) r->color = {1, 1, 1, 1};
        }
    }
    void onTriggerEnter(Collider&) override {
        ++entries;
        flash_ = 0.2f;
        // Set on the renderer, not on the material, so going back to plain 1s ends the flash and
        // the material keeps its own colour.
        if (auto* r = gameObject().getComponent<MeshRenderer>()) r->color = {2.f, 2.f, 2.f, 1};
        if (puff) puff->emit(12);
    }

private:
    Vec3 home_{0};
    float flash_ = 0;
};

std::shared_ptr<Material> material(const char* name, const Color& c) {
    auto m = std::make_shared<Material>();
    m->name = name;
    m->color = c;
    return m;
}

GameObject& meshObject(const char* name, const char* primitive, const std::shared_ptr<Material>& mat, const Vec3& pos,
                       const Vec3& scale) {
    GameObject& go = world().create(name);
    go.transform().setPosition(pos);
    go.transform().setLocalScale(scale);
    auto& r = go.addComponent<MeshRenderer>();
    r.primitive = primitive;
    r.setSharedMaterial(mat);
    return go;
}

}  // namespace

void buildDemoScene() {
    GameObject& cam = world().create("Main Camera");
    cam.tag = "MainCamera";
    cam.transform().setPosition({0, 3.2f, -6});
    cam.transform().setEulerAngles({14, 0, 0});
    auto& camera = cam.addComponent<Camera>();
    camera.fieldOfView = 60;
    // Far enough for the Sun Disc, which lies about 265 units from the camera.
    camera.farClipPlane = 300;
    // Background and fog share one colour, so distant objects fade into the backdrop.
    camera.backgroundColor = DemoLayout::fogColor();
    auto& fog = cam.addComponent<HeightFog>();
    fog.color = DemoLayout::fogColor();
    fog.baseline = 0;
    fog.density = 0.025f;
    fog.heightFalloff = 0.2f;

    GameObject& sun = world().create("Sun");
    sun.transform().setEulerAngles({50, -30, 0});
    sun.addComponent<Light>();

    meshObject("Ground", "plane", material("Ground", {0.45f, 0.56f, 0.46f, 1}), {0, 0, 60}, {3, 1, 14});

    // One material is shared by all 28 boxes (2 rows of 14). Their centres run from z = 4 to 4 + 6
    // * 13 = 82.
    auto boxMat = material("Box", DemoLayout::boxColor());
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < DemoLayout::kBoxesPerRow; ++i)
            meshObject("Box", "box", boxMat, DemoLayout::boxCentre(row, i), {1.4f, DemoLayout::kBoxHeight, 1.4f});

    // The gate: a post with a trigger, and the particles it puffs.
    GameObject& gate = meshObject("Gate", "cylinder", material("Gate", {0.3f, 0.3f, 0.85f, 1}), {0, 0.6f, 9}, {0.15f, 0.6f, 0.15f});
    gate.addComponent<BoxCollider>().isTrigger = true;
    auto& puff = gate.addComponent<ParticleSystem>();
    // With no play on awake, no looping and a rate of 0, particles come only from the emit() call
    // in DemoMover.
    puff.playOnAwake = false;
    puff.looping = false;
    puff.emissionRate = 0;
    puff.shape = EmitShape::Sphere;
    puff.shapeRadius = 0.2f;
    puff.simulationSpace = SimulationSpace::World;
    puff.startLifetime = {0.4f, 0.7f};
    puff.startSpeed = {1.f, 2.f};
    puff.startSize = {0.15f, 0.3f};
    puff.startColor = {1, 1, 1, 0.9f};
    puff.colorOverLifetime = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}};
    puff.gravityModifier = -0.1f;

    GameObject& mover = meshObject("Mover", "box", material("Mover", {0.85f, 0.2f, 0.35f, 1}), {0, 0.4f, 9}, {0.8f, 0.8f, 0.8f});
    mover.addComponent<BoxCollider>().isTrigger = true;
    // Kinematic because DemoMover writes the position itself; the simulation must not move the
    // body as well.
    mover.addComponent<Rigidbody>().isKinematic = true;
    // Needs the gate's particle system to exist already, so the gate is built before the mover.
    mover.addComponent<DemoMover>().puff = &puff;

    GameObject& disc = world().create("Sun Disc");
    disc.transform().setPosition({40, 60, 250});
    auto& sprite = disc.addComponent<SpriteRenderer>();
    sprite.setSprite(Sprite::of(Texture::softCircle(64)));
    sprite.size = {30, 30};
    sprite.billboard = true;
    sprite.color = {1, 0.97f, 0.85f, 0.9f};
}

void registerDemoScene(int index) {
    // The Scene argument is unused because create() already targets the scene being built. The
    // whole scene is made in a single call.
    world().registerScene(index, "demo", [](Scene&) {
        buildDemoScene();
        return true;
    });
}

}  // namespace sb
