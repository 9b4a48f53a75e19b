/*
 * Simulates particles on the CPU: each step first moves, ages and removes the live ones, then
 * emits new ones from the bursts and the steady rate of the current cycle. Particles are stored in
 * the simulation space, and simulationToWorld() leads from there to the world. Three flags steer
 * playback: playing_ lasts until emission is over and the last particle is gone, emissionDone_
 * ends emission, and paused_ freezes everything. The public controls act on one system or on the
 * whole child hierarchy through the matching Self methods.
 */
#include "engine/render/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/base/random.h"
#include "engine/core/game_object.h"
#include "engine/render/render_world.h"

namespace sb {
namespace {

constexpr float kPi = 3.14159265358979f;
const Vec3 kGravity{0, -9.81f, 0};

// Equal ends return the constant without drawing a random number.
float between(const Vec2& r) { return r.x == r.y ? r.x : random().range(r.x, r.y); }

// Uniform over the sphere: equal slices of z cover equal areas, so z and the angle can be drawn
// independently. z = 0.6 leaves a circle of radius 0.8. The max() keeps rounding from putting a
// negative number under the root.
Vec3 randomDirection() {
    float z = random().range(-1.f, 1.f);
    float a = random().range(0.f, 2 * kPi);
    float s = std::sqrt(std::max(0.f, 1 - z * z));
    return {s * std::cos(a), s * std::sin(a), z};
}

// One number for a scale that may differ by axis or be mirrored: (2, -2, 5) gives 3.
float meanScale(const Vec3& s) { return (std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z)) / 3.f; }

Color lerp(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Color mul(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

Mat4 ParticleSystem::simulationToWorld() const {
    switch (simulationSpace) {
    case SimulationSpace::Local: return transform().localToWorld();
    case SimulationSpace::Custom:
        if (auto* t = customSimulationSpace.get()) return t->localToWorld();
        // A custom space with no transform set behaves like world space.
        return Mat4(1);
    case SimulationSpace::World: break;
    }
    return Mat4(1);
}

// Expects the keys in ascending time. The colour is held before the first key and after the last,
// and blended between: with keys at 0.2 and 0.6, t = 0.3 is a quarter of the way. The result tints
// the particle's own start colour.
Color ParticleSystem::colorOf(const Particle& p) const {
    if (colorOverLifetime.empty()) return p.color;
    float t = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.f, 1.f) : 1.f;
    const ColorKey* prev = nullptr;
    for (const auto& k : colorOverLifetime) {
        if (t <= k.time) {
            if (!prev || k.time <= prev->time) return mul(p.color, k.color);
            return mul(p.color, lerp(prev->color, k.color, (t - prev->time) / (k.time - prev->time)));
        }
        prev = &k;
    }
    return mul(p.color, colorOverLifetime.back().color);
}

float ParticleSystem::sizeOf(const Particle& p) const {
    float t = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.f, 1.f) : 1.f;
    // x is the factor at birth and y at the end of life: size 2 with (1, 0) is 1 at half its
    // lifetime.
    float s = p.size * (sizeOverLifetime.x + (sizeOverLifetime.y - sizeOverLifetime.x) * t);
    // In local space the scale is applied here, so live particles follow a change of scale; in the
    // other spaces emitOne() fixed it at birth.
    if (simulationSpace == SimulationSpace::Local) s *= meanScale(transform().lossyScale());
    return s;
}

void ParticleSystem::emitOne(const Mat4& emitterToSim, float scale) {
    // At the limit the particle is dropped. simulate() still counts it as emitted, so it is not
    // made up for later.
    if (static_cast<int>(particles_.size()) >= maxParticles) return;
    Particle p;
    p.lifetime = std::max(between(startLifetime), 1e-3f);
    float speed = between(startSpeed);
    p.size = between(startSize);
    p.rotation = between(startRotation);
    p.angularVelocity = between(angularVelocity);
    p.color = randomColor ? lerp(startColor, startColor2, random().value01()) : startColor;

    Vec3 pos{0}, dir{0, 0, 1};
    switch (shape) {
    case EmitShape::Point: dir = randomDirection(); break;
    case EmitShape::Cone: {
        float u = random().value01();
        float a = random().range(0.f, 2 * kPi);
        float f = std::sqrt(u);  // uniform over the disc
        Vec2 radial{std::cos(a), std::sin(a)};
        // With a shape angle of 30 and u = 0.25, f is 0.5: the particle starts halfway to the rim
        // and tilts by 15 degrees. A zero radius has no rim distance to follow, so the tilt gets
        // its own random draw.
        pos = Vec3(radial * (f * shapeRadius), 0);
        // Tilted outwards with the distance from the axis, so the cone opens to `shapeAngle` at its rim.
        float tilt = glm::radians(std::clamp(shapeAngle, 0.f, 90.f)) * (shapeRadius > 0 ? f : std::sqrt(random().value01()));
        dir = {radial.x * std::sin(tilt), radial.y * std::sin(tilt), std::cos(tilt)};
        break;
    }
    case EmitShape::Sphere: {
        dir = randomDirection();
        // The cube root spreads the points evenly through the volume: a draw of 0.125 lands at
        // half the radius.
        float r = shapeRadius * std::cbrt(random().value01());
        pos = dir * r;
        break;
    }
    case EmitShape::Box:
        pos = {random().range(-0.5f, 0.5f) * shapeBox.x, random().range(-0.5f, 0.5f) * shapeBox.y,
               random().range(-0.5f, 0.5f) * shapeBox.z};
        break;
    }
    p.position = Vec3(emitterToSim * Vec4(pos, 1));
    // The 3x3 part leaves out the translation, which must move the position but not a direction.
    Vec3 v = glm::mat3(emitterToSim) * dir;
    float len = glm::length(v);
    if (simulationSpace == SimulationSpace::Local) {
        p.velocity = dir * speed;  // the transform scales it when drawn
    } else {
        // A zero scale can flatten the direction to nothing; the particle then stands still
        // instead of getting NaN.
        p.velocity = len > 0 ? v / len * speed * scale : Vec3(0);
        p.size *= scale;
    }
    particles_.push_back(p);
}

// Works whether or not the system is playing, and simulate() moves the particles either way unless
// paused. The pose is read once, so all particles of a call start from the same one.
void ParticleSystem::emit(int count) {
    if (count <= 0) return;
    Mat4 toSim(1);
    float scale = meanScale(transform().lossyScale());
    if (simulationSpace != SimulationSpace::Local) {
        // Directions are normalised after this (the speed takes the scale instead).
        toSim = glm::inverse(simulationToWorld()) * transform().localToWorld();
    }
    for (int i = 0; i < count; ++i) emitOne(toSim, scale);
}

void ParticleSystem::simulate(float dt) {
    if (paused_ || dt <= 0) return;
    // Move and age what is alive.
    Vec3 g = kGravity * gravityModifier;
    // Gravity is a world acceleration but velocities live in simulation space. For a local emitter
    // scaled by 2, 9.81 becomes 4.905, which is drawn as 9.81 again.
    if (simulationSpace != SimulationSpace::World && gravityModifier != 0) g = glm::inverse(glm::mat3(simulationToWorld())) * g;
    for (std::size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle fills the gap, and i stays put so that it is processed as well.
            // Particle order is therefore not stable.
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        p.velocity += g * dt;
        p.position += p.velocity * dt;
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
    // Emission.
    if (playing_ && !emissionDone_) {
        float t = dt;
        if (delayLeft_ > 0) {
            // Only the rest of the step emits: a delay of 0.04 in a step of 0.1 leaves 0.06.
            float used = std::min(delayLeft_, t);
            delayLeft_ -= used;
            t -= used;
        }
        // The lower limit keeps a zero duration from looping forever below.
        const double cycle = std::max(duration, 1e-3f);
        const double rate = std::max(emissionRate, 0.f);
        std::vector<const ParticleBurst*> order;
        for (auto& b : bursts) order.push_back(&b);
        // nextBurst_ counts into this sorted order, so adding or retiming bursts in mid-cycle
        // changes which ones count as fired. Equal times keep their list order.
        std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->time < b->time; });
        double left = t;
        while (left > 0 && !emissionDone_) {
            // A step is cut at the cycle's end: with duration 1, time 0.9 and 0.3 left, it runs
            // 0.1 and then 0.2 in the next cycle.
            double step = std::min(left, cycle - time_);
            double end = time_ + step;
            bool cycleEnds = end >= cycle - 1e-6;
            // A burst exactly at end waits for the next step. The end of the cycle fires whatever
            // remains, including bursts timed at or after the duration.
            while (nextBurst_ < order.size() && (order[nextBurst_]->time < end || cycleEnds)) {
                emit(order[nextBurst_]->count);
                ++nextBurst_;
            }
            // Counted from the start of the cycle, so sums of frame times cannot lose a particle.
            auto due = static_cast<long long>(std::floor(rate * (cycleEnds ? cycle : end) + 1e-4));
            if (due > emittedInCycle_) {
                emit(static_cast<int>(due - emittedInCycle_));
                emittedInCycle_ = due;
            }
            time_ = end;
            left -= step;
            if (cycleEnds) {
                if (looping) {
                    time_ = 0;
                    nextBurst_ = 0;
                    emittedInCycle_ = 0;
                } else {
                    time_ = cycle;
                    emissionDone_ = true;
                }
            }
        }
    }
    // Until this point playSelf() does nothing, so a one-shot effect restarts only after its last
    // particle has died.
    if (playing_ && emissionDone_ && particles_.empty()) playing_ = false;
}

