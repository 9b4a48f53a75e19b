/*
 * Checks when trigger-enter events fire, how often, in which order and to whom. Scenes are built
 * so that two colliders start apart or overlapping, something moves, and a step finds the contacts
 * and calls the Recorders, which append "hearer<other" to a journal. Tests compare whole journals,
 * so a missing, repeated or misplaced event fails them. An extra first step before a move often
 * matters: it gives physics the starting pose, from which a later move counts as a sweep or as a
 * jump. Cases that must not influence each other run in their own WorldScope.
 */
#include <nlohmann/json.hpp>

#include "engine/assets/assets.h"
#include "engine/core/registry.h"
#include "engine/base/log.h"
#include "engine/tween/tween.h"
#include "physics_fixture.h"

namespace sb::test {
namespace {

// Moves its object along z at a constant speed from update(), like the runner's forward motion.
struct Mover : ComponentOf<Mover> {
    static constexpr const char* kTypeName = "Mover";
    float speed = 1;
    void update() override {
        transform().translate(Vec3(0, 0, speed * world().clock().deltaTime()), true);
    }
};

// The moments at which a transform can be written in a frame: in a component's update, in a system
// after update, or outside the step altogether. Contacts must come out the same for each.
enum class Drive { Update, TweenPhase, BetweenSteps };

class TriggerEnter : public PhysicsTest, public ::testing::WithParamInterface<Drive> {};

// The runner goes through a thin trigger, stops past it, then comes back through it.
TEST_P(TriggerEnter, FiresOncePerEntryWhateverMovesTheObject) {
    // The trigger is 0.2 deep and the runner 0.3, so they overlap while the runner's z is within
    // 0.1 + 0.15 = 0.25 of zero. At 2 units/s it moves 1/30 per step and spends about 15 steps
    // inside.
    box("Trigger", Vec3(0), Vec3(1, 1, 0.2f), true, "Die");
    auto& r = runner(Vec3(0, 0, -2));
    float speed = 2;
    const Drive drive = GetParam();
    // Kept as a pointer because the Mover holds its own copy of the speed and has to be told about
    // the reversal below.
    Mover* mover = drive == Drive::Update ? &r.addComponent<Mover>() : nullptr;
    if (mover) mover->speed = speed;
    // This system captures speed by reference, so reversing the local variable is enough for it.
    // Its delta comes from the world's clock and not from kStep.
    if (drive == Drive::TweenPhase)  // where tweens write transforms: after update, before the next step
        w->addSystem(Phase::AfterUpdate, 200, "test-tween",
                     [&] { r.transform().translate(Vec3(0, 0, speed * w->clock().deltaTime()), true); });
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // Moves before stepping, so the step sees the new pose as a change made since the last
            // one.
            if (drive == Drive::BetweenSteps) r.transform().translate(Vec3(0, 0, speed * float(kStep)), true);
            step();
        }
    };

    frames(60);  // z -2 -> 0: inside
    EXPECT_EQ(count("Trigger<Runner"), 1);
    EXPECT_EQ(count("Runner<Trigger"), 1);
    frames(60);  // still inside for a while, then out and on to z = 2
    // Two entries in total, one per side: neither staying inside nor leaving adds one.
    EXPECT_EQ(journal.size(), 2u);
    EXPECT_GT(r.transform().position().z, 1.5f);

    speed = -2;
    if (mover) mover->speed = speed;
    // 120 steps at -2 units/s lead from z = 2 back to -2, right through the trigger.
    frames(120);
    EXPECT_EQ(count("Trigger<Runner"), 2) << "re-entry after separating fires again";
    EXPECT_EQ(count("Runner<Trigger"), 2);
}

INSTANTIATE_TEST_SUITE_P(Drives, TriggerEnter,
                         ::testing::Values(Drive::Update, Drive::TweenPhase, Drive::BetweenSteps));

using Triggers = PhysicsTest;

