/*
 * Drives particle systems one fixed 1/60 s step at a time in a throwaway world and checks counts,
 * positions, velocities and colours against numbers worked out by hand. The fixture leaves its
 * system stopped and empty with emission off, so a test sets what it needs, calls play or emit,
 * then steps the world to make particles age and move. The last two tests build their own worlds:
 * one compares two runs from the same seed, the other times star bursts that borrow a particle
 * system.
 */
#include <gtest/gtest.h>

#include "engine/base/random.h"
#include "engine/core/world.h"
#include "engine/render/render.h"
#include "engine/time/clock.h"

namespace sb {
namespace {

constexpr double kStep = 1.0 / 60.0;

class Particles : public ::testing::Test {
protected:
    WorldScope w;
    GameObject* go = nullptr;
    ParticleSystem* ps = nullptr;

    // Adding the component starts it with default settings, so it is stopped first; the second
    // argument also drops particles already out. Zero speed, a point shape and a 100 s lifetime
    // then keep a particle alive where it was emitted, unless a test changes them.
    void SetUp() override {
        random().seed(7);
        go = &w->create("fx");
        ps = &go->addComponent<ParticleSystem>();  // plays at once: playOnAwake
        ps->stop(false, true);
        ps->startSpeed = {0, 0};
        ps->startLifetime = {100, 100};
        ps->emissionRate = 0;
        ps->shape = EmitShape::Point;
    }
    // Rounds to whole steps because the division may land just under one: 0.5 s is 30 steps, 2.9 s
    // is 174, and truncating could lose the last.
    void run(double seconds) {
        for (int i = 0, n = static_cast<int>(std::lround(seconds / kStep)); i < n; ++i) w->step(kStep);
    }
    // Particles store their position in simulation space, so the system's matrix is needed; the 1
    // in w lets its translation apply.
    Vec3 worldPos(std::size_t i) const { return Vec3(ps->simulationToWorld() * Vec4(ps->particles().at(i).position, 1)); }
};

TEST_F(Particles, EmissionRateCountsExactlyAndLifetimeEnds) {
    ps->emissionRate = 10;
    ps->play();
    run(1.0);
    EXPECT_EQ(ps->particleCount(), 10);
    run(2.0);
    EXPECT_EQ(ps->particleCount(), 30);
    // Clearing does not stop emission, so the next run refills without another play. At 10 per
    // second and a 0.5 s life about 5 are alive at once; the margin covers a birth or death on a
    // step boundary.
    ps->clear();
    ps->startLifetime = {0.5f, 0.5f};
    run(3.0);
    EXPECT_NEAR(ps->particleCount(), 5, 1);  // the last half second's worth
}

TEST_F(Particles, BurstsFireOncePerCycleAndANonLoopingSystemEnds) {
    ps->looping = false;
    ps->duration = 1;
    ps->startLifetime = {0.8f, 0.8f};
    ps->bursts = {{0.5f, 3}, {0.f, 5}};  // out of order on purpose
    ps->play();
    w->step(kStep);
    EXPECT_EQ(ps->particleCount(), 5);
    run(0.5);
    EXPECT_EQ(ps->particleCount(), 8);
    EXPECT_TRUE(ps->isPlaying());
    // Now about 1.017 s, past the duration. The first 5 died near 0.8 s, but the 3 born near 0.5 s
    // last until about 1.3 s and keep the system playing.
    run(0.5);
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->isPlaying());  // until its last particle dies
    run(1.0);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_TRUE(ps->isStopped());

    ps->looping = true;
    ps->startLifetime = {100, 100};
    ps->play();
    // Cycles start at 0, 1 and 2 s. Ending at 2.9 s stays short of a fourth, whose opening burst
    // would add 5 more.
    run(2.9);
    EXPECT_EQ(ps->particleCount(), 3 * 8);
}

TEST_F(Particles, StopLetsParticlesLiveOnPlayRestartsPauseFreezes) {
    ps->emissionRate = 30;
    ps->startSpeed = {1, 1};
    ps->play();
    run(0.5);
    const int before = ps->particleCount();
    ps->stop();
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_TRUE(ps->isAlive());
    run(0.5);
    EXPECT_EQ(ps->particleCount(), before);  // no new ones, none died (lifetime 100)

    // Pausing a stopped system keeps the stop underneath, so the first play below lifts the pause
    // and the second starts emission. Speed 1 makes the freeze visible in a position.
    ps->pause();
    Vec3 p0 = ps->particles()[0].position;
    run(0.5);
    EXPECT_EQ(ps->particles()[0].position, p0);
    ps->play();  // resumes the pause only
    EXPECT_FALSE(ps->isPlaying());
    ps->play();
    run(0.5);
    EXPECT_GT(ps->particleCount(), before);
    EXPECT_NE(ps->particles()[0].position, p0);

    float t = ps->time();
    ps->play();  // already playing: no restart
    EXPECT_EQ(ps->time(), t);
    ps->stop(true, true);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isAlive());
}