// After a pause this resumes where it stopped. A real start resets the cycle but leaves older
// particles alive.
void ParticleSystem::playSelf() {
    if (paused_) {
        paused_ = false;
        return;
    }
    if (playing_) return;
    playing_ = true;
    emissionDone_ = false;
    time_ = 0;
    delayLeft_ = std::max(startDelay, 0.f);
    emittedInCycle_ = 0;
    nextBurst_ = 0;
}

// Live particles fly on until they expire; clearing paused_ keeps them from staying frozen.
void ParticleSystem::stopSelf() {
    playing_ = false;
    paused_ = false;
    emissionDone_ = true;
}

void ParticleSystem::stopAndClearSelf() {
    stopSelf();
    clearSelf();
}

void ParticleSystem::pauseSelf() {
    // With nothing to freeze the flag stays off, as it would make the next playSelf() merely
    // unpause instead of start.
    if (playing_ || !particles_.empty()) paused_ = true;
}

void ParticleSystem::clearSelf() { particles_.clear(); }

void ParticleSystem::applyToChildren(void (ParticleSystem::*fn)()) {
    for (auto* ps : gameObject().getComponentsInChildren<ParticleSystem>()) (ps->*fn)();
}

void ParticleSystem::play(bool withChildren) {
    if (withChildren) applyToChildren(&ParticleSystem::playSelf);
    else playSelf();
}