TEST_F(Triggers, TweensMovingTheRunnerOrTheTriggerFire) {
    // A jump arc over a thin trigger, then a plain move back through it.
    auto& gate = box("Gate", Vec3(0, 0, 1.5f), Vec3(2, 4, 0.2f), true);
    auto& r = runner(Vec3(0));
    // The gate spans y -2 to 2, so the arc has to cross it at z = 1.5 and not clear it. The tween
    // ends after 0.4 s, or 24 steps; the rest of the 40 leave the runner at rest behind the gate.
    tween::jump(r.transform(), Vec3(0, 0, 3), 1.f, 1, 0.4f);  // 7.5 units/s
    step(40);
    EXPECT_EQ(count("Gate<Runner"), 1);
    // 3 units in 0.2 s, about 0.25 per step on average.
    tween::move(r.transform(), Vec3(0), 0.2f);
    step(30);
    EXPECT_EQ(count("Gate<Runner"), 2);

    // A thin pole swung sideways through a runner at rest, quicker than the pole is thick per step.
    gate.getComponent<BoxCollider>()->size = Vec3(0.05f, 4, 4);
    // The gate was at rest, so this counts as a jump and not as a sweep past the runner. The two
    // steps let that pose settle before the tween starts; the final count of 3 leaves no room for
    // an entry from the move itself.
    gate.transform().setPosition(Vec3(-3, 0, 0));
    step(2);
    tween::moveX(gate.transform(), 3, 0.3f);  // 20 units/s, 0.33 per step
    step(30);
    EXPECT_EQ(count("Gate<Runner"), 3);
    EXPECT_EQ(count("Runner<Gate"), 3);
}

TEST_F(Triggers, FastRunnerCrossingAThinTriggerInOneStepFires) {
    // 30 units/s is 0.5 units per step: no step ends with the 0.1 runner inside the 0.2 trigger.
    for (float speed : {30.f, -30.f, 45.f}) {
        WorldScope fresh;
        std::vector<std::string> heard;
        auto& trig = fresh->create("Trigger");
        trig.addComponent<BoxCollider>().size = Vec3(2, 2, 0.2f);
        trig.getComponent<BoxCollider>()->isTrigger = true;
        trig.addComponent<Recorder>().journal = &heard;
        auto& r = fresh->create("Runner");
        // Starting 3.25 away makes the steps straddle the trigger: at 30 units/s the runner goes
        // from -0.25 to 0.25, at 45 units/s from -0.25 to 0.5.
        r.transform().setPosition(Vec3(0.3f, 0, speed > 0 ? -3.25f : 3.25f));
        r.addComponent<BoxCollider>().size = Vec3(0.1f);
        r.addComponent<Rigidbody>().isKinematic = true;
        r.addComponent<Mover>().speed = speed;
        r.transform().setLocalEulerAngles(Vec3(0, 30, 0));
        bool endedInside = false;
        for (int i = 0; i < 30; ++i) {
            fresh->step(kStep);
            // Turned by 30 degrees, the 0.1 box has a half depth of 0.05 * (0.866 + 0.5) = 0.068
            // along z, hence 0.1 + 0.068, rounded up to 0.17.
            endedInside |= std::abs(r.transform().position().z) < 0.17f;  // 0.1 + the turned runner's half depth
        }
        // If a step did end in overlap, the event could fire without a sweep and the case would
        // prove nothing.
        EXPECT_FALSE(endedInside) << "the case must need the sweep, speed " << speed;
        EXPECT_EQ(heard, std::vector<std::string>{"Trigger<Runner"}) << "speed " << speed;
    }
}