TEST_F(Particles, SimulationSpaces) {
    ps->simulationSpace = SimulationSpace::World;
    ps->emit(1);
    go->transform().setPosition({5, 0, 0});
    w->step(kStep);
    EXPECT_NEAR(worldPos(0).x, 0, 1e-5);  // left behind

    ps->clear();
    ps->simulationSpace = SimulationSpace::Local;
    ps->emit(1);
    go->transform().setPosition({8, 0, 0});
    w->step(kStep);
    EXPECT_NEAR(worldPos(0).x, 8, 1e-5);  // carried along

    auto& root = w->create("truck");
    go->transform().setParent(&root.transform());
    ps->clear();
    ps->simulationSpace = SimulationSpace::Custom;
    ps->customSimulationSpace = &root.transform();
    ps->emit(1);
    // The particle is born with the emitter at x = 8. Following the emitter would pull it to x =
    // 3; following the truck shifts it by 10 in z alone.
    Vec3 start = worldPos(0);
    go->transform().setLocalPosition({3, 0, 0});  // the emitter alone moves: fire stays with the truck
    root.transform().setPosition({0, 0, 10});     // the truck moves: the fire moves with it
    w->step(kStep);
    EXPECT_NEAR(glm::distance(worldPos(0), start + Vec3(0, 0, 10)), 0, 1e-4);
}

TEST_F(Particles, GravityScaleAndShapes) {
    ps->gravityModifier = 1;
    ps->simulationSpace = SimulationSpace::World;
    ps->emit(1);
    run(1.0);
    EXPECT_NEAR(ps->particles()[0].velocity.y, -9.81f, 1e-3);

    ps->clear();
    ps->gravityModifier = 0;
    ps->startSpeed = {2, 2};
    ps->startSize = {1, 1};
    ps->shape = EmitShape::Cone;
    // Zero angle and radius shrink the cone to one ray, so the launch velocity is exact: 2 x 0.5 =
    // 1 along world +x.
    ps->shapeAngle = 0;
    ps->shapeRadius = 0;
    go->transform().setEulerAngles({0, 90, 0});  // +z of the emitter is world +x
    go->transform().setLocalScale(Vec3(0.5f));
    ps->emit(4);
    for (const auto& p : ps->particles()) {
        EXPECT_NEAR(glm::distance(p.velocity, Vec3(1, 0, 0)), 0, 1e-4);  // half speed at half scale
        EXPECT_NEAR(p.size, 0.5f, 1e-5);
    }

    ps->clear();
    go->transform().setLocalScale(Vec3(1));
    ps->shape = EmitShape::Sphere;
    ps->shapeRadius = 2;
    ps->emit(200);
    for (std::size_t i = 0; i < ps->particles().size(); ++i) EXPECT_LE(glm::length(worldPos(i)), 2.0001f);

    ps->clear();
    ps->shape = EmitShape::Box;
    ps->shapeBox = {2, 4, 6};
    // Positions are in world space here, so the 90 degree turn must be undone before testing
    // axis-aligned bounds. The box holds full side lengths, hence limits of 1, 2 and 3.
    go->transform().setRotation(Quat(1, 0, 0, 0));
    ps->emit(200);
    for (const auto& p : ps->particles()) EXPECT_TRUE(std::fabs(p.position.x) <= 1 && std::fabs(p.position.y) <= 2 && std::fabs(p.position.z) <= 3);
    ps->maxParticles = 50;
    ps->clear();
    ps->emit(80);
    EXPECT_EQ(ps->particleCount(), 50);
}

TEST_F(Particles, ColourAndSizeOverLifetime) {
    ps->startLifetime = {2, 2};
    ps->startColor = {1, 0.5f, 0, 1};
    ps->colorOverLifetime = {{0, {1, 1, 1, 1}}, {0.5f, {1, 1, 1, 0.5f}}, {1, {0, 0, 0, 0}}};
    ps->sizeOverLifetime = {1, 0};
    ps->emit(1);
    run(0.5);  // a quarter of its life
    const Particle& p = ps->particles()[0];
    Color c = ps->colorOf(p);
    EXPECT_NEAR(c.a, 0.75f, 1e-3);
    EXPECT_NEAR(c.g, 0.5f, 1e-3);
    EXPECT_NEAR(ps->sizeOf(p), 0.75f, 1e-3);
    // At 1.5 s of 2 the age is 0.75, midway between the last two keys, so red has fallen from 1 to
    // 0.5.
    run(1.0);
    EXPECT_NEAR(ps->colorOf(ps->particles()[0]).r, 0.5f, 1e-3);
}

