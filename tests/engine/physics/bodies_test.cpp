/*
 * Runs rigid bodies in a real world at 1/60 s per step and compares poses, velocities and journal
 * entries with values worked out by hand. Most scenes use the fixture's world w, while the table
 * of velocity cases and the repeat check build separate worlds so that gravity and bodies do not
 * carry over. Properties such as velocity or isKinematic are set first, then steps run, and only
 * then are results read. Balls carry no Recorder, so contacts with them show up only from the
 * other object's side.
 */
#include <cstring>

#include "physics_fixture.h"

namespace sb::test {
namespace {

using Bodies = PhysicsTest;

// Takes the world as a parameter, so tests that build their own WorldScope can use it as well as
// those using w.
GameObject& ball(World& w, const std::string& name, Vec3 position, float radius = 0.25f) {
    auto& go = w.create(name);
    go.transform().setPosition(position);
    go.addComponent<SphereCollider>().radius = radius;
    go.addComponent<Rigidbody>();
    return go;
}

TEST_F(Bodies, FallsUnderGravity) {
    auto& b = ball(*w, "Ball", Vec3(1, 100, 2));
    step(60);
    // Semi-implicit Euler: after n steps of h, the drop is g h² n (n + 1) / 2.
    const float h = float(kStep), n = 60;
    // With h = 1/60 and n = 60 this is 9.81 * 61 / 120 = 4.987, so the ball ends near 95.013. The
    // continuous formula g t² / 2 gives 4.905, which the 1e-3 tolerance would reject: the check
    // pins down the integration order too.
    const float drop = 9.81f * h * h * n * (n + 1) / 2;
    EXPECT_NEAR(b.transform().position().y, 100 - drop, 1e-3f);
    EXPECT_NEAR(b.getComponent<Rigidbody>()->velocity.y, -9.81f, 1e-3f);
    EXPECT_FLOAT_EQ(b.transform().position().x, 1);
    EXPECT_FLOAT_EQ(b.transform().position().z, 2);
}

TEST_F(Bodies, LandsOnASolidBoxAndRests) {
    box("Roof", Vec3(0, 0, 0), Vec3(4, 1, 4), false);
    auto& b = ball(*w, "Ball", Vec3(0, 3, 0));
    auto& body = *b.getComponent<Rigidbody>();
    body.setFreezeRotation(true);
    step(180);
    EXPECT_NEAR(b.transform().position().y, 0.5f + 0.25f, 0.02f);
    EXPECT_NEAR(glm::length(body.velocity), 0.f, 0.05f);

    // A box body dropped fast from high up lands on a thin slab instead of passing through it.
    box("Slab", Vec3(5, 0, 0), Vec3(2, 0.05f, 2), false);
    auto& crate = w->create("Crate");
    crate.transform().setPosition(Vec3(5, 0.6f, 0));
    crate.addComponent<BoxCollider>().size = Vec3(0.2f);
    auto& cb = crate.addComponent<Rigidbody>();
    cb.setFreezeRotation(true);
    // At 40 units/s one step covers 0.67, which would take the crate's centre from 0.6 to about
    // -0.07, already below the middle of the slab.
    cb.velocity = Vec3(0, -40, 0);
    step(120);
    EXPECT_NEAR(crate.transform().position().y, 0.025f + 0.1f, 0.02f);
}

TEST_F(Bodies, ARunnerReleasedToGravityFallsThroughTheLevelIntoTheKillZone) {
    // The runner's only collider is a trigger: released, it drops through the roof it stood on.
    box("Roof", Vec3(0, -0.5f, 0), Vec3(2, 1, 10), false, "Untagged", 8);
    box("Die2", Vec3(0, -40, 0), Vec3(100, 0.1f, 100), true, "Die2");
    // The runner's underside is at 0.2 - 0.15 = 0.05 and the roof's top at 0, so there is no
    // contact until gravity acts. That is why the journal is still empty after ten steps.
    auto& r = runner(Vec3(0.2f, 0.2f, 3));
    step(10);
    EXPECT_FLOAT_EQ(r.transform().position().y, 0.2f) << "kinematic: gravity does nothing";
    EXPECT_TRUE(journal.empty());

    r.getComponent<Rigidbody>()->isKinematic = false;
    // Falling 40 units takes about 2.9 s, or 171 steps, so 240 leave a margin. At 28 units/s a
    // step covers 0.47, more than zone and runner are high together (0.1 + 0.3), so end poses
    // alone could miss the contact.
    step(240);  // about 28 units/s when it meets the 0.1 thick kill zone
    EXPECT_EQ(journal, (std::vector<std::string>{"Roof<Runner", "Runner<Roof", "Die2<Runner", "Runner<Die2"}));
    EXPECT_LT(r.transform().position().y, -40);
    EXPECT_FLOAT_EQ(r.transform().position().x, 0.2f);
    EXPECT_FLOAT_EQ(r.transform().position().z, 3);

    r.getComponent<Rigidbody>()->isKinematic = true;  // made kinematic again it stays where it is
    const float y = r.transform().position().y;
    step(10);
    EXPECT_FLOAT_EQ(r.transform().position().y, y);
    EXPECT_EQ(r.getComponent<Rigidbody>()->velocity, Vec3(0));
}

TEST_F(Bodies, MovingTheTransformOfAFallingBodyTeleportsItAndKeepsItsVelocity) {
    auto& b = ball(*w, "Ball", Vec3(0, 50, 0));
    step(30);
    const float vy = b.getComponent<Rigidbody>()->velocity.y;
    b.transform().setPosition(Vec3(3, 60, 1));
    step();
    EXPECT_NEAR(b.transform().position().x, 3, 1e-5f);
    EXPECT_NEAR(b.transform().position().z, 1, 1e-5f);
    EXPECT_LT(b.transform().position().y, 60);
    // One step of gravity adds 9.81 / 60 = 0.16 to the fall speed. A velocity derived from the
    // 10-unit jump would be hundreds of units per second.
    EXPECT_NEAR(b.getComponent<Rigidbody>()->velocity.y, vy - 9.81f * float(kStep), 1e-3f);
}

TEST_F(Bodies, VelocityForcesDragGravitySwitchAndConstraints) {
    struct Case {
        const char* what;
        std::function<void(Rigidbody&)> setup;
        Vec3 expectedVelocity;  // after one second
    };
    // Each expected value follows from 60 steps of 1/60 s: an impulse of 4 on mass 2 gives 2, and
    // gravity of 2 along z gives 2. The frozen axis also loses the 5 it was given at the start.
    const std::vector<Case> cases = {
        {"no gravity keeps its velocity", [](Rigidbody& r) { r.useGravity = false; r.velocity = Vec3(1, 0, 0); }, {1, 0, 0}},
        {"impulse divided by mass",
         [](Rigidbody& r) {
             r.useGravity = false;
             r.mass = 2;
             r.addForce(Vec3(0, 0, 4), ForceMode::Impulse);
         },
         {0, 0, 2}},
        {"velocity change", [](Rigidbody& r) { r.useGravity = false; r.addForce(Vec3(0, 3, 0), ForceMode::VelocityChange); }, {0, 3, 0}},
        {"frozen y ignores gravity", [](Rigidbody& r) { r.constraints = kFreezePositionY; r.velocity = Vec3(0, 5, 1); }, {0, 0, 1}},
        {"settable world gravity", [](Rigidbody&) { physics().setGravity(Vec3(0, 0, 2)); }, {0, 0, 2}},
    };
    for (const auto& c : cases) {
        // A new world per case keeps the gravity set by the last one, and the earlier balls, out
        // of other results.
        WorldScope fresh;
        auto& b = ball(*fresh, "B", Vec3(0));
        auto& rb = *b.getComponent<Rigidbody>();
        c.setup(rb);
        for (int i = 0; i < 60; ++i) fresh->step(kStep);
        EXPECT_NEAR(glm::distance(rb.velocity, c.expectedVelocity), 0, 1e-3f) << c.what;
    }

    WorldScope fresh;
    auto& b = ball(*fresh, "Dragged", Vec3(0));
    auto& rb = *b.getComponent<Rigidbody>();
    rb.useGravity = false;
    rb.drag = 1;
    rb.velocity = Vec3(10, 0, 0);
    for (int i = 0; i < 60; ++i) fresh->step(kStep);
    // Drag 1 scales the velocity by 1 - 1/60 in each step, leaving about 3.648 after 60. The exact
    // exponential would give 3.679, outside the tolerance.
    EXPECT_NEAR(rb.velocity.x, 10 * std::pow(1 - 1 / 60.f, 60.f), 1e-3f);
}

TEST_F(Bodies, TimeScaleZeroHoldsBodiesButContactsStillCount) {
    auto& b = ball(*w, "Ball", Vec3(0, 5, 0));
    step(10);
    const Vec3 p = b.transform().position();
    w->clock().setTimeScale(0);
    step(10);
    EXPECT_EQ(b.transform().position(), p);
    // Ten steps dropped the ball by only 0.15, to about 4.85, so it lies inside this zone, which
    // spans 4.5 to 5.5.
    box("Zone", Vec3(0, 5, 0), Vec3(1), true);
    step();
    EXPECT_EQ(journal, std::vector<std::string>{"Zone<Ball"});
}

// Same scene, same steps: bit-identical poses and the same events.
TEST_F(Bodies, RunsRepeatExactly) {
    auto run = [] {
        WorldScope fresh;
        std::vector<std::string> heard;
        auto& floor = fresh->create("Floor");
        floor.addComponent<BoxCollider>().size = Vec3(6, 0.5f, 6);
        // The tilt makes the balls roll and collide, so the comparison covers contact solving and
        // not just free fall.
        floor.transform().setLocalEulerAngles(Vec3(0, 0, 8));
        auto& zone = fresh->create("Zone");
        zone.transform().setPosition(Vec3(0, 1, 0));
        zone.addComponent<BoxCollider>().isTrigger = true;
        zone.addComponent<Recorder>().journal = &heard;
        std::vector<GameObject*> balls;
        for (int i = 0; i < 6; ++i) {
            auto& b = ball(*fresh, numbered("B", i), Vec3(0.3f * i - 0.8f, 2 + 0.6f * i, 0.1f * i), 0.2f);
            b.addComponent<Recorder>().journal = &heard;
            balls.push_back(&b);
        }
        for (int i = 0; i < 300; ++i) fresh->step(kStep);
        std::vector<float> poses;
        for (auto* b : balls) {
            const Vec3 p = b->transform().position();
            poses.insert(poses.end(), {p.x, p.y, p.z});
        }
        return std::pair(heard, poses);
    };
    const auto first = run();
    const auto second = run();
    // Guards against two runs that agree only because nothing was heard.
    EXPECT_FALSE(first.first.empty());
    EXPECT_EQ(first.first, second.first);
    // Must stop the test on a mismatch, because memcmp below reads the first run's byte count from
    // both buffers.
    ASSERT_EQ(first.second.size(), second.second.size());
    EXPECT_EQ(std::memcmp(first.second.data(), second.second.data(), first.second.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace sb::test
