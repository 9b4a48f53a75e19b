// Police chases on the shipped chase piece: the managers' timetables (real-time and scaled waits), the
// grab test, the touch rules and the reset after a continue.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <type_traits>

#include "engine/anim/animator.h"
#include "engine/assets/assets.h"
#include "engine/core/world.h"
#include "engine/physics/box_collider.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/time/clock.h"
#include "game/core/event_dispatcher.h"
#include "game/core/scr_pool.h"
#include "game/core/util.h"
#include "game/run/run_setup.h"
#include "game/run/run_stats.h"
#include "game/police/cop_controller.h"
#include "game/police/manager_cop.h"

namespace {

// Waits written as seconds / kStep are cut to whole frames, so a quotient just under a whole
// number gives one frame less.
constexpr double kStep = 1.0 / 60.0;

struct Police : ::testing::Test {
    std::unique_ptr<sb::WorldScope> world;
    std::unique_ptr<sb::ScopedPreferences> prefs;
    sb::log::Capture log;

    // Clears the shared state first and only then builds the world, so components start from empty
    // counters and an empty pool. The looping tests call TearDown and SetUp by hand for each case,
    // since gtest runs the pair once per test.
    void SetUp() override {
        registerRunComponents();
        Util::resetForTests();
        SCR_Pool::Flush();
        runstats::reset();
        police::resetCatchesForTests();
        world = std::make_unique<sb::WorldScope>();
        prefs = std::make_unique<sb::ScopedPreferences>();
    }
    void TearDown() override {
        world.reset();
        SCR_Pool::Flush();
        Util::resetForTests();
    }

    sb::GameObject& piece(const sb::Vec3& at = sb::Vec3(0)) {
        sb::GameObject& p = (*world)->instantiate(sb::Assets::prefab("prefabs/pieces/police_chase.json"));
        p.setActive(true);
        p.transform().setPosition(at);
        (*world)->step(kStep);
        return p;
    }
    // Needs the trigger to be a child of its piece. ActiveCop takes it out of there for the length
    // of the chase, so tests fetch it beforehand and hold on to the reference.
    static sb::GameObject& trigger(sb::GameObject& p) { return p.transform().find("Trigger")->gameObject(); }

