/*
 * Checks what happens when the runner picks up items and stars: how long the magnet and X2 last,
 * how they affect each other, and how stars are drawn in or caught. Items go straight to
 * trigger->dispatch, while stars are found by the handler as the world steps, through the layer
 * mask set in the fixture. live() is not called, so the effects are measured on a runner that is
 * not in a run.
 */
#include <gtest/gtest.h>

#include "engine/physics/sphere_collider.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/tag_define.h"
#include "game/props/object_item.h"
#include "runner_fixture.h"

namespace {

constexpr int kStarLayer = 9;

class Pickups : public ::testing::Test, public RunnerFixture {
protected:
    Pickups() { trigger->layerStar = 1 << kStarLayer; }

    sb::GameObject& item(LoaiItem kind) {
        auto& go = sb::world().create("Item");
        go.tag = std::string(TagDefine::item);
        go.addComponent<ObjectItem>().loaiItem = kind;
        return go;
    }
    sb::GameObject& star(const sb::Vec3& at) {
        auto& go = sb::world().create("Star");
        go.tag = std::string(TagDefine::star);
        go.layer = kStarLayer;
        auto& c = go.addComponent<sb::SphereCollider>();
        c.isTrigger = true;
        c.radius = 0.05f;
        sb::world().create("Gem", &go.transform());
        go.transform().setPosition(at);
        return go;
    }
    // Frames until `flag` drops, up to `limit`.
    int framesWhile(const bool& flag, int limit) {
        // The flag is taken by reference, so the loop sees the handler clear it. A flag that never
        // drops returns the limit, which at 2000 cannot be mistaken for the longest expected time
        // of 780 frames.
        int n = 0;
        while (flag && n < limit) {
            step();
            ++n;
        }
        return n;
    }
};

// Upgrade is the number of levels bought, and frames is the duration at 60 per second: 4 levels
// give 9 + 4 = 13 s, or 780 frames.
struct PowerCase {
    int upgrade;
    int frames;
};

class PowerDuration : public Pickups, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerDuration, LastsNineSecondsAndOneMorePerLevel) {
    // Each call adds one level, and both items are raised equally because the magnet and X2 are
    // held to the same duration.
    for (int i = 0; i < GetParam().upgrade; ++i) {
        PlayerPrefsController::setItemUpgrade(0);
        PlayerPrefsController::setItemUpgrade(1);
    }
    auto& magnet = item(LoaiItem::NamCham);
    trigger->dispatch(magnet);
    EXPECT_FALSE(magnet.activeSelf());
    EXPECT_TRUE(trigger->namCham);
    // The magnet has to run out here first, since picking up X2 would stop it halfway.
    EXPECT_EQ(framesWhile(trigger->namCham, 2000), GetParam().frames);

    trigger->dispatch(item(LoaiItem::X2));
    EXPECT_TRUE(trigger->x2);
    EXPECT_EQ(framesWhile(trigger->x2, 2000), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Levels, PowerDuration,
                         ::testing::Values(PowerCase{0, 9 * 60}, PowerCase{1, 10 * 60}, PowerCase{4, 13 * 60}));

TEST_F(Pickups, ASecondMagnetRestartsTheFullTime) {
    trigger->dispatch(item(LoaiItem::NamCham));
    // Uses up 5 of the 9 s. The second magnet must then last 540 frames, neither the 240 left over
    // nor both added together.
    step(300);
    trigger->dispatch(item(LoaiItem::NamCham));
    EXPECT_EQ(framesWhile(trigger->namCham, 2000), 9 * 60);
}

TEST_F(Pickups, OnePowerUpStopsTheOtherAndLeavesItOn) {
    trigger->dispatch(item(LoaiItem::NamCham));
    step(60);
    trigger->dispatch(item(LoaiItem::X2));
    // Twenty seconds outlast either power-up, so a flag still set afterwards has no timer left to
    // clear it.
    step(60 * 20);
    EXPECT_FALSE(trigger->x2);
    EXPECT_TRUE(trigger->namCham) << "the stopped magnet routine never cleared its flag";
}

TEST_F(Pickups, MagnetPullsStarsFromTheSides) {
    trigger->targetRaycast = &body->transform();
    auto& s = star({0.6f, 0.03f, 0.f});
    trigger->dispatch(item(LoaiItem::NamCham));
    step(30);
    EXPECT_LT(std::abs(s.transform().position().x), 0.2f) << "pulled in";
    EXPECT_LT(s.transform().localScale().x, 0.5f);
}

TEST_F(Pickups, StarSweepCatchesAStarJustAhead) {
    auto& eat = sb::world().create("PosStarEat", &root->transform());
    eat.transform().setLocalPosition({0, 0.5f, 0});
    trigger->posStarEat = &eat.transform();
    body->getComponent<sb::BoxCollider>()->setEnabled(false);  // no contact: only the sweep can catch it
    auto& s = star({0, 0.01f, 0.1f});
    // Shrunk from 0.05 so that the star is a small target 0.1 ahead, clear of the runner's own
    // position.
    s.getComponent<sb::SphereCollider>()->radius = 0.01f;
    step(10);
    EXPECT_FALSE(s.activeSelf());
    EXPECT_EQ(trigger->starsEaten, 1);
    EXPECT_FALSE(s.getComponent<sb::SphereCollider>()->enabled()) << "its collider went off at the catch";
}

TEST_F(Pickups, BagOfStarsAndLettersAreOneShot) {
    auto& bag = item(LoaiItem::TuiSao);
    trigger->dispatch(bag);
    EXPECT_FALSE(bag.activeSelf());
    EXPECT_FALSE(trigger->namCham);
    EXPECT_FALSE(trigger->x2);
}

}  // namespace
