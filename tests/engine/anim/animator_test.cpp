/*
 * Runs the Animator component in a world that is stepped by hand, mostly in frames of 1/60 s, and
 * checks states, times, events and log lines after a known number of frames. The fixture puts a
 * sample controller on an object whose Relay component records the animation events. Most tests
 * set parameters or call play, step the world, then read the current state or the Relay. Tests of
 * single rules build small controllers from JSON instead, and the last one compares several
 * animators in one world.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/assets/assets.h"
#include "engine/base/log.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"

namespace sb {
namespace {

// The frame counts in the tests depend on this value: 15 frames are 0.25 s, 48 frames are 0.8 s,
// one loop of Run at normal speed.
constexpr double kStep = 1.0 / 60.0;

// Built from the source folder, so the tests do not depend on the directory they are started in.
std::string fixture(const char* name) { return std::string(SKYBEAT_SOURCE_DIR) + "/tests/engine/anim/fixtures/" + name; }

// Receives the sample controller's animation events.
struct Relay : ComponentOf<Relay> {
    static constexpr const char* kTypeName = "Relay";
    int smoke = 0;
    int die = 0;
    std::vector<int> lands;
    std::vector<std::string> names;
    std::function<void()> onSmoke;
    // The names given here have to match the operation names of the controller's events. Land
    // takes a number and SayName a text, so they are registered through the variants with an
    // argument.
    void operations(Operations& ops) override {
        ops.add("Jump_Smoke", [this] {
            // Counted before the callback runs, so the event is on record even if the callback
            // switches the animator to another state.
            ++smoke;
            if (onSmoke) onSmoke();
        });
        ops.add("Die", [this] { ++die; });
        ops.addInt("Land", [this](int v) { lands.push_back(v); });
        ops.addString("SayName", [this](const std::string& s) { names.push_back(s); });
    }
};

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller = AnimatorController::load(fixture("sample_controller.json"));
        go = &w->create("runner");
        // The child has to be called Model: the position track of Lon moves it, and
        // TracksMoveTheirTarget looks it up by that name.
        w->create("Model").transform().setParent(&go->transform());
        relay = &go->addComponent<Relay>();
        anim = &go->addComponent<Animator>();
        anim->setController(controller, "sample_controller.json");
    }
    // One call to step is one frame, whatever dt is.
    void steps(int n, double dt = kStep) {
        for (int i = 0; i < n; ++i) w->step(dt);
    }
    std::string state() { return anim->currentState(0).name; }

    WorldScope w;
    std::shared_ptr<AnimatorController> controller;
    GameObject* go = nullptr;
    Relay* relay = nullptr;
    Animator* anim = nullptr;
};

// No frame has run yet, so setting the controller is enough to enter the default state and fill in
// the parameters.
TEST_F(AnimatorTest, StartsInTheDefaultStateWithDefaultParameters) {
    auto info = anim->currentState(0);
    EXPECT_TRUE(info.isName("Run"));
    EXPECT_EQ(info.clip, "run_cycle");
    EXPECT_FLOAT_EQ(info.length, 0.8f);
    EXPECT_TRUE(info.loop);
    EXPECT_EQ(info.nameHash, animatorHash("Run"));
    EXPECT_EQ(anim->getInteger("jump"), 0);
    EXPECT_FLOAT_EQ(anim->getFloat("speed"), 1.f);
    EXPECT_FALSE(anim->getBool("lon"));
    EXPECT_TRUE(anim->hasState(-1, "Finish"));
    EXPECT_FALSE(anim->hasState(0, "Fly"));
}

TEST_F(AnimatorTest, IntegerConditionsMoveBetweenStates) {
    anim->setInteger("jump", 1);
    steps(1);
    EXPECT_EQ(state(), "Jump");
    EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, 0.f);  // advances from the next frame
    steps(1);
    // Jump lasts 0.6 s, so one frame adds (1/60) / 0.6, about 0.028.
    EXPECT_NEAR(anim->currentState(0).normalizedTime, kStep / 0.6, 1e-5);
    anim->setInteger("jump", 0);
    steps(1);
    EXPECT_EQ(state(), "Run");
}

TEST(AnimatorConditions, EachModeComparesAsDocumented) {
    struct Case {
        const char* type;
        const char* mode;
        double value;
        std::function<void(Animator&)> set;
        bool taken;
    };
    // The cases include the limits: 2 is neither greater nor less than 2. Where the setter does
    // nothing, the parameter still has its default, 0 or false. The float values 0.25, 0.5 and
    // 0.75 are exact in binary, so rounding cannot blur the comparison at 0.5.
    const std::vector<Case> cases = {
        {"int", "equals", 3, [](Animator& a) { a.setInteger("p", 3); }, true},
        {"int", "equals", 3, [](Animator& a) { a.setInteger("p", 4); }, false},
        {"int", "notEquals", 3, [](Animator& a) { a.setInteger("p", 4); }, true},
        {"int", "notEquals", 0, [](Animator&) {}, false},
        {"int", "greater", 2, [](Animator& a) { a.setInteger("p", 3); }, true},
        {"int", "greater", 2, [](Animator& a) { a.setInteger("p", 2); }, false},
        {"int", "less", 2, [](Animator& a) { a.setInteger("p", 1); }, true},
        {"int", "less", 2, [](Animator& a) { a.setInteger("p", 2); }, false},
        {"float", "greater", 0.5, [](Animator& a) { a.setFloat("p", 0.75f); }, true},
        {"float", "greater", 0.5, [](Animator& a) { a.setFloat("p", 0.5f); }, false},
        {"float", "less", 0.5, [](Animator& a) { a.setFloat("p", 0.25f); }, true},
        {"float", "less", 0.5, [](Animator& a) { a.setFloat("p", 0.5f); }, false},
        {"bool", "true", 0, [](Animator& a) { a.setBool("p", true); }, true},
        {"bool", "true", 0, [](Animator&) {}, false},
        {"bool", "false", 0, [](Animator&) {}, true},
        {"bool", "false", 0, [](Animator& a) { a.setBool("p", true); }, false},
        {"trigger", "trigger", 0, [](Animator& a) { a.setTrigger("p"); }, true},
        {"trigger", "trigger", 0, [](Animator&) {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.mode + " " + std::to_string(c.value));
        WorldScope w;
        nlohmann::json cond = {{"parameter", "p"}, {"mode", c.mode}};
        // The other modes are complete without a value, so the key is left out for bool and
        // trigger.
        if (std::string(c.type) == "int" || std::string(c.type) == "float") cond["value"] = c.value;
        // In these lists a group of key and value pairs becomes an object and the extra braces
        // around it an array. Removing one pair of braces would change the shape of the document.
        nlohmann::json doc = {
            {"parameters", {{{"name", "p"}, {"type", c.type}}}},
            {"states", {{{"name", "A"}}, {{"name", "B"}}}},
            {"transitions", {{{"from", "A"}, {"to", "B"}, {"conditions", {cond}}}}},
        };
        auto& a = w->create("a").addComponent<Animator>();
        a.setController(AnimatorController::fromJson(doc));
        // The parameter comes from the controller, so it can be set only after setController.
        c.set(a);
        w->step(kStep);
        EXPECT_EQ(a.currentState().name, c.taken ? "B" : "A");
    }
}

TEST_F(AnimatorTest, TriggerIsConsumedByTheTransitionThatUsesIt) {
    anim->setTrigger("die");
    EXPECT_TRUE(anim->getTrigger("die"));
    steps(1);
    EXPECT_EQ(state(), "Nga");
    // The trigger was still set before the frame; taking the transition is what clears it.
    EXPECT_FALSE(anim->getTrigger("die"));
    // Any State -> Nga does not fire again while in Nga (no transition to self), nor after leaving.
    steps(3);
    EXPECT_EQ(state(), "Nga");
    // If the trigger were still pending, the Any State transition would pull Run back to Nga
    // within these two frames.
    anim->play("Run", 0, 0.f);
    steps(2);
    EXPECT_EQ(state(), "Run");
}

TEST_F(AnimatorTest, TriggerSetDuringACrossfadeWaitsForIt) {
    anim->play("Nga", 0, 0.99f);
    steps(1);  // crosses exit time 1.0: crossfade of 0.25 s to Idle
    ASSERT_TRUE(anim->isInTransition(0));
    // During a crossfade the current state is still the one being left; the one being entered is
    // available through nextState.
    EXPECT_EQ(state(), "Nga");
    EXPECT_TRUE(anim->nextState(0).isName("Idle"));
    anim->setTrigger("die");
    steps(15);  // 0.25 s
    EXPECT_FALSE(anim->isInTransition(0));
    EXPECT_EQ(state(), "Idle");
    EXPECT_TRUE(anim->getTrigger("die"));  // kept: no transition was evaluated during the crossfade
    // The crossfade is over, so this frame evaluates transitions again and finds the waiting
    // trigger.
    steps(1);
    EXPECT_EQ(state(), "Nga");
    EXPECT_FALSE(anim->getTrigger("die"));
}

TEST(AnimatorAnyState, TransitionsToSelfOnlyWhenAllowed) {
    for (bool toSelf : {false, true}) {
        SCOPED_TRACE(toSelf ? "canTransitionToSelf" : "no transition to self");
        WorldScope w;
        // A is both the only state and the target, so the state name cannot show whether the
        // transition was taken. The test looks at the time instead.
        nlohmann::json doc = nlohmann::json::parse(R"({
            "parameters": [{"name": "hit", "type": "trigger"}],
            "states": [{"name": "A", "length": 1}],
            "transitions": [{"from": "Any State", "to": "A", "conditions": [{"parameter": "hit"}]}]})");
        doc["transitions"][0]["canTransitionToSelf"] = toSelf;
        auto& a = w->create("a").addComponent<Animator>();
        a.setController(AnimatorController::fromJson(doc));
        // Half a second takes the 1 s state to about 0.5. A time of exactly 0 after the next frame
        // can then only come from entering A again.
        for (int i = 0; i < 30; ++i) w->step(kStep);
        a.setTrigger("hit");
        w->step(kStep);
        EXPECT_EQ(a.currentState().normalizedTime == 0.f, toSelf);
        EXPECT_EQ(a.getTrigger("hit"), !toSelf);  // not consumed when no transition took it
    }
}

TEST(AnimatorWithoutController, WarnsOnceAndDoesNothing) {
    WorldScope w;
    log::Capture cap;
    auto& a = w->create("prop").addComponent<Animator>();
    w->step(kStep);
    EXPECT_TRUE(cap.lines().empty());  // being set up later is no fault
    // Both calls need a controller, yet together they may log the warning only once; the exact
    // count is checked below.
    a.play("Run");
    a.setInteger("jump", 1);
    EXPECT_FALSE(a.currentState().valid);
    EXPECT_EQ(a.layerCount(), 0);
    int warnings = 0;
    for (const auto& l : cap.lines()) warnings += l.text == "The animator on 'prop' has no controller";
    EXPECT_EQ(warnings, 1);
}

TEST_F(AnimatorTest, ExitTimeTransitionFiresWhenTheTimeIsReached) {
    anim->setBool("lon", true);
    anim->play("Lon", 0, 0.f);
    // Lon lasts 0.5 s; exit at normalised 0.5 = 0.25 s = 15 frames.
    steps(14);
    // 14 frames are 0.233 s, or 0.467 of the state, just short of 0.5. The next frame reaches it.
    EXPECT_EQ(state(), "Lon");
    steps(1);
    EXPECT_EQ(state(), "Finish");
}

TEST_F(AnimatorTest, PlayStartsAtANormalisedTime) {
    anim->play("Finish", 0, 0.5f);
    // Read without a step in between: play takes effect at once.
    auto info = anim->currentState(0);
    EXPECT_TRUE(info.isName("Finish"));
    EXPECT_FLOAT_EQ(info.normalizedTime, 0.5f);
    steps(3);
    // Finish lasts 1.5 s, so three frames add 0.05 / 1.5 = 0.033. The frame right after play
    // already advances the time, unlike the frame in which a transition enters a state.
    EXPECT_NEAR(anim->currentState(0).normalizedTime, 0.5 + 3 * kStep / 1.5, 1e-5);
    // Non-looping states keep counting past 1.
    steps(90);
    // 90 frames are another 1.5 s, one full length, which brings the time to about 1.53.
    EXPECT_GT(anim->currentState(0).normalizedTime, 1.f);

    // The default time keeps a state that is already playing and starts another from 0.
    float before = anim->currentState(0).normalizedTime;
    anim->play("Finish");
    EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, before);
    anim->play("Idle");
    EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, 0.f);
}

TEST_F(AnimatorTest, UnknownNamesWarnAndChangeNothing) {
    log::Capture cap;
    // The same unknown name twice: the count at the end expects one warning for both calls.
    anim->play("Fly");
    anim->play("Fly");
    anim->setInteger("nope", 3);
    anim->setFloat("jump", 2.f);  // jump is an int
    // Reading a parameter that does not exist gives 0, and setting it has not created it.
    EXPECT_EQ(anim->getInteger("nope"), 0);
    EXPECT_EQ(state(), "Run");
    EXPECT_TRUE(cap.containsAt(log::Level::Warning, "has no state 'Fly'"));
    EXPECT_TRUE(cap.containsAt(log::Level::Warning, "Parameter 'nope' does not exist"));
    EXPECT_TRUE(cap.containsAt(log::Level::Warning, "Parameter 'jump' is of type int, not float"));
    int flyWarnings = 0;
    for (const auto& l : cap.lines()) flyWarnings += l.text.find("'Fly'") != std::string::npos;
    EXPECT_EQ(flyWarnings, 1);
}

TEST_F(AnimatorTest, LoopingEventsFireOncePerCrossing) {
    // Run: 0.8 s loop, events at 0.3 and 0.8 -> two per loop.
    steps(48);  // 0.8 s: the 0.3 event and the one at 0.8 (at the end of frame 48)
    EXPECT_EQ(relay->smoke, 2);
    steps(48 * 4);
    EXPECT_EQ(relay->smoke, 10);
    // 240 frames are five loops, so the time is near 5. The lower limit leaves room for rounding.
    EXPECT_GT(anim->currentState(0).normalizedTime, 4.9f);  // unwrapped
}

TEST_F(AnimatorTest, EventsFireWhenAFrameJumpsPastThem) {
    // One 0.3 s frame (under the clock's 1/3 s clamp) jumps past the 0.3 event (at 0.24 s).
    w->step(0.3);
    // 0.3 / 0.8 = 0.375, which is past the event at 0.3 but not the one at 0.8.
    EXPECT_EQ(relay->smoke, 1);
    // A state shorter than the frame crosses several loops in one frame: each crossing fires.
    anim->setFloat("speed", 4.f);  // Run now lasts 0.2 s: one 0.3 s frame is 1.5 loops
    w->step(0.3);
    // The time goes from 0.375 to 1.875 and passes 0.8, 1.3 and 1.8, which makes three more
    // events.
    EXPECT_EQ(relay->smoke, 1 + 3);
}

TEST_F(AnimatorTest, EventsPassTheirArgument) {
    anim->setInteger("jump", 1);  // else Jump goes straight back to Run
    anim->play("Jump", 0, 0.f);
    steps(36);  // 0.6 s: the whole clip
    // Comparing whole lists checks the argument and also that the event fired exactly once.
    EXPECT_EQ(relay->lands, (std::vector<int>{2}));
    EXPECT_EQ(relay->names, (std::vector<std::string>{"jump"}));
    steps(60);  // non-looping: nothing more
    EXPECT_EQ(relay->lands.size(), 1u);
}

TEST_F(AnimatorTest, EventAtTheEntryTimeFiresOnEntry) {
    anim->setTrigger("die");
    steps(1);  // enters Nga at 0
    EXPECT_EQ(relay->die, 0);
    steps(1);  // its first frame includes 0
    EXPECT_EQ(relay->die, 1);
    steps(10);
    EXPECT_EQ(relay->die, 1);
    // play enters the state between two frames, so the single step after it is already the first
    // frame and fires the event at 0 again.
    anim->play("Nga", 0, 0.f);
    steps(1);
    EXPECT_EQ(relay->die, 2);
    // Entering after the event's time skips it.
    anim->setInteger("jump", 1);
    // Land lies before 0.6 in the clip. Time moves on from the entry point and does not catch up
    // on earlier events.
    anim->play("Jump", 0, 0.6f);
    steps(30);
    EXPECT_EQ(state(), "Jump");
    EXPECT_TRUE(relay->lands.empty());
}

TEST_F(AnimatorTest, EventsReachEveryComponentWithTheOperation) {
    // A second component of the same type on the same object; an event must not stop at the first
    // one it finds.
    auto& second = go->addComponent<Relay>();
    log::Capture cap;
    steps(48);
    EXPECT_EQ(relay->smoke, 2);
    EXPECT_EQ(second.smoke, 2);
    EXPECT_FALSE(cap.containsAt(log::Level::Error, "no receiver"));
}

TEST_F(AnimatorTest, MissingReceiverIsLoggedOncePerEventName) {
    // The relay pointer of the fixture must not be used after this.
    world().destroy(*relay);
    log::Capture cap;
    // Three loops with two events each leave six events without a receiver, but the log may hold
    // one error.
    steps(48 * 3);
    int errors = 0;
    for (const auto& l : cap.lines())
        errors += l.level == log::Level::Error && l.text == "AnimationEvent 'Jump_Smoke' on 'runner' has no receiver";
    EXPECT_EQ(errors, 1);
}

TEST_F(AnimatorTest, HandlerThatPlaysAnotherStateDropsTheRestOfTheFrame) {
    relay->onSmoke = [this] { anim->play("Idle", 0, 0.f); };
    anim->setFloat("speed", 2.f);  // Run lasts 0.4 s: one 0.33 s frame crosses both of its events
    // At double speed this frame covers 0.33 / 0.4 = 0.825 of the state and would reach both 0.3
    // and 0.8. The handler of the first event leaves Run, so the second is dropped. The frame
    // stays below the clock's limit of 1/3 s.
    w->step(0.33);
    EXPECT_EQ(relay->smoke, 1);
    EXPECT_EQ(state(), "Idle");
}

TEST_F(AnimatorTest, SpeedZeroFreezesTimeEventsAndCrossfades) {
    // Five frames bring Run to about 0.104, before its first event, so the counter is still 0 when
    // the animator is frozen.
    steps(5);
    float t = anim->currentState(0).normalizedTime;
    anim->speed = 0;
    steps(120);
    EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, t);
    EXPECT_EQ(relay->smoke, 0);
    anim->speed = 2;
    steps(24);  // 0.4 s at double speed = one loop
    // One loop from 0.104 to 1.104 passes both events once. The two frozen seconds have added
    // none.
    EXPECT_EQ(relay->smoke, 2);
}

TEST_F(AnimatorTest, SpeedsMultiply) {
    anim->speed = 2;
    anim->setFloat("speed", 1.5f);  // Run's speed parameter
    steps(6);
    // Six frames are 0.1 s; times 2 and 1.5 that is 0.3 s of animation, or 0.375 of the 0.8 s
    // clip.
    EXPECT_NEAR(anim->currentState(0).normalizedTime, 6 * kStep * 2 * 1.5 / 0.8, 1e-5);
    // The state reports the factor from its own parameter, without the speed of the component.
    EXPECT_FLOAT_EQ(anim->currentState(0).speed, 1.5f);
}

TEST_F(AnimatorTest, RunsOnScaledTime) {
    w->clock().setTimeScale(0.5f);
    steps(60);
    // 60 frames are one second of real time and half a second of scaled time: 0.5 / 0.8 = 0.625.
    EXPECT_NEAR(anim->currentState(0).normalizedTime, 0.5 / 0.8, 1e-4);
}

TEST_F(AnimatorTest, ReenablingStartsOverUnlessKeepingState) {
    anim->setInteger("jump", 1);
    steps(3);
    // Without keepStateOnDisable, switching the object off and on resets the parameters too. If
    // jump had stayed 1, Run would go back to Jump in the next frame.
    go->setActive(false);
    go->setActive(true);
    EXPECT_EQ(state(), "Run");
    EXPECT_EQ(anim->getInteger("jump"), 0);

    anim->keepStateOnDisable = true;
    anim->setInteger("jump", 1);
    steps(3);
    anim->setEnabled(false);
    steps(10);  // frozen while disabled
    anim->setEnabled(true);
    EXPECT_EQ(state(), "Jump");
    // Of the three frames before disabling, the first entered Jump at 0 and the other two advanced
    // it. The ten disabled frames add nothing.
    EXPECT_NEAR(anim->currentState(0).normalizedTime, 2 * kStep / 0.6, 1e-5);
}

TEST_F(AnimatorTest, CopiesStartFromTheDefaults) {
    anim->setInteger("jump", 1);
    steps(2);
    // The original is in Jump with jump at 1 by now, so a copy that took over its running state
    // would show it in the checks below.
    auto& copy = w->instantiate(*go);
    auto* a = copy.getComponent<Animator>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->currentState(0).name, "Run");
    EXPECT_EQ(a->getInteger("jump"), 0);
    EXPECT_EQ(a->controller.path, "sample_controller.json");
}

TEST_F(AnimatorTest, TracksMoveTheirTarget) {
    Transform* model = go->transform().find("Model");
    ASSERT_NE(model, nullptr);
    anim->play("Lon", 0, 0.f);
    steps(6);  // 0.1 s into a track from y 0 (at 0 s) to y 1 (at 0.5 s)
    // Lon lasts as long as its track, 0.5 s: 0.1 / 0.5 = 0.2 of the way from 0 to 1. Six more
    // frames double that.
    EXPECT_NEAR(model->localPosition().y, 0.2f, 1e-4f);
    steps(6);
    EXPECT_NEAR(model->localPosition().y, 0.4f, 1e-4f);
}

TEST(AnimatorControllerJson, RejectsInconsistentControllers) {
    struct Case {
        const char* what;
        const char* doc;
        const char* error;
    };
    // Each document has one mistake, and error is a part of the message it must produce. Only that
    // part is compared, so the rest of the wording may change.
    const std::vector<Case> cases = {
        {"no states", R"({"states": []})", "at least one state"},
        {"duplicate state", R"({"states": [{"name": "A"}, {"name": "A"}]})", "'A' is listed twice"},
        {"zero length", R"({"states": [{"name": "A", "length": 0}]})", "'length' must be more than 0"},
        {"event time", R"({"states": [{"name": "A", "events": [{"time": 1.5, "operation": "X"}]}]})",
         "normalised time from 0 to 1"},
        {"event argument", R"({"states": [{"name": "A", "events": [{"time": 0.5, "operation": "X", "argument": [1]}]}]})",
         "'argument' must be a number or a text"},
        {"unknown target",
         R"({"states": [{"name": "A"}, {"name": "B"}], "transitions": [{"from": "A", "to": "C", "hasExitTime": true}]})",
         "'C' is not a state"},
        {"unknown parameter",
         R"({"states": [{"name": "A"}, {"name": "B"}],
             "transitions": [{"from": "A", "to": "B", "conditions": [{"parameter": "x", "mode": "true"}]}]})",
         "'x' is not a parameter"},
        {"mode mismatch",
         R"({"parameters": [{"name": "f", "type": "float"}], "states": [{"name": "A"}, {"name": "B"}],
             "transitions": [{"from": "A", "to": "B", "conditions": [{"parameter": "f", "mode": "equals", "value": 1}]}]})",
         "does not apply to a float parameter"},
        {"missing value",
         R"({"parameters": [{"name": "i", "type": "int"}], "states": [{"name": "A"}, {"name": "B"}],
             "transitions": [{"from": "A", "to": "B", "conditions": [{"parameter": "i", "mode": "greater"}]}]})",
         "'value' is missing"},
        {"no condition nor exit time", R"({"states": [{"name": "A"}, {"name": "B"}], "transitions": [{"from": "A", "to": "B"}]})",
         "needs conditions or an exit time"},
        {"unknown default", R"({"states": [{"name": "A"}], "defaultState": "Z"})", "default state 'Z'"},
        {"bad type", R"({"parameters": [{"name": "p", "type": "vector"}], "states": [{"name": "A"}]})",
         "unknown parameter type"},
        {"duplicate parameter", R"({"parameters": [{"name": "p", "type": "int"}, {"name": "p", "type": "bool"}],
             "states": [{"name": "A"}]})", "'p' is listed twice"},
        {"speed parameter not float",
         R"({"parameters": [{"name": "p", "type": "int"}], "states": [{"name": "A", "speedParameter": "p"}]})",
         "must be a float parameter"},
        {"wrong value type", R"({"states": [{"name": "A", "loop": "yes"}]})", "'loop' must be true or false"},
        {"not an object", R"([])", "expected an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            AnimatorController::fromJson(nlohmann::json::parse(c.doc), "test");
            // Reached only if the controller was accepted. ADD_FAILURE does not end the test, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const AnimatorControllerError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST(AnimatorControllerJson, LoadsThroughTheAssetLoaders) {
    registerAnimComponents();
    WorldScope w;
    nlohmann::json doc = {{"states", {{{"name", "Idle"}, {"loop", true}}}}};
    // The loader is given the type at run time and returns a pointer without it, so the cast has
    // to name the same type as the typeid.
    auto c = std::static_pointer_cast<AnimatorController>(
        Assets::loadInlineErased(typeid(AnimatorController), doc, "inline"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->layers().at(0).states.at(0).name, "Idle");
    // A file that cannot be read gives the same exception type as a wrong document, so callers
    // need to catch only one.
    EXPECT_THROW(AnimatorController::load(fixture("missing.json")), AnimatorControllerError);
}

}  // namespace
// Animators run in the order they were enabled: one disabled and enabled again goes last, one
// destroyed drops out, and the rest keep their order.
TEST(AnimatorOrder, EnabledOrderHoldsThroughDisablesAndDestroys) {
    WorldScope w;
    const auto controller = AnimatorController::load(fixture("sample_controller.json"));
    std::vector<int> order;
    std::vector<GameObject*> objects;
    std::vector<Animator*> anims;
    for (int i = 0; i < 5; ++i) {
        GameObject& go = w->create("runner" + std::to_string(i));
        w->create("Model").transform().setParent(&go.transform());
        // i is captured by value because it changes with the loop; order is shared by all the
        // callbacks and has to outlive them.
        go.addComponent<Relay>().onSmoke = [&order, i] { order.push_back(i); };
        anims.push_back(&go.addComponent<Animator>());
        anims.back()->setController(controller, "sample_controller.json");
        objects.push_back(&go);
    }
    // Steps until the first frame in which an event fires, so order holds the sequence within a
    // single frame. That works only while all the animators are at the same time in Run. The limit
    // of 200 frames ends the loop if no event comes.
    auto untilSmoke = [&] {
        order.clear();
        for (int k = 0; k < 200 && order.empty(); ++k) w->step(kStep);
    };
    untilSmoke();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    anims[1]->setEnabled(false);
    // The animator goes with its object, so anims[2] must not be used from here on.
    w->destroy(*objects[2]);
    w->step(kStep);
    anims[1]->setEnabled(true);
    // Enabling has put animator 1 back to the start while the others ran on. All are set to 0 so
    // that their events fall in the same frame again. Animator 1 is restarted first and still
    // expected last, so the order of the play calls does not decide.
    anims[1]->play("Run", 0, 0);
    for (int i : {0, 3, 4}) anims[i]->play("Run", 0, 0);
    untilSmoke();
    EXPECT_EQ(order, (std::vector<int>{0, 3, 4, 1}));
}

}  // namespace sb