TEST_F(Particles, ScaledTimeFreezesUnscaledDoesNot) {
    ps->emissionRate = 10;
    ps->play();
    w->clock().setTimeScale(0);
    run(1.0);
    EXPECT_EQ(ps->particleCount(), 0);
    // The switch counts from here on: the frozen second is not made up, so 10 particles and not
    // 20.
    ps->useUnscaledTime = true;
    run(1.0);
    EXPECT_EQ(ps->particleCount(), 10);
}

TEST_F(Particles, EnableRestartsDisableClearsChildrenFollow) {
    ps->playOnAwake = true;
    ps->emissionRate = 10;
    ps->play();
    run(0.5);
    go->setActive(false);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
    go->setActive(true);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_EQ(ps->time(), 0.f);

    auto& child = w->create("spark", &go->transform()).addComponent<ParticleSystem>();
    child.stop();
    ps->stop();
    ps->play(false);
    EXPECT_FALSE(child.isPlaying());
    // The parent is already playing, yet play still reaches the child, unlike play(false) above.
    ps->play();
    EXPECT_TRUE(child.isPlaying());
    ps->call("Stop");
    EXPECT_FALSE(child.isPlaying());
    // No step has run since the system was enabled again, so it holds exactly these 4; emit works
    // while stopped.
    ps->call("Emit", 4);
    EXPECT_EQ(ps->particleCount(), 4);
}

TEST(ParticleDeterminism, SameSeedSameParticles) {
    // Reseeding before the system exists gives both runs the same draws for cone, speed, size and
    // lifetime.
    auto runOnce = [] {
        WorldScope w;
        random().seed(42);
        auto& ps = w->create("fx").addComponent<ParticleSystem>();
        ps.shape = EmitShape::Cone;
        ps.startSpeed = {1, 3};
        ps.startSize = {0.1f, 0.4f};
        ps.startLifetime = {0.5f, 2};
        ps.emissionRate = 40;
        ps.gravityModifier = 0.3f;
        for (int i = 0; i < 120; ++i) w->step(kStep);
        std::vector<float> out;
        for (const auto& p : ps.particles()) out.insert(out.end(), {p.position.x, p.position.y, p.position.z, p.size, p.age});
        return out;
    };
    auto a = runOnce();
    auto b = runOnce();
    // Two empty lists would also compare equal.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST(StarBurstEffect, OneBurstPerStarInRealTimeAndReset) {
    WorldScope w;
    auto& go = w->create("stars");
    auto& a = w->create("a");
    a.transform().setPosition({-1, 2, 0});
    auto& b = w->create("b");
    b.transform().setPosition({1, 2, 0});
    auto& burst = go.addComponent<StarBurst>();
    burst.points = {&a.transform(), &b.transform()};
    burst.starsPerBurst = 10;
    burst.interval = 0.3f;
    ParticleSystem* ps = burst.particles();
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->particleCount(), 0);

    w->clock().setTimeScale(0);  // the results screen may show while the game is paused
    burst.call("Play", 3);
    EXPECT_EQ(burst.burstsPlayed(), 1);
    EXPECT_EQ(ps->particleCount(), 10);
    for (const auto& p : ps->particles()) EXPECT_NEAR(glm::distance(p.position, Vec3(-1, 2, 0)), 0, 1e-5);
    EXPECT_EQ(go.transform().position(), Vec3(0));  // the emitter went back home
    // 18 steps make 0.3 s, one interval. The first burst needed no step: it fired inside the Play
    // call.
    for (int i = 0; i < 18; ++i) w->step(kStep);
    EXPECT_EQ(burst.burstsPlayed(), 2);
    for (int i = 0; i < 18; ++i) w->step(kStep);
    EXPECT_EQ(burst.burstsPlayed(), 3);
    EXPECT_EQ(burst.burstsPending(), 0);
    EXPECT_GT(ps->particleCount(), 0);

    burst.play(2);
    burst.call("Reset");
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_EQ(burst.burstsPending(), 0);
    // One second is well past the 0.3 s interval, so a burst still waiting would have shown up.
    for (int i = 0; i < 60; ++i) w->step(kStep);
    EXPECT_EQ(burst.burstsPlayed(), 0);
    EXPECT_EQ(ps->particleCount(), 0);
}

}  // namespace
}  // namespace sb
