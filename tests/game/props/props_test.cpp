/*
 * Checks the smaller props of a run: which lane or variant a piece takes, how far a window
 * stretches, when effects and meters run out, which letter a pickup shows and what an upgrade
 * changes. The tests build their objects by hand in a fresh world and, where time matters, step it
 * at 60 frames a second. Lane, variant and letter choices depend on state that outlives one
 * object, so the order in which pieces are created decides the results. The letter tests share the
 * word and its progress through PlayerPrefsController, and the letters on show through
 * Util::itemCharShow.
 */
#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/base/random.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/tag_define.h"
#include "game/core/util.h"
#include "game/level/get_info_animation.h"
#include "game/props/meter_controller.h"
#include "game/props/object_item.h"
#include "game/props/placement_variation.h"
#include "game/props/upgrate_item.h"

namespace {

constexpr double kStep = 1.0 / 60.0;

struct PropsTest : ::testing::Test {
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    PropsTest() { Util::resetForTests(); }
    ~PropsTest() override { Util::resetForTests(); }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) sb::world().step(kStep);
    }
};

// ---- lanes ----

TEST_F(PropsTest, ObstaclesAlternateLanesWithTheStarOnTheFreeSide) {
    struct Expect {
        float obstacleX, starX;
    };
    // Right, centre, left, centre, right: the counter carries on from piece to piece.
    const Expect expected[] = {{0.25f, -0.25f}, {0.f, 0.25f}, {-0.25f, 0.25f}, {0.f, 0.25f}, {0.25f, -0.25f}};
    // Each pass adds one piece and checks it right away, so a row also tests that the pieces
    // before it moved the counter on once each. The star takes the side away from the obstacle;
    // with the obstacle in the centre both sides are free and it takes the right.
    for (const Expect& e : expected) {
        auto& piece = sb::world().create("Piece");
        auto& barrier = sb::world().create("Barrier", &piece.transform());
        barrier.transform().setLocalPosition({0, 0.1f, 0.3f});
        auto& star = sb::world().create("Star", &piece.transform());
        star.transform().setLocalPosition({0, 0.2f, 0.3f});
        auto& lane = barrier.addComponent<RandomPositionVatCan>();
        lane.minX = -0.25f;
        lane.maxX = 0.25f;
        lane.sao = &star;
        step();
        EXPECT_FLOAT_EQ(barrier.transform().localPosition().x, e.obstacleX);
        EXPECT_FLOAT_EQ(barrier.transform().localPosition().z, 0.3f) << "only x changes";
        EXPECT_FLOAT_EQ(star.transform().localPosition().x, e.starX);
        EXPECT_FLOAT_EQ(star.transform().localPosition().y, 0.2f);
    }
}

TEST_F(PropsTest, TiltedPolesAlternateVariants) {
    bool firstSeen[2] = {};
    for (int i = 0; i < 4; ++i) {
        auto& go = sb::world().create("Poles");
        auto& a = sb::world().create("A", &go.transform());
        auto& b = sb::world().create("B", &go.transform());
        // The poles are switched off while they are put together, since the variant is chosen at
        // the moment they are switched on; the check follows with no step between. obj1 and obj2
        // must be set by then.
        go.setActive(false);
        auto& r = go.addComponent<RandomCotNghieng>();
        r.obj1 = &a;
        r.obj2 = &b;
        go.setActive(true);
        EXPECT_NE(a.activeSelf(), b.activeSelf());
        EXPECT_EQ(a.activeSelf(), i % 2 == 0) << "piece " << i;
        firstSeen[a.activeSelf() ? 0 : 1] = true;
    }
    EXPECT_TRUE(firstSeen[0] && firstSeen[1]);
}

// ---- window stretch ----

struct WindowCase {
    const char* name;
    bool endTag, centreTag;
    float expectedZScale;
};

class WindowStretch : public PropsTest, public ::testing::WithParamInterface<WindowCase> {};

