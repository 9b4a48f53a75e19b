// Colliders enter the broadphase in batches and the step skips transforms whose change count stayed;
// these cases are where either shortcut would lose a collider, a move or an event.
#include <set>

#include "physics_fixture.h"

namespace sb::test {
namespace {

using ChangeTracking = PhysicsTest;

// What physics relies on: an unchanged count means an unchanged world pose, whoever changed it.
TEST_F(ChangeTracking, TransformChangeCountMovesWithEveryWorldChange) {
    auto& parent = w->create("Parent");
    auto& child = w->create("Child", &parent.transform());
    auto& other = w->create("Other");
    Transform& p = parent.transform();
    Transform& c = child.transform();

    std::uint64_t seen = c.changeCount();
    EXPECT_EQ(c.changeCount(), seen) << "reading changes nothing";
    const std::uint64_t parentSeen = p.changeCount();
    c.setLocalPosition(Vec3(1, 0, 0));
    EXPECT_EQ(p.changeCount(), parentSeen) << "a child's move leaves its parent alone";

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"own position", [&] { c.setLocalPosition(Vec3(2, 0, 0)); }},
        {"parent moved", [&] { p.setPosition(Vec3(0, 3, 0)); }},
        {"parent moved twice with no read between", [&] {
             p.setPosition(Vec3(0, 4, 0));
             p.setLocalScale(Vec3(2));
         }},
        {"child moved, then its parent, no read between", [&] {
             c.setLocalRotation(eulerToQuat(Vec3(0, 90, 0)));
             p.setPosition(Vec3(5, 0, 0));
         }},
        {"reparented", [&] { c.setParent(&other.transform(), false); }},
    };
    for (const auto& k : cases) {
        seen = c.changeCount();
        const Mat4 before = c.localToWorld();
        k.change();
        const std::uint64_t now = c.changeCount();
        EXPECT_NE(now, seen) << k.what;
        EXPECT_NE(c.localToWorld(), before) << k.what;
        EXPECT_EQ(c.changeCount(), now) << k.what << ": stays until the next change";
    }
}

TEST_F(ChangeTracking, CollidersMovedThroughTheirParentCountForQueriesAndContacts) {
    auto& rig = w->create("Rig");
    auto& wall = w->create("Wall", &rig.transform());
    wall.addComponent<BoxCollider>().size = Vec3(2, 0.2f, 2);
    wall.transform().setLocalPosition(Vec3(0, 1, 0));
    auto down = [&] {
        auto hit = phys().raycast(Vec3(0, 5, 0), Vec3(0, -1, 0), 10);
        return hit ? hit->distance : -1.f;
    };
    step();
    EXPECT_NEAR(down(), 3.9f, 1e-4f);

    rig.transform().setPosition(Vec3(0, 2, 0));  // only the parent moves, no step in between
    EXPECT_NEAR(down(), 1.9f, 1e-4f);
    rig.transform().setPosition(Vec3(0));  // back to the very pose the step saw
    EXPECT_NEAR(down(), 3.9f, 1e-4f);

    phys().autoSyncTransforms = false;
    rig.transform().setPosition(Vec3(0, 2, 0));
    step();
    EXPECT_NEAR(down(), 1.9f, 1e-4f) << "the step re-read it";
    phys().autoSyncTransforms = true;

    auto& elsewhere = w->create("Elsewhere");
    elsewhere.transform().setPosition(Vec3(10, 0, 0));
    wall.transform().setParent(&elsewhere.transform(), false);
    EXPECT_EQ(down(), -1.f) << "reparented away from the ray";

    // A trigger carried by its parent onto a runner at rest.
    auto& carrier = w->create("Carrier");
    auto& gate = box("Gate", Vec3(0, 0, 5), Vec3(1, 1, 0.2f), true);
    gate.transform().setParent(&carrier.transform());
    runner(Vec3(0, 0, 0));
    step(3);
    EXPECT_TRUE(journal.empty());
    carrier.transform().setPosition(Vec3(0, 0, -5));
    step();
    EXPECT_EQ(journal, (std::vector<std::string>{"Gate<Runner", "Runner<Gate"}));
}

// The star row of a level, placed in one frame ahead of a runner already on its way (copies made under
// an inactive parent, then activated, like the pool's); the game's sweep looks ahead with
// autoSyncTransforms off in that same frame. Some stars are disabled or destroyed before any step or
// query took them in.
TEST_F(ChangeTracking, ARowPlacedInOneFrameIsSeenAtOnceAndEachStarFiresOnce) {
    auto& r = runner(Vec3(0, 0, -1));
    step();
    constexpr int kStars = 300;
    auto& row = w->create("Row");
    row.setActive(false);
    std::vector<GameObject*> stars;
    for (int i = 0; i < kStars; ++i) {
        auto& s = w->create(numbered("Star", i), &row.transform());
        s.tag = "star";
        s.transform().setPosition(Vec3(0, 0, 0.5f * float(i)));
        auto& c = s.addComponent<BoxCollider>();
        c.isTrigger = true;
        c.size = Vec3(0.5f, 0.5f, 0.1f);
        s.addComponent<Recorder>().journal = &journal;
        stars.push_back(&s);
    }
    row.setActive(true);
    std::set<std::string> gone;
    for (int i = 3; i < kStars; i += 7) {
        stars[i]->getComponent<BoxCollider>()->setEnabled(false);
        gone.insert(stars[i]->name);
    }
    for (int i = 5; i < kStars; i += 11)
        if (gone.insert(stars[i]->name).second) w->destroyImmediate(*stars[i]);

    phys().autoSyncTransforms = false;
    auto ahead = phys().sphereCast(r.transform().position(), 0.05f, Vec3(0, 0, 1), 2.f, LayerMask::kAllLayers,
                                   QueryTriggers::Collide);
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->gameObject()->name, "Star0");
    EXPECT_EQ(phys().overlapSphere(Vec3(0, 0, 0.5f * 200), 0.01f, LayerMask::kAllLayers, QueryTriggers::Collide).size(),
              1u);
    phys().autoSyncTransforms = true;

    // 0.1 units per step against 0.5-unit spacing: the runner meets the stars one by one.
    for (int i = 0; i < 1600; ++i) {
        r.transform().translate(Vec3(0, 0, 0.1f), true);
        step();
    }
    ASSERT_GT(r.transform().position().z, 0.5f * kStars);
    for (int i = 0; i < kStars; ++i) {
        const std::string name = numbered("Star", i);
        EXPECT_EQ(count(name + "<Runner"), gone.count(name) ? 0 : 1) << name;
    }
}

TEST_F(ChangeTracking, ATriggerPlacedAndCrossedInTheSameFrameFires) {
    // 0.5 units per step, so the runner is in continuous motion and swept; the gate is 0.05 thick.
    auto& r = runner(Vec3(0, 0, -3), Vec3(0.1f));
    for (int i = 0; i < 3; ++i) {
        r.transform().translate(Vec3(0, 0, 0.5f), true);
        step();
    }
    const float z = r.transform().position().z;
    r.transform().translate(Vec3(0, 0, 0.5f), true);
    box("Gate", Vec3(0, 0, z + 0.25f), Vec3(1, 1, 0.05f), true);
    step();
    EXPECT_EQ(journal, (std::vector<std::string>{"Runner<Gate", "Gate<Runner"}));
    step(5);
    EXPECT_EQ(journal.size(), 2u);
}

}  // namespace
}  // namespace sb::test