// A plain transform write is swept only if the body also moved in the step before, was not marked
// teleported and stays within maxSweepDistance. movePosition states that the motion is real, so it
// is swept even from rest.
TEST_F(Triggers, JumpsAreNotSweptButMovePositionIs) {
    struct Case {
        const char* what;
        bool inMotion;  // it also moved in the step before the jump
        std::function<void(GameObject&, Physics&)> move;
        int events;
    };
    // The trigger covers z -0.1 to 0.1, and each move ends beyond it, so an event can only come
    // from the sweep. Moving cases start at -0.9: going to 9 covers 9.9 units and must exceed
    // maxSweepDistance, going to 1 covers 1.9 and must not.
    const std::vector<Case> cases = {
        {"set from rest", false, [](GameObject& r, Physics&) { r.transform().setPosition(Vec3(0, 0, 3)); }, 0},
        {"movePosition from rest", false,
         [](GameObject& r, Physics&) { r.getComponent<Rigidbody>()->movePosition(Vec3(0, 0, 3)); }, 1},
        {"moving, then marked teleported", true,
         [](GameObject& r, Physics& p) {
             r.transform().setPosition(Vec3(0, 0, 3));
             p.markTeleported(r);
         },
         0},
        {"moving, further than maxSweepDistance", true,
         [](GameObject& r, Physics&) { r.transform().setPosition(Vec3(0, 0, 9)); }, 0},
        {"moving, within maxSweepDistance", true,
         [](GameObject& r, Physics&) { r.transform().setPosition(Vec3(0, 0, 1)); }, 1},
    };
    for (const auto& c : cases) {
        WorldScope fresh;
        std::vector<std::string> heard;
        auto& trig = fresh->create("Trigger");
        auto& tc = trig.addComponent<BoxCollider>();
        tc.isTrigger = true;
        tc.size = Vec3(1, 1, 0.2f);
        trig.addComponent<Recorder>().journal = &heard;
        auto& r = fresh->create("Runner");
        r.transform().setPosition(Vec3(0, 0, -1));
        r.addComponent<BoxCollider>().size = Vec3(0.1f);
        r.addComponent<Rigidbody>().isKinematic = true;
        // Gives physics a first pose at z = -1; the move under test is judged against it.
        fresh->step(kStep);
        if (c.inMotion) {
            // A small move of 0.1, far from the trigger, whose only purpose is to put the body in
            // motion.
            r.transform().setPosition(Vec3(0, 0, -0.9f));
            fresh->step(kStep);
        }
        c.move(r, fresh->ext<Physics>());
        fresh->step(kStep);
        // The second step would reveal an event that arrives late or fires twice.
        fresh->step(kStep);
        EXPECT_EQ(static_cast<int>(heard.size()), c.events) << c.what;
    }
}

// A pair fires when at least one collider is a trigger, at least one belongs to a rigid body, and
// the two do not belong to the same body.
TEST_F(Triggers, PairNeedsATriggerAndARigidBodyOfItsOwn) {
    struct Case {
        const char* what;
        bool aTrigger, aBody, bTrigger, bBody, sameBody;
        bool fires;
    };
    const std::vector<Case> cases = {
        {"trigger + kinematic trigger", true, false, true, true, false, true},
        {"trigger + kinematic solid", true, false, false, true, false, true},
        {"solid + kinematic trigger", false, false, true, true, false, true},
        {"two triggers, no rigid body", true, false, true, false, false, false},
        {"two solids, both with bodies", false, true, false, true, false, false},
        {"two colliders of one body", true, true, true, true, true, false},
    };
    for (const auto& c : cases) {
        WorldScope fresh;
        std::vector<std::string> heard;
        auto& root = fresh->create("Root");
        auto make = [&](const char* name, bool trigger, bool body, Transform* parent) -> GameObject& {
            auto& go = fresh->create(name, parent);
            auto& bc = go.addComponent<BoxCollider>();
            bc.isTrigger = trigger;
            if (body) go.addComponent<Rigidbody>().isKinematic = true;
            go.addComponent<Recorder>().journal = &heard;
            return go;
        };
        // In the shared case the only body sits on Root. A and B become its children without
        // bodies of their own, despite the aBody and bBody flags of that row.
        if (c.sameBody) root.addComponent<Rigidbody>().isKinematic = true;
        auto& a = make("A", c.aTrigger, c.aBody && !c.sameBody, c.sameBody ? &root.transform() : nullptr);
        auto& b = make("B", c.bTrigger, c.bBody && !c.sameBody, c.sameBody ? &root.transform() : nullptr);
        a.transform().setPosition(Vec3(0, 0, -3));
        b.transform().setPosition(Vec3(0, 0, 3));
        // Takes both colliders in while they are 6 apart, so the overlap after the jump is a new
        // contact.
        fresh->step(kStep);
        a.transform().setPosition(Vec3(0, 0, 0.2f));  // a jump into overlap: the end pose decides
        b.transform().setPosition(Vec3(0, 0, -0.2f));
        fresh->step(kStep);
        const std::vector<std::string> expected =
            c.fires ? std::vector<std::string>{"A<B", "B<A"} : std::vector<std::string>{};
        EXPECT_EQ(heard, expected) << c.what;
    }
}

