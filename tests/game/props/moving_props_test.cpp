// The props that move, drop and break on the level pieces.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/world.h"
#include "engine/physics/box_collider.h"
#include "engine/tween/tween.h"
#include "game/core/event_dispatcher.h"
#include "game/core/tag_define.h"
#include "game/core/util.h"
#include "game/props/cau_nga_xuong.h"
#include "game/props/control_can_cau.h"
#include "game/props/cot_di_chuyen.h"
#include "game/props/object_drop.h"

namespace {

constexpr double kStep = 1.0 / 60.0;

struct MovingProps : ::testing::Test {
    sb::WorldScope world;
    MovingProps() { Util::resetForTests(); }
    ~MovingProps() override { Util::resetForTests(); }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) sb::world().step(kStep);
    }
    void seconds(double s) { step(static_cast<int>(s * 60 + 0.5)); }
    CotDiChuyen& pole(float minX, float maxX, bool left, float x = 0) {
        auto& go = sb::world().create("Pole");
        go.transform().setPosition({x, 0, 0});
        auto& p = go.addComponent<CotDiChuyen>();
        p.minX = minX;
        p.maxX = maxX;
        p.left = left;
        return p;
    }
    sb::Collider& runnerBody() {
        auto& body = sb::world().create("Body");
        body.tag = std::string(TagDefine::Player);
        auto& c = body.addComponent<sb::BoxCollider>();
        c.isTrigger = true;
        return c;
    }
};

