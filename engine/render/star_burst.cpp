/*
 * Plays a queue of star bursts through a particle system on the same object. play() adds to a
 * pending count and fires the first burst at once if no wait is running; update() counts the wait
 * down in unscaled time and fires the rest. Both go through burst(), whose running index picks the
 * point and returns to zero only in reset().
 */
#include "engine/render/star_burst.h"

#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/particle_system.h"
#include "engine/time/clock.h"

namespace sb {
namespace {

constexpr float kDue = 1e-4f;  // a burst due within this many seconds fires now (frame sums drift)

std::shared_ptr<Material> starMaterial() {
    // Held weakly: the bursts share one material while a system uses it, and a later call makes a
    // new one once the last user is gone.
    static std::weak_ptr<Material> shared;
    if (auto m = shared.lock()) return m;
    auto m = std::make_shared<Material>();
    m->name = "StarBurst";
    m->mainTexture.ptr = Texture::star(64, 5);
    m->unlit = true;
    m->fog = false;
    m->blend = BlendMode::Transparent;
    shared = m;
    return m;
}

}  // namespace

ParticleSystem* StarBurst::particles() const { return gameObject().getComponent<ParticleSystem>(); }

void StarBurst::awake() {
    if (particles()) return;
    auto& ps = gameObject().addComponent<ParticleSystem>();
    ps.playOnAwake = false;
    ps.stop(false, true);
    madeSystem_ = true;
}

void StarBurst::configure(ParticleSystem& ps) const {
    ps.looping = false;
    ps.duration = 0.1f;
    ps.emissionRate = 0;
    ps.shape = EmitShape::Point;
    ps.simulationSpace = SimulationSpace::World;
    ps.useUnscaledTime = true;
    ps.gravityModifier = 0.25f;
    ps.startColor = color;
    ps.startLifetime = {starLifetime * 0.7f, starLifetime};
    ps.startSpeed = {speed * 0.5f, speed};
    ps.startSize = {size * 0.6f, size};
    ps.startRotation = {0, 360};
    ps.angularVelocity = {-spin, spin};
    ps.sizeOverLifetime = {1.f, 0.2f};
    ps.colorOverLifetime = {{0.f, {1, 1, 1, 1}}, {0.7f, {1, 1, 1, 1}}, {1.f, {1, 1, 1, 0}}};
    if (!ps.material) ps.material.ptr = starMaterial();
    ps.maxParticles = 512;
}

void StarBurst::play(int count) {
    pending_ += std::max(count, 0);
    if (pending_ > 0 && wait_ <= kDue) {
        burst(played_);
        --pending_;
        wait_ = interval;
    }
}

void StarBurst::reset() {
    pending_ = 0;
    played_ = 0;
    wait_ = 0;
    if (auto* ps = particles()) ps->stop(false, true);
}

void StarBurst::burst(int index) {
    auto* ps = particles();
    ++played_;
    if (!ps) return;
    // Applied before each burst, so changed fields show from the next one, and edits made to the
    // preset's values on an own system are overwritten.
    if (madeSystem_) configure(*ps);
    Vec3 at = transform().position();
    if (index >= 0 && index < static_cast<int>(points.size()) && points[index]) at = points[index]->position();
    // Bursts come from one emitter: put it where this star goes for the moment of the burst.
    Transform& t = ps->transform();
    // The preset simulates in world space, so stars already emitted stay at the point when the
    // emitter goes back.
    Vec3 home = t.position();
    t.setPosition(at);
    ps->play(false);
    ps->emit(starsPerBurst);
    t.setPosition(home);
}

void StarBurst::update() {
    if (wait_ > 0) wait_ -= world().clock().unscaledDeltaTime();
    while (pending_ > 0 && wait_ <= kDue) {
        burst(played_);
        --pending_;
        // Adding keeps the overshoot: with interval 0.3, a wait of -0.4 fires two bursts and
        // leaves 0.2.
        wait_ += interval;
    }
}

void StarBurst::onDisable() {
    pending_ = 0;
    wait_ = 0;
}

void StarBurst::reflect(Fields& f) {
    f.field("starCount", starCount);
    f.field("starsPerBurst", starsPerBurst);
    f.field("interval", interval);
    f.field("points", points);
    f.field("color", color);
    f.field("speed", speed);
    f.field("size", size);
    f.field("spin", spin);
    f.field("lifetime", starLifetime);
}

void StarBurst::operations(Operations& ops) {
    ops.add("Reset", [this] { reset(); });
    ops.add("Play", [this](const Value& v) { play(std::holds_alternative<std::monostate>(v) ? starCount : Operations::asInt(v)); });
}

}  // namespace sb