TEST_F(Triggers, DisabledCollidersAndInactiveObjectsTouchNothing) {
    auto& off = box("Off", Vec3(0, 0, 1), Vec3(1, 1, 0.2f), true);
    auto& hidden = box("Hidden", Vec3(0, 0, 2), Vec3(1, 1, 0.2f), true);
    box("On", Vec3(0, 0, 3), Vec3(1, 1, 0.2f), true);
    off.getComponent<BoxCollider>()->setEnabled(false);
    hidden.setActive(false);
    auto& r = runner(Vec3(0, 0, 0));
    r.addComponent<Mover>().speed = 2;
    // 2 units/s for 2 s takes the runner from 0 to 4, through the places of all three boxes. Only
    // the last may answer.
    step(120);
    EXPECT_EQ(journal, (std::vector<std::string>{"On<Runner", "Runner<On"}));
}

TEST_F(Triggers, EnablingWhileOverlappingStartsANewContact) {
    auto& t = box("Zone", Vec3(0), Vec3(2), true);
    auto& r = runner(Vec3(0));
    step();
    EXPECT_EQ(journal.size(), 2u);
    step(5);
    EXPECT_EQ(journal.size(), 2u) << "a contact that goes on fires nothing more";

    auto& zone = *t.getComponent<BoxCollider>();
    zone.setEnabled(false);
    // The contact has to end in a step before enabling can start a new one; inContact confirms
    // that it did.
    step();
    EXPECT_FALSE(phys().inContact(zone, *r.getComponent<BoxCollider>()));
    zone.setEnabled(true);
    step();
    EXPECT_EQ(count("Zone<Runner"), 2);

    // The same cycle through the whole object instead of the collider, here on the runner's side:
    // it too must end the contact and start another.
    r.setActive(false);
    step();
    r.setActive(true);
    step();
    EXPECT_EQ(count("Zone<Runner"), 3);
    EXPECT_EQ(count("Runner<Zone"), 3);
}

TEST_F(Triggers, RigidBodyOnAParentHearsItsChildsContactsAndDisabledComponentsDoNot) {
    auto& player = w->create("Player");
    player.addComponent<Rigidbody>().isKinematic = true;
    player.addComponent<Recorder>().journal = &journal;
    // A second Recorder on the same object, disabled. If it were called, "Player<Star" would
    // appear twice.
    auto& quiet = player.addComponent<Recorder>();
    quiet.journal = &journal;
    quiet.setEnabled(false);
    auto& feet = w->create("Feet", &player.transform());
    // Feet has no rigid body of its own, so its collider belongs to Player's body. That is how
    // Player hears a contact although it has no collider.
    addCollider(feet, true);
    feet.addComponent<Recorder>().journal = &journal;
    box("Star", Vec3(0, 0, 5), Vec3(0.2f), true, "star");
    step();
    player.transform().setPosition(Vec3(0, 0, 5));
    step();
    // Earlier collider first (Feet), its object then its body's object; the other side gets Feet.
    EXPECT_EQ(journal, (std::vector<std::string>{"Feet<Star", "Player<Star", "Star<Feet"}));
}