void ParticleSystem::stop(bool withChildren, bool clearParticles) {
    auto fn = clearParticles ? &ParticleSystem::stopAndClearSelf : &ParticleSystem::stopSelf;
    if (withChildren) applyToChildren(fn);
    else (this->*fn)();
}

void ParticleSystem::pause(bool withChildren) {
    if (withChildren) applyToChildren(&ParticleSystem::pauseSelf);
    else pauseSelf();
}

void ParticleSystem::clear(bool withChildren) {
    if (withChildren) applyToChildren(&ParticleSystem::clearSelf);
    else clearSelf();
}

void ParticleSystem::reflect(Fields& f) {
    f.field("duration", duration);
    f.field("looping", looping);
    f.field("playOnAwake", playOnAwake);
    f.field("startDelay", startDelay);
    f.field("startLifetime", startLifetime);
    f.field("startSpeed", startSpeed);
    f.field("startSize", startSize);
    f.field("startRotation", startRotation);
    f.field("angularVelocity", angularVelocity);
    f.field("startColor", startColor);
    f.field("randomColor", randomColor);
    f.field("startColor2", startColor2);
    f.field("gravityModifier", gravityModifier);
    f.field("simulationSpace", simulationSpace);
    f.field("customSimulationSpace", customSimulationSpace);
    f.field("useUnscaledTime", useUnscaledTime);
    f.field("maxParticles", maxParticles);
    f.field("emissionRate", emissionRate);
    f.field("bursts", bursts);
    f.field("shape", shape);
    f.field("shapeAngle", shapeAngle);
    f.field("shapeRadius", shapeRadius);
    f.field("shapeBox", shapeBox);
    f.field("colorOverLifetime", colorOverLifetime);
    f.field("sizeOverLifetime", sizeOverLifetime);
    f.field("material", material);
    f.field("fog", fog);
}

void ParticleSystem::operations(Operations& ops) {
    ops.add("Play", [this] { play(); });
    ops.add("Stop", [this] { stop(); });
    ops.add("Pause", [this] { pause(); });
    ops.add("Clear", [this] { clear(); });
    ops.addInt("Emit", [this](int n) { emit(n); });
}

void ParticleSystem::onEnable() {
    RenderWorld::current().add(*this);
    // Starts this system alone, so that others in the hierarchy follow their own playOnAwake.
    if (playOnAwake) playSelf();
}

void ParticleSystem::onDisable() {
    // Resets the playback flags too, so that enabling again with playOnAwake starts afresh.
    stopAndClearSelf();
    if (renderSlot.world) renderSlot.world->remove(*this);
}

}  // namespace sb