// The marker sits at z 0 and the scale comes to 0.365 per unit of distance: 2 x 0.365 = 0.73 for
// the end tag, 4 x 0.365 = 1.46 for the centre tag. With both present the end wins, and with
// neither the scale stays 1.
TEST_P(WindowStretch, ScalesToTheLandingPoint) {
    const WindowCase& c = GetParam();
    auto& frame = sb::world().create("Frame");
    auto& marker = sb::world().create("PosEnd", &frame.transform());
    if (c.endTag) {
        auto& end = sb::world().create("Landing");
        end.tag = "EndCuaso";
        end.transform().setPosition({0, 0, 2});
    }
    if (c.centreTag) {
        auto& centre = sb::world().create("Centre");
        centre.tag = "CenterCuaso";
        centre.transform().setPosition({0, 0, 4});
    }
    auto& s = frame.addComponent<ScaleCuaso>();
    s.tagEndCuaso = "EndCuaso";
    s.tagCenterCuaso = "CenterCuaso";
    s.posEndScale = &marker;
    // 59 frames are 0.98 s and 61 are 1.02 s, so the two checks stand one frame either side of the
    // moment the stretch is due.
    step(59);
    EXPECT_FLOAT_EQ(frame.transform().localScale().z, 1.f) << "not before 1 s";
    step(2);
    EXPECT_NEAR(frame.transform().localScale().z, c.expectedZScale, 1e-5f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Tags, WindowStretch,
                         ::testing::Values(WindowCase{"neither", false, false, 1.f},
                                           WindowCase{"end", true, false, 0.73f},
                                           WindowCase{"centre", false, true, 1.46f},
                                           WindowCase{"both", true, true, 0.73f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- effect timers ----

TEST_F(PropsTest, EffectsSwitchThemselvesOffEachTimeTheyAreShown) {
    auto& fx = sb::world().create("Fx");
    fx.setActive(false);
    fx.addComponent<OffEffect>().timeOff = 0.5f;
    auto& dust = sb::world().create("Dust");
    dust.setActive(false);
    dust.addComponent<DisbleObject>();  // 2 s
    auto& cleaner = sb::world().create("Cleaner");
    cleaner.setActive(false);
    cleaner.addComponent<DisbleObject>().destroyObject = true;
    // The second round proves that the timers start over each time the objects are switched on. 31
    // frames are 0.52 s, past the 0.5 s of fx, and 121 are 2.02 s, past the 2 s of dust.
    for (int round = 0; round < 2; ++round) {
        fx.setActive(true);
        dust.setActive(true);
        cleaner.setActive(true);
        step(31);
        EXPECT_FALSE(fx.activeSelf()) << "round " << round;
        EXPECT_TRUE(dust.activeSelf());
        step(90);
        EXPECT_FALSE(dust.activeSelf());
        EXPECT_TRUE(cleaner.activeSelf()) << "cleaner mode never switches itself off";
    }
}

TEST_F(PropsTest, RandomAnimationSpeedStaysInItsRange) {
    float lo = 2, hi = 0;
    for (int i = 0; i < 200; ++i) {
        auto& go = sb::world().create("Crowd");
        auto& anim = go.addComponent<sb::Animator>();
        go.addComponent<RandomSpeedAnim>();
        step();
        lo = std::min(lo, anim.speed);
        hi = std::max(hi, anim.speed);
        sb::world().destroy(go);
    }
    EXPECT_GE(lo, 0.7f);
    EXPECT_LE(hi, 1.2f);
    // Guards against a constant or too narrow draw: samples must fall within 0.05 of each end, a
    // tenth of the 0.5 range. If the draw is even, all 200 samples miss one given end with a
    // chance of 0.9^200, below one in a billion.
    EXPECT_LT(lo, 0.75f);
    EXPECT_GT(hi, 1.15f);
}

// ---- letters ----

struct Letters : PropsTest {
    std::vector<ObjectItem*> items;
    ObjectItem::Word wordOf(const std::string& w) {
        ObjectItem::Word out;
        out._NameWord = w;
        for (char c : w) {
            ObjectItem::CharItem ci;
            ci._Char = c;
            out._Word.push_back(ci);
        }
        return out;
    }
    // A letter pickup: the item with its letter visual and its reload trigger, switched on.
    ObjectItem& pickup(const std::vector<std::string>& words) {
        auto& root = sb::world().create("Letter");
        // Off until the item is fully wired, because it picks its letter when it is switched on:
        // the tests read _charOut right after pickup returns, with no step.
        root.setActive(false);
        auto& item = sb::world().create("Item", &root.transform());
        item.tag = "item";
        auto& badge = sb::world().create("Badge", &item.transform());
        auto& reload = sb::world().create("Reload", &item.transform());
        reload.tag = std::string(TagDefine::ReloadItemchar);
        auto& oi = item.addComponent<ObjectItem>();
        oi.loaiItem = LoaiItem::ItemChar;
        oi.checkItemChar = true;
        for (const auto& w : words) oi.wordItems.push_back(wordOf(w));
        oi.objItemChar = &badge;
        root.setActive(true);
        items.push_back(&oi);
        return oi;
    }
};

TEST_F(Letters, PickupsShowTheNextTwoLettersToCollect) {
    PlayerPrefsController::_word("MAGIC");
    PlayerPrefsController::_index_word(0);
    // Two letters are marked as collected, so the next two are letters 3 and 4, at indexes 2 and 3
    // of itemCharShow. A new pickup takes the first of them not yet on show and sets its flag;
    // once both are taken, a further pickup repeats the second.
    PlayerPrefsController::_SetIndexChar("MAGIC");
    PlayerPrefsController::_SetIndexChar("MAGIC");
    Util::itemCharShow.assign(5, 0);
    EXPECT_EQ(pickup({"MAGIC"})._charOut, 'G') << "letter 3";
    EXPECT_EQ(pickup({"MAGIC"})._charOut, 'I') << "letter 4";
    EXPECT_EQ(Util::itemCharShow, (std::vector<std::int32_t>{0, 0, 1, 1, 0}));
    EXPECT_EQ(pickup({"MAGIC"})._charOut, 'I') << "a third repeats letter 4";
    EXPECT_EQ(items[1]->word._Word[3]._isExist, true);
}

TEST_F(Letters, CompletingTheWordMovesTheListOnOnce) {
    PlayerPrefsController::_word("AB");
    PlayerPrefsController::_index_word(0);
    Util::itemCharShow.assign(2, 0);
    ObjectItem& a = pickup({"AB", "CD"});
    ObjectItem& b = pickup({"AB", "CD"});
    ObjectItem& spare = pickup({"AB", "CD"});
    EXPECT_EQ(a._charOut, 'A');
    EXPECT_EQ(b._charOut, 'B');
    a.EatCharItem();
    EXPECT_EQ(PlayerPrefsController::_wordEat(), "A");
    b.EatCharItem();
    // The last letter moves the list from AB to CD, adds one to the count for AB and empties the
    // collected letters for the next word.
    EXPECT_EQ(PlayerPrefsController::_index_word(), 1);
    EXPECT_EQ(PlayerPrefsController::_GetFullWord("AB"), 1);
    EXPECT_EQ(PlayerPrefsController::_wordEat(), "");
    EXPECT_FALSE(spare.gameObject().activeInHierarchy()) << "the rest of the word's pickups go";
    // A second completion of the same word does not move the list again.
    b.checkEatItemChar = false;
    b.EatCharItem();
    EXPECT_EQ(PlayerPrefsController::_index_word(), 1);
}

TEST_F(Letters, AnIndexPastTheListKeepsThePreviousWord) {
    PlayerPrefsController::_word("AB");
    PlayerPrefsController::_index_word(0);
    Util::itemCharShow.assign(20, 0);
    ObjectItem& a = pickup({"AB"});
    ASSERT_EQ(a.word._NameWord, "AB");
    a.checkEatItemChar = false;
    PlayerPrefsController::_index_word(5);
    // The pickup flagged A when it first appeared; with the flag still set, the reload would treat
    // A as already on show.
    Util::itemCharShow.assign(20, 0);
    a.realoadItemChar();
    EXPECT_EQ(a.word._NameWord, "AB");
    EXPECT_EQ(a._charOut, 'A');
}

// ---- meters ----

TEST_F(PropsTest, MetersCountDownAndFitThePanel) {
    auto& panel = sb::world().create("Meters");
    auto& rect = panel.addComponent<sb::RectTransform>();
    auto& mc = panel.addComponent<MeterController>();
    std::vector<sb::Image*> fills;
    for (int i = 0; i < 4; ++i) {
        auto& m = sb::world().create("Meter", &panel.transform());
        m.setActive(false);
        auto& fill = sb::world().create("Fill", &m.transform());
        auto& im = m.addComponent<ItemMeter>();
        im.slider = &fill.addComponent<sb::Image>();
        fills.push_back(im.slider.get());
        mc.itemMeter.emplace_back(&im);
    }
    mc.offItem();
    EXPECT_EQ(rect.sizeDelta, sb::Vec2(0, 170));
    // The first argument is the index in itemMeter, the second the time in seconds. Two running
    // meters widen the panel from 0 to 370, while its height stays 170.
    mc.setItem(0, 9);
    mc.setItem(3, 10);
    EXPECT_EQ(rect.sizeDelta, sb::Vec2(370, 170));
    // 270 frames are 4.5 s, half of the first meter's 9 s. One frame is worth 1/540 of the bar,
    // about 0.0019, so the tolerance of 0.001 notices a count that is one frame off.
    step(60 * 4 + 30);
    EXPECT_NEAR(fills[0]->fillAmount, 4.5f / 9.f, 1e-3f);
    // A running meter restarts from the new time but keeps its old full time.
    mc.setItem(0, 9);
    step();
    EXPECT_GT(fills[0]->fillAmount, 0.99f);
    EXPECT_FLOAT_EQ(mc.itemMeter[0]->timeMax, 9.f);
    step(60 * 10);
    EXPECT_FALSE(mc.itemMeter[0]->gameObject().activeSelf()) << "ran out";
    mc.offItem();
    EXPECT_EQ(rect.sizeDelta, sb::Vec2(0, 170));
}

TEST_F(PropsTest, ParachuteUpgradeLengthensTheGlideAndMovesTheLanding) {
    // The argument names the item, not a level; each call raises that item by one, so item 2 ends
    // at level 2.
    PlayerPrefsController::setItemUpgrade(2);
    PlayerPrefsController::setItemUpgrade(2);
    PlayerPrefsController::setItemUpgrade(3);  // another item's level changes nothing
    auto& platform = sb::world().create("ParachutePlatform");
    auto& info = platform.addComponent<GetInfoAnimation>();
    auto& landing = sb::world().create("Landing", &platform.transform());
    landing.transform().setPosition({0, 0, 10});
    auto& up = platform.addComponent<UpgrateItemNhayDu>();
    up.infoAnimation = &info;
    up.gameObjects.emplace_back(&landing);
    // At level 2 the glide is 9.3 s and the landing moves from z 10 to 12; level 3 gives 10.3 s
    // and z 13. The landing must not gather a shift per call: adding the full level each time
    // would put it at 14 on the repeated call.
    up.upgrateItemNhaydu();
    EXPECT_EQ(up.levelNhaydu, 2);
    EXPECT_FLOAT_EQ(info.timeAnim, 9.3f);
    EXPECT_FLOAT_EQ(landing.transform().position().z, 12.f) << "a unit (a second of running) per level";
    up.upgrateItemNhaydu();
    EXPECT_FLOAT_EQ(landing.transform().position().z, 12.f) << "the same level again leaves it there";
    EXPECT_FLOAT_EQ(info.timeAnim, 9.3f);
    PlayerPrefsController::setItemUpgrade(2);
    up.upgrateItemNhaydu();
    EXPECT_FLOAT_EQ(landing.transform().position().z, 13.f);
    EXPECT_FLOAT_EQ(info.timeAnim, 10.3f);
}

}  // namespace

namespace {

// Particles simulated in the prop's own space move along with it, which they would not do in world
// space. The flame hangs directly under the root here, so its parent and its root are the same
// object.
TEST_F(PropsTest, FireFollowsTheRootOfItsProp) {
    auto& prop = sb::world().create("Crane");
    auto& flame = sb::world().create("Flame", &prop.transform());
    auto& ps = flame.addComponent<sb::ParticleSystem>();
    auto& fx = flame.addComponent<FireEffect>();
    fx.fire = {&ps};
    step();
    EXPECT_EQ(ps.simulationSpace, sb::SimulationSpace::Custom);
    EXPECT_EQ(ps.customSimulationSpace.get(), &prop.transform());
}

}  // namespace