TEST_F(Triggers, EventsOfOneStepComeInCreationOrderOfTheColliders) {
    for (int i = 0; i < 4; ++i) {
        auto& go = w->create(numbered("T", i));
        // Gives x = 0.3, 0.2, 0.1 and 0 for T0 to T3, so sorting by position would produce a
        // different order from sorting by creation.
        go.transform().setPosition(Vec3(0.1f * (3 - i), 0, 0));  // placed in reverse of creation
        auto& c = go.addComponent<SphereCollider>();
        c.isTrigger = true;
        c.radius = 0.3f;
        go.addComponent<Recorder>().journal = &journal;
    }
    auto& r = w->create("R");
    // R's collider is created last and R has no Recorder, so the journal holds one entry per T
    // object and nothing else.
    r.addComponent<CapsuleCollider>().isTrigger = true;
    r.addComponent<Rigidbody>().isKinematic = true;
    r.transform().setPosition(Vec3(0, 0, -3));
    step();
    r.transform().setPosition(Vec3(0));  // into all four in one step
    step();
    EXPECT_EQ(journal, (std::vector<std::string>{"T0<R", "T1<R", "T2<R", "T3<R"}));
}

// With the three zones created before R, one step yields six events: Z0<R, R<Z0, then the same for
// Z1 and Z2. The handler acts during the second, so each case shows what happens to the four still
// waiting.
TEST_F(Triggers, HandlersMayDestroyOrDeactivateAnythingDuringDispatch) {
    enum class Act { Destroy, DestroyImmediate, DestroyOtherNow, DeactivateSelf, DisableOtherCollider, TeleportRunner, DestroyRunner };
    for (Act act : {Act::Destroy, Act::DestroyImmediate, Act::DestroyOtherNow, Act::DeactivateSelf,
                    Act::DisableOtherCollider, Act::TeleportRunner, Act::DestroyRunner}) {
        WorldScope fresh;
        log::Capture capture;
        std::vector<std::string> heard;
        std::vector<GameObject*> zones;
        for (int i = 0; i < 3; ++i) {
            auto& z = fresh->create(numbered("Z", i));
            z.addComponent<BoxCollider>().isTrigger = true;
            z.addComponent<Recorder>().journal = &heard;
            zones.push_back(&z);
        }
        auto& r = fresh->create("R");
        r.transform().setPosition(Vec3(0, 0, 5));
        r.addComponent<BoxCollider>().isTrigger = true;
        r.addComponent<Rigidbody>().isKinematic = true;
        auto& handler = r.addComponent<Recorder>();
        handler.journal = &heard;
        handler.onEnter = [&, act](Recorder& self, Collider& other) {
            // Acts on the first zone only, so each change happens once, in the middle of dispatch.
            if (other.gameObject().name != "Z0") return;
            switch (act) {
                case Act::Destroy: fresh->destroy(*zones[1]); break;
                case Act::DestroyImmediate: fresh->destroyImmediate(*zones[1]); break;
                // Both sides of the Z0 contact have been served by now, so removing Z0 costs no
                // event, only the contact itself.
                case Act::DestroyOtherNow: fresh->destroyImmediate(other.gameObject()); break;
                case Act::DeactivateSelf: self.gameObject().setActive(false); break;
                case Act::DisableOtherCollider: zones[2]->getComponent<BoxCollider>()->setEnabled(false); break;
                case Act::TeleportRunner: self.transform().setPosition(Vec3(0, 0, 50)); break;
                case Act::DestroyRunner: fresh->destroy(self.gameObject()); break;
            }
        };
        fresh->step(kStep);
        r.transform().setPosition(Vec3(0));  // into all three at once
        fresh->step(kStep);
        // Another step shows that nothing is delivered later, and lets contacts that no longer
        // overlap drop out.
        fresh->step(kStep);
        switch (act) {
            // Deferred and immediate destruction must look alike here: Z1 is skipped on both sides
            // at once, and Z2 still gets its events.
            case Act::Destroy:
            case Act::DestroyImmediate:
                EXPECT_EQ(heard, (std::vector<std::string>{"Z0<R", "R<Z0", "Z2<R", "R<Z2"})) << int(act);
                break;
            // With R gone or inactive, the waiting pairs are dropped for the zones as well, not
            // just for R.
            case Act::DeactivateSelf:
            case Act::DestroyRunner:
                EXPECT_EQ(heard, (std::vector<std::string>{"Z0<R", "R<Z0"})) << int(act);
                break;
            // A disabled collider is treated like a removed one: Z2 was already found in contact,
            // yet neither side hears of it.
            case Act::DisableOtherCollider:
                EXPECT_EQ(heard, (std::vector<std::string>{"Z0<R", "R<Z0", "Z1<R", "R<Z1"})) << int(act);
                break;
            case Act::DestroyOtherNow:
            case Act::TeleportRunner:  // the step's events were found before: the live ones are all delivered
                EXPECT_EQ(heard.size(), 6u) << int(act);
                // After the teleport R touches nothing. With Z0 destroyed, R still overlaps Z1 and
                // Z2, which leaves two.
                EXPECT_EQ(fresh->ext<Physics>().contactCount(), act == Act::TeleportRunner ? 0u : 2u);
                break;
        }
        // Exceptions from handlers are caught and logged, so a failure during dispatch would show
        // up in the log rather than stop the test.
        EXPECT_FALSE(capture.containsAt(log::Level::Error, "Exception")) << int(act);
    }
}