    void step(int n = 1) {
        for (int i = 0; i < n; ++i) (*world)->step(kStep);
    }
    double now() { return (*world)->clock().unscaledTime(); }
};

// When each event of a chase is first seen, in real seconds after the touch.
using Probe = std::function<bool()>;
// Steps first and probes after, so the earliest time that can be recorded is one frame, about
// 0.017 s. A name is stored the first time its probe holds and is not touched again, even if the
// probe turns false later; a probe that never holds leaves no entry, which the caller has to check
// for.
std::map<std::string, double> follow(Police& t, std::map<std::string, Probe> probes, double seconds) {
    std::map<std::string, double> seen;
    const double start = t.now();
    while (t.now() - start < seconds) {
        t.step();
        for (auto& [name, probe] : probes)
            if (!seen.count(name) && probe()) seen[name] = t.now() - start;
    }
    return seen;
}

template <class Manager, class Cop>
std::map<std::string, Probe> probesFor(Manager& m, bool normal) {
    auto cop = [&m](int i) -> Cop& { return *m.copController[static_cast<std::size_t>(i)]; };
    auto catching = [&m](int i) { return m.anim[static_cast<std::size_t>(i)]->currentState().isName("Catch"); };
    std::map<std::string, Probe> p;
    p["shown"] = [&m] { return m.Police[0]->activeSelf(); };
    // The lunge shows as a running speed 0.1 above the normal one, compared with a margin because
    // the sum is a float. if constexpr keeps the line from being compiled for the other controller
    // type.
    if constexpr (std::is_same_v<Cop, CopController>)
        if (normal) p["lunge0"] = [cop] { return std::fabs(cop(0).speedRun - (cop(0).speed + 0.1f)) < 1e-4f; };
    p["warn0"] = [cop] { return cop(0).CanhBao->activeSelf(); };
    p["double0"] = [cop] { return cop(0).animCanhBao && cop(0).animCanhBao->getFloat("speed") == 4.f; };
    p["catch0"] = [catching] { return catching(0); };
    p["follow1"] = [cop] { return cop(1).follow; };
    p["catch1"] = [catching] { return catching(1); };
    p["follow2"] = [cop] { return cop(2).follow; };
    p["catch2"] = [catching] { return catching(2); };
    // A stopped chase alone does not prove the end, since a reset stops it too. The first police
    // must still be shown, which separates a timetable that ran out from a chase that was reset.
    p["end"] = [&m] { return m.Police[0]->activeSelf() && !m.chasing(); };
    return p;
}

struct Timetable {
    bool handSync;
    float timeScale;
    std::map<std::string, double> expected;
};

TEST_F(Police, ManagersFollowTheirTimetablesAtEachTimeScale) {
    // Comparing two rows shows which waits are scaled. In the normal chase warn0 moves from 1.6 to
    // 1.85 at half speed, so 0.25 s of it is scaled and 1.35 s is real time. From catch0 to
    // follow1 the wait is 1 s and becomes 2 s (2.0 to 4.0), while follow1 to catch1 stays 2 s. The
    // hand-sync chase waits 2 s after the first two attempts instead of 1 s, hence 2.25 to 4.25
    // and, at half speed, 2.25 to 6.25.
    const Timetable cases[] = {
        {false, 1.f, {{"shown", 0.25}, {"lunge0", 1.5}, {"warn0", 1.6}, {"double0", 2.1}, {"catch0", 2.0},
                      {"follow1", 3.0}, {"catch1", 5.0}, {"follow2", 6.0}, {"catch2", 8.0}, {"end", 10.0}}},
        // Scaled waits (the warnings, the ends of attempts, the speed-ups) stretch; real-time ones do not.
        {false, 0.5f, {{"shown", 0.25}, {"lunge0", 1.5}, {"warn0", 1.85}, {"double0", 2.85}, {"catch0", 2.0},
                       {"follow1", 4.0}, {"catch1", 6.0}, {"follow2", 8.0}, {"catch2", 10.0}, {"end", 14.0}}},
        {true, 1.f, {{"shown", 0.25}, {"warn0", 1.85}, {"double0", 2.35}, {"catch0", 2.25}, {"follow1", 4.25},
                     {"catch1", 6.25}, {"follow2", 8.25}, {"catch2", 10.25}, {"end", 12.25}}},
        {true, 0.5f, {{"shown", 0.25}, {"warn0", 2.1}, {"double0", 3.1}, {"catch0", 2.25}, {"follow1", 6.25},
                      {"catch1", 8.25}, {"follow2", 12.25}, {"catch2", 14.25}, {"end", 18.25}}},
    };
    for (const Timetable& c : cases) {
        SCOPED_TRACE(std::string(c.handSync ? "sync" : "normal") + " at time scale " + std::to_string(c.timeScale));
        TearDown();
        SetUp();
        sb::GameObject& p = piece();
        (*world)->clock().setTimeScale(c.timeScale);
        std::map<std::string, double> seen;
        if (c.handSync) {
            auto& m = *trigger(p).getComponent<ManagerCop1>();
            m.ActiveCop();
            seen = follow(*this, probesFor<ManagerCop1, CopController1>(m, false), 20);
        } else {
            auto& m = *trigger(p).getComponent<ManagerCop>();
            m.ActiveCop();
            seen = follow(*this, probesFor<ManagerCop, CopController>(m, true), 20);
        }
        for (const auto& [event, at] : c.expected) {
            // Must stop the test on a missing event: seen[event] below would insert it with time 0
            // and report a misleading difference.
            ASSERT_TRUE(seen.count(event)) << event << " never happened";
            // Routines resume in the frame their wait ends in, a by-name call a frame later at most; the end
            // comes after the most waits in a row, each of which can add its frame.
            EXPECT_NEAR(seen[event], at, (event == "end" ? 4.5 : 2.5) * kStep) << event;
        }
    }
}

TEST_F(Police, TheGrabCatchesOnlyTheRunnerInItsLine) {
    struct Case {
        const char* what;
        const char* tag;
        float x;  // of the thing in front of the police
        bool caught;
    };
    // All three things lie on layer 10, so the last row differs from the first by its tag alone.
    // The box is 0.1 wide: moved 0.12 sideways it spans 0.07 to 0.17 and misses a line straight
    // ahead of the police.
    const Case cases[] = {
        {"the runner in line", "Player", 0.f, true},
        {"the runner dodged sideways", "Player", 0.12f, false},
        {"a roof on the mask", "Untagged", 0.f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        sb::GameObject& p = piece();
        auto& m = *trigger(p).getComponent<ManagerCop>();
        sb::GameObject& thing = (*world)->create("Thing");
        thing.tag = c.tag;
        thing.layer = 10;
        auto& box = thing.addComponent<sb::BoxCollider>();
        box.isTrigger = true;
        box.size = {0.1f, 0.3f, 0.1f};
        box.center = {0, 0.15f, 0};
        CopController& cop = *m.copController[0];
        m.Police[0]->setActive(true);
        cop.StartRun();
        cop.isRun = false;
        const sb::Vec3 at = cop.transform().position();
        thing.transform().setPosition({at.x + c.x, at.y, at.z + 0.3f});
        step();
        // Read after the step, so the difference counts only what the direct call below adds.
        const int before = police::catchCount();
        cop.ShootRaycast();
        EXPECT_EQ(cop.isCatch, c.caught);
        EXPECT_EQ(police::catchCount() - before, c.caught ? 1 : 0);
        if (c.caught) {
            EXPECT_EQ(police::lastCatchObstacle(), p.name) << "the catch names the police piece";
        }
    }
}

// The hand-sync police leaps onto a caught runner, ends the run 3 s after it stops and goes home itself.
TEST_F(Police, ASyncCatchLeapsThenEndsTheRunAndResets) {
    sb::GameObject& p = piece();
    sb::GameObject& trig = trigger(p);
    auto& m = *trig.getComponent<ManagerCop1>();
    m.ActiveCop();
    step(static_cast<int>(0.3 / kStep));  // the police are out
    sb::GameObject& runner = (*world)->create("Runner");
    runner.tag = "Player";
    runner.layer = 10;
    auto& box = runner.addComponent<sb::BoxCollider>();
    box.isTrigger = true;
    box.size = {0.1f, 0.3f, 0.1f};
    box.center = {0, 0.15f, 0};
    CopController1& cop = *m.copController[0];
    const sb::Vec3 at = cop.transform().position();
    runner.transform().setPosition({at.x, at.y, at.z + 0.3f});
    step();
    cop.ShootRaycast();
    ASSERT_TRUE(cop.isCatch);
    EXPECT_FALSE(m.chasing()) << "the catch stops the chase";
    EXPECT_TRUE(cop.animCanhBao->currentState().isName("CanhBaoNhapNhay"));
    // Called by hand: with the chase stopped, the test drives the rest of the catch itself, Delay
    // for the leap and StopRun for the end. The animator's catch value goes from 3 in the leap to
    // 4 on landing.
    cop.Delay();
    EXPECT_EQ(cop.anim->getInteger("catch"), 3);
    step(static_cast<int>(0.4 / kStep));
    EXPECT_EQ(cop.anim->getInteger("catch"), 4) << "the leap landed";
    cop.StopRun();
    EXPECT_FALSE(cop.isRun);
    EXPECT_TRUE(cop.isInvoking("endGame"));
    // Adds up to about 3.7 s since the leap began, past the reset at 3.5 s, and 3.3 s since
    // StopRun, past the end of the run at 3 s.
    step(static_cast<int>(3.3 / kStep));
    for (auto& police : m.Police) EXPECT_FALSE(police->activeSelf()) << "reset 3.5 s after the leap";
    EXPECT_EQ(trig.transform().parent(), &p.transform());
    EXPECT_FALSE(cop.isCatch);
}

TEST_F(Police, OneChaseAtATime) {
    sb::GameObject& a = piece();
    sb::GameObject& b = piece({0, 0, 3});
    auto& first = *trigger(a).getComponent<ManagerCop>();
    auto& second = *trigger(b).getComponent<ManagerCop>();
    first.ActiveCop();
    EXPECT_TRUE(first.isActive);
    first.ActiveCop();  // the same trigger again: only clears the flag
    EXPECT_FALSE(first.isActive);
    EXPECT_TRUE(first.chasing());
    second.ActiveCop();  // another police piece while the chase runs
    EXPECT_FALSE(second.chasing());
    // follow1 falls at 3.0 s and the end at 10 s, so the chase is still running here and is over
    // after the 7 s waited below.
    step(static_cast<int>(3.5 / kStep));  // past the first attempt
    first.ActiveCop();
    EXPECT_FALSE(first.isActive) << "a touch after the first attempt starts no second chase";
    EXPECT_EQ(runstats::actions().at("ManagerCop"), 1);
    step(static_cast<int>(7 / kStep));
    EXPECT_FALSE(first.chasing());
    second.ActiveCop();
    EXPECT_TRUE(second.chasing()) << "the next chase starts once the first is over";
    EXPECT_EQ(runstats::actions().at("ManagerCop"), 2);
}

TEST_F(Police, AChaseOutlivesItsPieceAndAContinueSendsThePoliceHome) {
    sb::GameObject& p = piece();
    sb::GameObject& trig = trigger(p);
    auto& m = *trig.getComponent<ManagerCop>();
    const sb::Vec3 home = m.Police[1]->transform().localPosition();
    m.ActiveCop();
    EXPECT_EQ(trig.transform().parent(), nullptr) << "the chase leaves its piece";
    // The piece is hidden at 2.5 s, before the second attempt starts at 3.0 s. The check then
    // falls at 5.5 s, between catch1 at 5.0 s and follow2 at 6.0 s.
    step(static_cast<int>(2.5 / kStep));
    p.setActive(false);  // the level hides the piece behind the runner
    step(static_cast<int>(3 / kStep));
    EXPECT_TRUE(m.anim[1]->currentState().isName("Catch")) << "the second attempt still comes";
    EXPECT_NE(m.Police[1]->transform().localPosition(), home);

    // The handlers run inside PostEvent: the checks that follow need no step.
    Observer::EventDispatcher::Instance().PostEvent(EventID::ContinueCot);
    EXPECT_FALSE(m.chasing());
    EXPECT_EQ(trig.transform().parent(), &p.transform()) << "back in its piece";
    for (auto& police : m.Police) EXPECT_FALSE(police->activeSelf());
    EXPECT_EQ(m.Police[1]->transform().localPosition(), home);
    // The trigger is again a child of the hidden piece, so the piece has to be switched on, and is
    // given a frame, before the next touch.
    p.setActive(true);
    step();
    m.ActiveCop();
    EXPECT_TRUE(m.chasing()) << "the continued run can be chased again";
}

TEST_F(Police, ResetsCascadeUpFromTheResetPolice) {
    sb::GameObject& p = piece();
    auto& m = *trigger(p).getComponent<ManagerCop>();
    auto& sync = *trigger(p).getComponent<ManagerCop1>();
    for (auto& police : m.Police) police->setActive(true);
    step();
    // The argument is the index of a police that is itself left alone; those with a higher index
    // are reset. 2 is the last, so nothing happens, while 0 resets 1 and 2. ResetDefault on the
    // first controller is what puts police 0 away.
    m.resetAllPolice(2);
    sync.resetAllPolice(2);
    for (auto& police : m.Police) EXPECT_TRUE(police->activeSelf()) << "resetAllPolice(2) resets nothing";
    m.resetAllPolice(0);
    EXPECT_TRUE(m.Police[0]->activeSelf());
    EXPECT_FALSE(m.Police[1]->activeSelf());
    EXPECT_FALSE(m.Police[2]->activeSelf());
    m.copController[0]->ResetDefault();
    EXPECT_FALSE(m.Police[0]->activeSelf());
}

}  // namespace
