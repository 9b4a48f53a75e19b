#pragma once
// ParticleSystem: camera-facing textured quads emitted from a shape, simulated per frame.
//
// Time. The world's particle system step runs in Phase::AfterUpdate (order 400, after tweens and
// animators have moved the emitters) with the scaled frame time, or the unscaled one when
// `useUnscaledTime` is set; at time scale 0 scaled systems freeze. All random draws come from
// sb::random(), in a fixed order, so a seeded run repeats its particles exactly.
//
// Playback:
//   play()   starts emitting from the beginning of a cycle (after `startDelay`); does nothing when
//            already playing; resumes a paused system without restarting it.
//   stop()   stops emitting; live particles finish their lives (stop(true, true) also clears them).
//            isPlaying() is false from then on; isAlive() stays true while particles remain.
//   pause()  freezes emission and particles until play().
//   clear()  removes live particles; emission state is unchanged.
//   emit(n)  emits n particles at once, playing or not.
// play, stop, pause and clear act on the active child particle systems too unless told otherwise.
// A system that is not `looping` stops emitting after `duration`, and stops playing (isPlaying false)
// once its last particle has died. `playOnAwake` plays the system each time it is enabled; disabling the
// object stops it and clears its particles (pooled effects start fresh each time they are shown).
//
// Space. `World`: particles keep their world positions when the emitter moves. `Local`: they move with
// the emitter's transform. `Custom`: they move with `customSimulationSpace` (a transform), e.g. the root
// of a moving prop so that fire already emitted travels with it; a missing custom transform acts as World.
// Scale: the emitter's lossy scale scales the shape, the start speed and the start size (so an effect
// placed at scale 0.5 is half as big).
//
// Shapes emit from the emitter's position, pointing along its +z axis for the cone:
//   Point     at the origin, in random directions
//   Cone      from a disc of `shapeRadius`, directions spread up to `shapeAngle` degrees from +z
//   Sphere    inside a sphere of `shapeRadius`, directions outwards
//   Box       inside a box of `shapeBox` (full size), directions along +z
// Particles are drawn in the transparent pass (alpha or additive as their material says; a soft white
// disc with alpha blending when there is no material), sorted back to front within the system.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/render_slot.h"
#include "engine/render/material.h"

namespace sb {

enum class SimulationSpace { Local, World, Custom };
enum class EmitShape { Point, Cone, Sphere, Box };

struct ParticleBurst {
    float time = 0;  // seconds into the cycle
    int count = 10;
    void reflect(Fields& f) {
        f.field("time", time);
        f.field("count", count);
    }
};

struct ColorKey {
    float time = 0;  // 0..1 of the particle's life
    Color color;
    void reflect(Fields& f) {
        f.field("time", time);
        f.field("color", color);
    }
};

struct Particle {
    Vec3 position{0};  // in the simulation space
    Vec3 velocity{0};  // units per second, in the simulation space
    float age = 0;
    float lifetime = 1;
    float size = 1;
    float rotation = 0;         // degrees about the view axis
    float angularVelocity = 0;  // degrees per second
    Color color;
};

class ParticleSystem : public ComponentOf<ParticleSystem> {
public:
    static constexpr const char* kTypeName = "ParticleSystem";

    // ---- main ----
    float duration = 5.f;  // seconds of one emission cycle
    bool looping = true;
    bool playOnAwake = true;
    float startDelay = 0.f;
    Vec2 startLifetime{5, 5};  // seconds, random in [x, y]
    Vec2 startSpeed{5, 5};     // units per second
    Vec2 startSize{1, 1};      // world units
    Vec2 startRotation{0, 0};  // degrees
    Vec2 angularVelocity{0, 0};  // degrees per second
    Color startColor{1, 1, 1, 1};
    bool randomColor = false;  // random blend between startColor and startColor2
    Color startColor2{1, 1, 1, 1};
    float gravityModifier = 0.f;  // times (0, -9.81, 0)
    SimulationSpace simulationSpace = SimulationSpace::Local;
    Ref<Transform> customSimulationSpace;
    bool useUnscaledTime = false;
    int maxParticles = 1000;
    // ---- emission ----
    float emissionRate = 10.f;  // particles per second while emitting
    std::vector<ParticleBurst> bursts;
    // ---- shape ----
    EmitShape shape = EmitShape::Cone;
    float shapeAngle = 25.f;   // degrees
    float shapeRadius = 1.f;   // world units
    Vec3 shapeBox{1, 1, 1};    // world units
    // ---- over lifetime ----
    std::vector<ColorKey> colorOverLifetime;  // multiplies the start colour; empty: none
    Vec2 sizeOverLifetime{1, 1};              // size multiplier at birth and at death (linear)
    // ---- drawing ----
    AssetRef<Material> material;
    bool fog = false;

    void play(bool withChildren = true);
    void stop(bool withChildren = true, bool clearParticles = false);
    void pause(bool withChildren = true);
    void clear(bool withChildren = true);
    void emit(int count);
    // Advances this system alone by `dt` seconds (the world step calls it).
    void simulate(float dt);

    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    bool isEmitting() const { return playing_ && !paused_ && !emissionDone_; }
    bool isStopped() const { return !playing_ && particles_.empty(); }
    bool isAlive() const { return playing_ || !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    float time() const { return static_cast<float>(time_); }  // seconds into the current cycle
    // The local-to-world matrix of the simulation space (identity for World).
    Mat4 simulationToWorld() const;
    // A particle's colour at its age (start colour times the gradient).
    Color colorOf(const Particle& p) const;
    float sizeOf(const Particle& p) const;

    void reflect(Fields& f) override;
    void operations(Operations& ops) override;
    void onEnable() override;
    void onDisable() override;

    RenderSlot renderSlot;  // internal

private:
    void emitOne(const Mat4& emitterToSim, float scale);
    void applyToChildren(void (ParticleSystem::*fn)());
    void playSelf();
    void stopSelf();
    void stopAndClearSelf();
    void pauseSelf();
    void clearSelf();

    std::vector<Particle> particles_;
    bool playing_ = false;
    bool paused_ = false;
    bool emissionDone_ = false;
    double time_ = 0;  // into the cycle
    float delayLeft_ = 0;
    long long emittedInCycle_ = 0;  // by the emission rate
    std::size_t nextBurst_ = 0;
};

}  // namespace sb