TEST_F(Triggers, HandlerExceptionsAreContainedAndTheOtherSideStillHears) {
    log::Capture capture;
    auto& z = box("Zone", Vec3(0, 0, 4), Vec3(1), true);
    // The Recorder writes its journal entry before it calls onEnter, so "Zone<Runner" is present
    // although the handler then throws. "Runner<Zone" comes after the throw and proves that
    // dispatch went on.
    z.getComponent<Recorder>()->onEnter = [](Recorder&, Collider& other) {
        if (other.gameObject().compareTag("Player")) throw NullReference("boom");
    };
    auto& r = runner(Vec3(0));
    step();
    r.transform().setPosition(Vec3(0, 0, 4));
    step();
    EXPECT_EQ(journal, (std::vector<std::string>{"Zone<Runner", "Runner<Zone"}));
    // The log entry has to name the component type, the method and the object, so a failing
    // handler can be found.
    EXPECT_TRUE(capture.containsAt(log::Level::Error, "Exception in Recorder.onTriggerEnter on 'Zone': boom"));
}

TEST_F(Triggers, TemplatesStayOutAndCopiesTakePart) {
    // The template sits at the runner's position, so the empty journal after the first step is due
    // to its scene and not to distance.
    auto& prefab = w->createIn(w->templateScene(), "Star");
    prefab.tag = "star";
    prefab.addComponent<SphereCollider>().isTrigger = true;
    prefab.addComponent<Recorder>().journal = &journal;
    runner(Vec3(0));
    step();
    EXPECT_TRUE(journal.empty()) << "a template overlapping the runner is not in the physics world";
    auto& copy = w->instantiate(prefab);
    // Points the copy's Recorder at the journal explicitly, so the test does not depend on
    // instantiate carrying the pointer over.
    copy.getComponent<Recorder>()->journal = &journal;
    step();
    // Runner comes first although the template is older than it: what counts is when the copy's
    // own collider was made.
    EXPECT_EQ(journal, (std::vector<std::string>{"Runner<Star", "Star<Runner"}));
    // Runner and copy; the template is still not counted.
    EXPECT_EQ(phys().colliderCount(), 2u);
}