// Each leg covers 2/5 of the way to its end point before it turns, so the swing settles between 37.5 %
// and 62.5 % of the range, whichever end it starts towards.
TEST_F(MovingProps, PoleSettlesIntoTheMiddleQuarterOfItsRange) {
    for (bool left : {true, false}) {
        CotDiChuyen& p = pole(-1, 3, left, left ? 3.f : -1.f);
        seconds(40);
        float lo = 1e9f, hi = -1e9f;
        for (int i = 0; i < 8 * 60; ++i) {
            step();
            float x = p.transform().position().x;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        EXPECT_NEAR(lo, -1 + 4 * 0.375f, 0.01f) << "left " << left;
        EXPECT_NEAR(hi, -1 + 4 * 0.625f, 0.01f) << "left " << left;
        sb::world().destroy(p.gameObject());
        step();
    }
}

// A pause stops the pole where it is and leaves every other tween running.
TEST_F(MovingProps, PauseStopsOnlyThePoles) {
    CotDiChuyen& a = pole(-0.5f, 0.5f, true);
    CotDiChuyen& b = pole(-0.5f, 0.5f, false);
    auto& other = sb::world().create("Camera");
    step();
    sb::tween::moveY(other.transform(), 10, 5);
    step(30);
    Observer::EventDispatcher::Instance().PostEvent(EventID::PauseCot);
    const float ax = a.transform().position().x, bx = b.transform().position().x;
    const float y = other.transform().position().y;
    step(60);
    EXPECT_FLOAT_EQ(a.transform().position().x, ax);
    EXPECT_FLOAT_EQ(b.transform().position().x, bx);
    EXPECT_FALSE(a.moving());
    EXPECT_GT(other.transform().position().y, y) << "the camera's tween goes on";

    Observer::EventDispatcher::Instance().PostEvent(EventID::ContinueCot);
    step(60);
    EXPECT_TRUE(a.moving());
    EXPECT_NE(a.transform().position().x, ax) << "moves on from where it stopped";
}

// A continue that no pause came before leaves the one running chain alone: the pole swings exactly as
// one that never heard it.
TEST_F(MovingProps, ContinueWithoutPauseKeepsOneMovementChain) {
    CotDiChuyen& heard = pole(-0.6f, 0.6f, true);
    CotDiChuyen& quiet = pole(-0.6f, 0.6f, true);
    step(10);
    const auto before = sb::routines().count();
    heard.ContinueCot();
    heard.ContinueCot();
    EXPECT_EQ(sb::routines().count(), before);
    for (int i = 0; i < 7 * 60; ++i) {
        step();
        ASSERT_FLOAT_EQ(heard.transform().position().x, quiet.transform().position().x) << "frame " << i;
    }
}

// Successive boxes take the lanes left, centre, right, centre, left; the parts listed move into the lane
// and keep their height and depth.
TEST_F(MovingProps, DroppingBoxesCycleThroughTheLanes) {
    const float expected[] = {-0.25f, 0.f, 0.25f, 0.f, -0.25f};
    for (float lane : expected) {
        auto& go = sb::world().create("Drop");
        auto& box = sb::world().create("Box", &go.transform());
        box.transform().setPosition({0.1f, 1.f, 0.6f});
        auto& warn = sb::world().create("Warning", &go.transform());
        warn.transform().setPosition({0.f, 0.f, 0.6f});
        auto& d = go.addComponent<ObjectDrop>();
        d.minX = -0.25f;
        d.center = 0;
        d.maxX = 0.25f;
        d.tfObject = {&box.transform(), &warn.transform()};
        step();
        EXPECT_FLOAT_EQ(d.lane(), lane);
        EXPECT_FLOAT_EQ(box.transform().position().x, lane);
        EXPECT_FLOAT_EQ(warn.transform().position().x, lane);
        EXPECT_FLOAT_EQ(box.transform().position().y, 1.f);
        EXPECT_FLOAT_EQ(box.transform().position().z, 0.6f);
    }
    int next = 0;
    EXPECT_FLOAT_EQ(ObjectDrop::laneFor(7, -1, 0.5f, 1, next), 0.5f) << "any other value: centre";
    EXPECT_EQ(next, 0);
}

// The runner's touch drops the box into its lane; the first landing shakes and hides the warnings; the
// continue reset sends it home and shows them again, also in the middle of a drop.
TEST_F(MovingProps, DropAndReset) {
    auto& go = sb::world().create("Drop");
    auto& box = sb::world().create("Box", &go.transform());
    auto& home = sb::world().create("Home", &go.transform());
    auto& down = sb::world().create("Down", &go.transform());
    auto& warn = sb::world().create("Warning", &go.transform());
    auto& fx = sb::world().create("Fx", &go.transform());
    home.transform().setPosition({0, 1, 0.6f});
    box.transform().setPosition({0, 1, 0.6f});
    down.transform().setPosition({0, 0, 0.6f});
    fx.setActive(false);
    auto& d = go.addComponent<ObjectDrop>();
    d.obTarget = &box;
    d.posObject = &home.transform();
    d.posDrop = &down.transform();
    d.canhbao = &warn;
    d.fxDrop = &fx;
    d.timeDrop = 0.35f;
    step();
    sb::Collider& body = runnerBody();
    d.onTriggerEnter(body);
    seconds(0.5);
    EXPECT_NEAR(box.transform().position().y, 0, 1e-4);
    EXPECT_TRUE(d.checkRung);
    EXPECT_FALSE(warn.activeSelf());
    EXPECT_TRUE(fx.activeSelf());

    d.ResetHoproi();
    EXPECT_FLOAT_EQ(box.transform().position().y, 1);
    EXPECT_TRUE(warn.activeSelf());
    EXPECT_FALSE(fx.activeSelf());

    d.onTriggerEnter(body);
    seconds(0.2);
    d.ResetHoproi();
    seconds(0.5);
    EXPECT_FLOAT_EQ(box.transform().position().y, 1) << "a reset mid-drop ends the drop";
}

// The crane lift rises with its rope and goes home 2 s after; the stowed rope keeps its thickness, so
// the next ride shows it again.
TEST_F(MovingProps, CraneLiftRisesAndGoesHome) {
    auto& go = sb::world().create("Crane");
    auto& cau = sb::world().create("Cau", &go.transform());
    auto& day = sb::world().create("Day", &go.transform());
    cau.transform().setLocalPosition({0.2f, ControlCanCau::kHomeY, 0.5f});
    day.transform().setLocalScale({0.02f, 0.f, 0.02f});
    auto& c = go.addComponent<ControlCanCau>();
    c.Cau = &cau;
    c.Day = &day;
    step();
    for (int ride = 0; ride < 2; ++ride) {
        c.MoveCau(1.5f);
        seconds(1.6);
        EXPECT_NEAR(cau.transform().localPosition().y, ControlCanCau::kTopY, 1e-4);
        EXPECT_NEAR(day.transform().localScale().y, ControlCanCau::kRopeY, 1e-4);
        EXPECT_FLOAT_EQ(day.transform().localScale().x, 0.02f);
        seconds(2.1);
        EXPECT_FLOAT_EQ(cau.transform().localPosition().y, ControlCanCau::kHomeY) << "ride " << ride;
        EXPECT_FLOAT_EQ(cau.transform().localPosition().x, 0.2f);
        EXPECT_FLOAT_EQ(day.transform().localScale().y, 0.f);
        EXPECT_FLOAT_EQ(day.transform().localScale().x, 0.02f) << "ride " << ride;
    }
}

// In physics-switch mode a touch by something with no rigid body above it changes nothing.
TEST_F(MovingProps, PhysicsSwitchWithoutARigidBodyIsHarmless) {
    auto& go = sb::world().create("Sensor");
    auto& c = go.addComponent<CauNgaXuong>();
    c.checkTriger = true;
    step();
    auto& parent = sb::world().create("Loose");
    auto& child = sb::world().create("Part", &parent.transform());
    auto& col = child.addComponent<sb::BoxCollider>();
    EXPECT_NO_THROW(c.onTriggerEnter(col));
}

}  // namespace
