// Physics step and query costs on a level-sized world: 2,000 static solid colliders (platforms and
// decorations), 500 thin triggers along the route and one kinematic runner moving forward through them.
// Each iteration is one world frame at 60 Hz (only the physics system and the runner's mover run).
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/time/clock.h"

namespace {

using namespace sb;

constexpr float kStep = 1.f / 60.f;
constexpr float kRouteLength = 1000.f;

struct Mover : ComponentOf<Mover> {
    static constexpr const char* kTypeName = "BenchMover";
    float speed = 10;
    void update() override {
        Vec3 p = transform().position();
        p.z += speed * world().clock().deltaTime();
        if (p.z > kRouteLength) p.z = 0;  // back to the start: a jump, not a sweep
        transform().setPosition(p);
    }
};

struct Counter : ComponentOf<Counter> {
    static constexpr const char* kTypeName = "BenchCounter";
    long* hits = nullptr;
    void onTriggerEnter(Collider&) override { ++*hits; }
};

struct Level {
    explicit Level(int movingProps, bool fallingBodies) {
        for (int i = 0; i < 2000; ++i) {
            auto& go = w->create("Static");
            go.layer = 8;
            go.transform().setPosition(Vec3((i % 5 - 2) * 1.5f, -0.5f - (i % 3), (i / 5) * 2.5f));
            go.addComponent<BoxCollider>().size = Vec3(1.2f, 1, 2.4f);
        }
        for (int i = 0; i < 500; ++i) {
            auto& go = w->create("Trigger");
            go.tag = "star";
            go.transform().setPosition(Vec3(0, 0.5f, i * 2.f + 1));
            auto& c = go.addComponent<BoxCollider>();
            c.isTrigger = true;
            c.size = Vec3(1, 1, 0.2f);
            if (i < movingProps) props.push_back(&go);  // moving poles: swung sideways every frame
        }
        runner = &w->create("Runner");
        runner->tag = "Player";
        runner->transform().setPosition(Vec3(0, 0.5f, 0));
        runner->addComponent<BoxCollider>().isTrigger = true;
        runner->getComponent<BoxCollider>()->size = Vec3(0.3f, 1, 0.3f);
        runner->addComponent<Rigidbody>().isKinematic = true;
        runner->addComponent<Mover>();
        runner->addComponent<Counter>().hits = &hits;
        if (fallingBodies)
            for (int i = 0; i < 3; ++i) {
                auto& b = w->create("Falling");
                b.transform().setPosition(Vec3(i, 50, 10));
                b.addComponent<SphereCollider>().radius = 0.2f;
                b.addComponent<Rigidbody>().useGravity = false;
                b.getComponent<Rigidbody>()->velocity = Vec3(0, 0, 5);
            }
        w->step(kStep);
    }
    void frame() {
        const float t = float(w->clock().time());
        for (std::size_t i = 0; i < props.size(); ++i)
            props[i]->transform().setPosition(Vec3(std::sin(t + float(i)) * 0.3f, 0.5f, float(i) * 2.f + 1));
        w->step(kStep);
    }
    WorldScope w;
    GameObject* runner = nullptr;
    std::vector<GameObject*> props;
    long hits = 0;
};

void report(benchmark::State& state, Level& level) {
    state.counters["colliders"] = double(level.w->ext<Physics>().colliderCount());
    state.counters["events/s"] = benchmark::Counter(double(level.hits), benchmark::Counter::kIsRate);
}

void stepStaticLevel(benchmark::State& state) {
    Level level(0, false);
    for (auto _ : state) level.frame();
    report(state, level);
}
BENCHMARK(stepStaticLevel)->Unit(benchmark::kMicrosecond);

// The same frame with the physics system taken out: what the world's own loops cost for these objects.
void frameWithoutPhysics(benchmark::State& state) {
    Level level(0, false);
    level.w->removeSystem("physics");
    for (auto _ : state) level.frame();
}
BENCHMARK(frameWithoutPhysics)->Unit(benchmark::kMicrosecond);

void stepWithMovingProps(benchmark::State& state) {
    Level level(50, false);
    for (auto _ : state) level.frame();
    report(state, level);
}
BENCHMARK(stepWithMovingProps)->Unit(benchmark::kMicrosecond);

void stepWithNonKinematicBodies(benchmark::State& state) {
    Level level(0, true);
    for (auto _ : state) level.frame();
    report(state, level);
}
BENCHMARK(stepWithNonKinematicBodies)->Unit(benchmark::kMicrosecond);

// The ground check: straight down from the runner, ground layer only (poses re-read first).
void groundRaycast(benchmark::State& state) {
    Level level(0, false);
    Physics& p = level.w->ext<Physics>();
    for (auto _ : state) {
        auto hit = p.raycast(level.runner->transform().position(), Vec3(0, -1, 0), 10, 1u << 8);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(groundRaycast)->Unit(benchmark::kMicrosecond);

// The star sweep: a tiny sphere cast forward, triggers included.
void starSphereCast(benchmark::State& state) {
    Level level(0, false);
    Physics& p = level.w->ext<Physics>();
    for (auto _ : state) {
        auto hit = p.sphereCast(level.runner->transform().position(), 0.02f, Vec3(0, 0, 1), 0.1f,
                                LayerMask::kAllLayers, QueryTriggers::Collide);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(starSphereCast)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