// The runner stays at z = 0.4, reaching from 0.375 to 0.425, and only the plate changes. Its half
// depth along z decides: 0.5 touches, 0.05 does not. Each change back to the thin plate ends the
// contact, so the next touch counts as new.
TEST_F(Triggers, ScaledAndRotatedShapesAndEditedFieldsCount) {
    auto& plate = box("Plate", Vec3(0, 0, 0), Vec3(1, 1, 0.1f), true);
    plate.transform().setLocalScale(Vec3(1, 1, 10));  // 1 unit deep once scaled
    runner(Vec3(0, 0, 0.4f), Vec3(0.05f));
    step();
    EXPECT_EQ(count("Plate<Runner"), 1);

    // Back to a half depth of 0.05, which ends the contact.
    plate.transform().setLocalScale(Vec3(1));
    step();
    EXPECT_EQ(phys().contactCount(), 0u);
    // A plain field write with no setter and no transform change; the step has to notice it by
    // itself.
    plate.getComponent<BoxCollider>()->size = Vec3(1, 1, 1);  // fields edited at run time
    step();
    EXPECT_EQ(count("Plate<Runner"), 2);

    plate.getComponent<BoxCollider>()->size = Vec3(1, 1, 0.1f);
    step();
    EXPECT_EQ(phys().contactCount(), 0u);
    plate.transform().setLocalEulerAngles(Vec3(0, 90, 0));  // the 1-unit side now runs along z
    step();
    EXPECT_EQ(count("Plate<Runner"), 3);

    plate.getComponent<BoxCollider>()->isTrigger = false;
    // The overlap is unchanged here; only the lack of a trigger ends the contact.
    w->find("Runner")->getComponent<BoxCollider>()->isTrigger = false;
    step();
    EXPECT_EQ(phys().contactCount(), 0u) << "two solid colliders are no trigger contact";
    // One trigger is enough: the runner's collider stays solid and the contact still starts anew.
    plate.getComponent<BoxCollider>()->isTrigger = true;
    step();
    EXPECT_EQ(count("Plate<Runner"), 4);
}

TEST_F(Triggers, SceneFilesBindCollidersAndBodiesByName) {
    // Component types have to be registered before buildScene, which looks them up by the names in
    // the "type" entries. Recorder is a test type and needs its own registration.
    registerPhysicsComponents();
    ComponentRegistry::add<Recorder>();
    const auto doc = nlohmann::json::parse(R"({"objects": [
        {"name": "Runner", "tag": "Player", "position": [0, 0, -1], "components": [
            {"type": "Rigidbody", "fields": {"isKinematic": true, "useGravity": false, "constraints": 112}},
            {"type": "SphereCollider", "fields": {"isTrigger": true, "radius": 0.2, "center": [0, 0.5, 0]}},
            {"type": "Recorder"}]},
        {"name": "Win", "tag": "Win", "position": [0, 0.5, 0], "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [2, 1, 0.2]}},
            {"type": "Recorder"}]},
        {"name": "Pole", "components": [
            {"type": "CapsuleCollider", "fields": {"radius": 0.1, "height": 3, "direction": 2}}]}
    ]})");
    Assets::buildScene(doc, "inline scene");
    auto* runnerObj = w->find("Runner");
    ASSERT_NE(runnerObj, nullptr);
    auto* rb = runnerObj->getComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_TRUE(rb->isKinematic);
    // The constraints value from the file must arrive in the body so that this accessor reports
    // frozen rotation.
    EXPECT_TRUE(rb->freezeRotation());
    auto* sphere = runnerObj->getComponent<SphereCollider>();
    EXPECT_FLOAT_EQ(sphere->radius, 0.2f);
    EXPECT_EQ(sphere->center, Vec3(0, 0.5f, 0));
    auto* pole = w->find("Pole")->getComponent<CapsuleCollider>();
    EXPECT_EQ(pole->direction, 2);
    // Direction 2 lays the capsule along z, so half of its height of 3 shows up there.
    EXPECT_FLOAT_EQ(pole->bounds().extents.z, 1.5f);
    // The scene file sets no journal, and a Recorder without one stays silent, so both are
    // connected by hand before the first step.
    for (auto* go : {runnerObj, w->find("Win")}) go->getComponent<Recorder>()->journal = &journal;
    step();
    runnerObj->addComponent<Mover>().speed = 3;
    // Half a second at 3 units/s moves the runner from z = -1 to 0.5. Its sphere, raised by 0.5
    // and so level with Win, touches the box from about z = -0.3 on.
    step(30);
    EXPECT_EQ(journal, (std::vector<std::string>{"Runner<Win", "Win<Runner"}));
}

}  // namespace
}  // namespace sb::test
