/*
 * Checks the game's core services: saved preferences, the object pool, the event dispatcher and
 * the component singleton. The preference tests write through PlayerPrefsController and read the
 * raw keys back from the store, or seed the raw keys first, which pins the key spellings as well
 * as the rules. The pool, dispatcher and singleton keep static state that outlives a test, so
 * their tests open a world first and then flush or null that state. Where an object is destroyed,
 * the world is stepped before its absence is checked.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/world.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "game/core/component_singleton.h"
#include "game/core/event_dispatcher.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/scr_pool.h"
#include "game/core/tag_define.h"
#include "support/temp_folder.h"

namespace {

using PP = PlayerPrefsController;

class PrefsTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so each gets its own preferences scope. The
    // tests count on their keys being absent at the start.
    sb::ScopedPreferences prefs;
};

TEST_F(PrefsTest, SettersKeepTheirRules) {
    // With an argument this sets, without one it reads. The clamp to 0 happens before storing, as
    // the raw key shows.
    PP::Currency(-5);
    EXPECT_EQ(PP::Currency(), 0);
    EXPECT_EQ(sb::preferences().getInt("currency"), 0);

    // Seeding the raw key sets up both sides of the rule: 100 does not replace 120, but it does
    // replace 80.
    sb::preferences().setInt("higscore3", 120);
    PP::setScoreMusic(3, 100);
    EXPECT_EQ(PP::getHigScoreMusic(3), 120);
    sb::preferences().setInt("higscore3", 80);
    PP::setScoreMusic(3, 100);
    EXPECT_EQ(PP::getHigScoreMusic(3), 100);

    PP::setRankMusic(1, 2);
    PP::setRankMusic(1, 1);
    EXPECT_EQ(PP::getRankMusic(1), 2);

    sb::preferences().setInt("ItemUpgrade1", 4);
    // The argument is the item id, not a level: each call raises that item by one and stops at 4,
    // so 4 stays 4 and 3 becomes 4.
    PP::setItemUpgrade(1);
    EXPECT_EQ(PP::getItemUpgrade(1), 4);
    sb::preferences().setInt("ItemUpgrade2", 3);
    PP::setItemUpgrade(2);
    EXPECT_EQ(PP::getItemUpgrade(2), 4);
    PP::setItemUpgrade(0);
    EXPECT_EQ(sb::preferences().getInt("ItemUpgrade0"), 1) << "prefix and id joined with no separator";
}

TEST_F(PrefsTest, WinsRaiseTheLevelEverySecondWinAndCycleFromNine) {
    struct Case {
        int levelBefore, countBefore, countAfter, levelAfter;
    } cases[] = {{0, 1, 2, 1}, {3, 2, 3, 3}, {9, 3, 4, 5}, {8, 5, 6, 9}};
    for (auto& c : cases) {
        PP::Level(c.levelBefore);
        // The count is seeded through the store because the setter also applies the level rule,
        // which would disturb the level just set.
        sb::preferences().setInt("numberMusicComplete", c.countBefore);
        PP::numberMusicComplete(PP::numberMusicComplete() + 1);
        EXPECT_EQ(PP::numberMusicComplete(), c.countAfter);
        EXPECT_EQ(PP::Level(), c.levelAfter) << "from level " << c.levelBefore << " count " << c.countBefore;
    }
}

TEST_F(PrefsTest, PresenceOnlyKeysAndTexts) {
    EXPECT_FALSE(PP::checkSkinShopNotify(2));
    PP::setSkinShopNotify(2);
    // The stored value is 0, the same as for an absent key, so the flag has to be read by the
    // presence of the key and cleared by deleting it.
    EXPECT_EQ(sb::preferences().getInt("checkSkinShopNotify2"), 0);
    EXPECT_TRUE(PP::checkSkinShopNotify(2));
    PP::deleteSkinShopNotify(2);
    EXPECT_FALSE(PP::checkSkinShopNotify(2));

    EXPECT_EQ(PP::getTypeMusic(9), "");
    EXPECT_NE(PP::getTypeMusic(9), "Default");
    PP::setTypeMusic(9, TypeSong::Currency_Soft);
    EXPECT_EQ(PP::getTypeMusic(9), "Currency_Soft");

    EXPECT_TRUE(PP::firtApp());
    PP::setFirtApp(1);
    EXPECT_FALSE(PP::firtApp());

    // The capture must exist before the calls whose log lines it is asked about.
    sb::log::Capture cap;
    PP::_SetFullWord("SKY");
    PP::_SetFullWord("BEAT");
    EXPECT_TRUE(cap.contains("Item _SetFullWordt=SKY"));
    EXPECT_EQ(PP::_GetFullWord("SKY"), 1);
    EXPECT_EQ(PP::_getEnableWord(), 2);
    PP::_SetIndexChar("SKY");
    PP::_SetIndexChar("SKY");
    EXPECT_EQ(sb::preferences().getInt("_indexCharSKY"), 2);
}

TEST(PrefsSqliteTest, AccessorsWriteThroughToTheDatabaseFile) {
    // Declared before the preferences and so destroyed after them, which means the database is let
    // go before the folder object ends.
    const sb::test::TempFolder dir;
    sb::ScopedPreferences prefs(std::make_unique<sb::SqlitePreferenceStore>(dir / "prefs.db"));
    PP::MusicPlay(4);
    // Despite its name, this overload stores the value it is given.
    PP::getVolumeMusic(0.25f);
    {
        // A second store opened while the first is still alive sees only what has reached the
        // file, so a write held back until shutdown would fail here.
        sb::SqlitePreferenceStore other(dir / "prefs.db");
        EXPECT_EQ(other.getInt("musicplay0"), 4);
        EXPECT_FLOAT_EQ(other.getFloat("VolumeMusic"), 0.25f);
    }
}

TEST(PoolTest, ReusesTheFirstInactiveInstanceInCreationOrderAndFlushForgets) {
    sb::WorldScope w;
    // The pool is static and may still list objects from an earlier test's world, so it is emptied
    // before use and again at the end.
    SCR_Pool::Flush();
    auto& tmpl = w->createIn(w->templateScene(), "star");
    sb::GameObject* a = SCR_Pool::GetFreeObject(&tmpl);
    sb::GameObject* b = SCR_Pool::GetFreeObject(&tmpl);
    sb::GameObject* c = SCR_Pool::GetFreeObject(&tmpl);
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->activeSelf() && a->activeInHierarchy());
    // Freed in the order c, b so that creation order and release order give different answers: b
    // must come back first.
    c->setActive(false);
    b->setActive(false);
    EXPECT_EQ(SCR_Pool::GetFreeObject(&tmpl), b) << "first inactive in creation order";
    EXPECT_EQ(SCR_Pool::GetObjectList(&tmpl).size(), 3u);
    // The search resumes where it stopped, until something earlier is freed again.
    EXPECT_EQ(SCR_Pool::GetFreeObject(&tmpl), c);
    // All three instances are active now, so the pool has to create another, and the list grows to
    // four.
    sb::GameObject* fourth = SCR_Pool::GetFreeObject(&tmpl);
    EXPECT_EQ(SCR_Pool::GetObjectList(&tmpl).size(), 4u);
    a->setActive(false);
    EXPECT_EQ(SCR_Pool::GetFreeObject(&tmpl), a) << "an earlier instance freed after the last search";
    fourth->setActive(false);
    EXPECT_EQ(SCR_Pool::GetFreeObject(&tmpl), fourth);
    EXPECT_EQ(SCR_Pool::GetObjectList(&tmpl).size(), 4u);

    auto& parent = w->create("holder");
    // Parented to show that deactivating everything also detaches instances from whatever holds
    // them.
    a->transform().setParent(&parent.transform());
    SCR_Pool::DeactivateAllObject();
    EXPECT_EQ(a->transform().parent(), nullptr);
    EXPECT_FALSE(a->activeSelf());

    SCR_Pool::Flush();
    sb::GameObject* d = SCR_Pool::GetFreeObject(&tmpl);
    EXPECT_NE(d, a);
    EXPECT_NE(d, b);
    EXPECT_NE(d, c);
    // The pool keeps one entry per template, and only this template has been asked for since the
    // flush.
    EXPECT_EQ(SCR_Pool::entries.size(), 1u);
    SCR_Pool::Flush();
}

TEST(EventBusTest, OrderEmptyEntryRemovalAndNoOpPosts) {
    sb::WorldScope w;
    using namespace Observer;
    // Drops a pointer left by an earlier world, so that Instance() creates a new dispatcher in the
    // world opened above.
    EventDispatcher::s_instance = nullptr;
    EventDispatcher::Instance().PostEvent(EventID::ContinueCot);  // nobody registered: nothing happens
    auto& bus = EventDispatcher::Instance();
    EXPECT_EQ(bus.gameObject().name, "Singleton - EventDispatcher");
    std::vector<int> order;
    auto first = makeCallback([&](const std::any&) { order.push_back(1); });
    // Records the payload if there is one and 2 otherwise, so the two posts give 1, 2 and then 1,
    // 7. That shows both the calling order and the payload being passed on.
    auto second = makeCallback([&](const std::any& p) { order.push_back(p.has_value() ? std::any_cast<int>(p) : 2); });
    bus.RegisterListener(EventID::ContinueCot, first);
    bus.RegisterListener(EventID::ContinueCot, second);
    bus.PostEvent(EventID::ContinueCot);
    bus.PostEvent(EventID::ContinueCot, 7);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 7}));

    bus.RemoveListener(EventID::ContinueCot, first);
    bus.RemoveListener(EventID::ContinueCot, second);
    EXPECT_EQ(bus._listeners.count(EventID::ContinueCot), 1u) << "removal keeps the (empty) entry";
    bus.PostEvent(EventID::ContinueCot);
    EXPECT_EQ(bus._listeners.count(EventID::ContinueCot), 0u) << "posting to an empty entry removes it";

    w->destroy(bus.gameObject());
    w->step(1.0 / 60);
    EXPECT_FALSE(EventDispatcher::HasInstance());
}

// Counts its awakeInstance calls, which shows that the hook runs for the instance that is kept and
// not for a duplicate.
struct OnlyOne : ComponentSingleton<OnlyOne> {
    static constexpr const char* kTypeName = "OnlyOne";
    int woke = 0;
    void awakeInstance() override { ++woke; }
};

TEST(SingletonTest, SecondInstanceDestroysItsOwnObjectAndTheFirstStays) {
    sb::WorldScope w;
    OnlyOne::instance = nullptr;
    auto& a = w->create("first");
    auto& first = a.addComponent<OnlyOne>();
    auto& b = w->create("second");
    // The child shows that the duplicate takes its whole object tree with it, not just the
    // component.
    w->create("child", &b.transform());
    auto& second = b.addComponent<OnlyOne>();
    EXPECT_EQ(OnlyOne::Instance(), &first);
    EXPECT_EQ(first.woke, 1);
    EXPECT_EQ(second.woke, 0);
    // The duplicate's object is already marked destroyed when addComponent returns, while the
    // searches by name are made after the next step.
    EXPECT_TRUE(b.destroyed());
    w->step(1.0 / 60);
    EXPECT_EQ(w->find("second"), nullptr);
    EXPECT_EQ(w->find("child"), nullptr) << "the whole object goes";
    EXPECT_EQ(OnlyOne::Instance(), &first);
}

TEST(TagsTest, ReloadTagIsLowerCase) {
    EXPECT_EQ(TagDefine::ReloadItemchar, "reloaditemchar");
    EXPECT_EQ(std::size(ParameterName::all), 21u);
}

}  // namespace
