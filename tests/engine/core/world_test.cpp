#include <gtest/gtest.h>

#include <algorithm>

#include "engine/base/log.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"

namespace sb {
namespace {

std::vector<std::string>* g_journal = nullptr;

struct Probe : ComponentOf<Probe> {
    static constexpr const char* kTypeName = "Probe";
    std::string label = "p";
    int count = 3;
    Ref<GameObject> other;
    Ref<Transform> marker;
    void note(const char* hook) {
        if (g_journal) g_journal->push_back(label + ":" + hook);
    }
    void reflect(Fields& f) override {
        f.field("label", label);
        f.field("count", count);
        f.field("other", other);
        f.field("marker", marker);
    }
    void awake() override { note("awake"); }
    void onEnable() override { note("enable"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void lateUpdate() override { note("late"); }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }
};

struct Lonely : ComponentOf<Lonely> {
    static constexpr const char* kTypeName = "Lonely";
    static Ref<Lonely> instance;
    void awake() override {
        if (instance) {
            world().destroy(gameObject());
            return;
        }
        instance = this;
    }
};
Ref<Lonely> Lonely::instance;

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override { g_journal = &journal; }
    void TearDown() override { g_journal = nullptr; }
    std::vector<std::string> journal;
    WorldScope w;
};

TEST_F(WorldTest, HooksRunInDocumentedOrder) {
    auto& go = w->create("a");
    go.addComponent<Probe>().label = "p";
    EXPECT_EQ(journal, (std::vector<std::string>{"p:awake", "p:enable"}));
    journal.clear();
    w->step(1.0 / 60);
    EXPECT_EQ(journal, (std::vector<std::string>{"p:start", "p:update", "p:late"}));
    journal.clear();
    go.setActive(false);
    w->step(1.0 / 60);
    go.setActive(true);
    w->destroy(go);
    EXPECT_TRUE(go.destroyed());
    w->step(1.0 / 60);
    EXPECT_EQ(journal, (std::vector<std::string>{"p:disable", "p:enable", "p:disable", "p:destroy"}));
    EXPECT_EQ(w->objectCount(), 0u);
}

TEST_F(WorldTest, InactiveObjectWakesOnFirstActivation) {
    auto& go = w->create("a");
    go.setActive(false);
    go.addComponent<Probe>();
    EXPECT_TRUE(journal.empty());
    go.setActive(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"p:awake", "p:enable"}));
}

TEST_F(WorldTest, TemplateCopyKeepsChildOrderFieldsAndRedirectsInnerReferences) {
    auto& tmpl = w->createIn(w->templateScene(), "piece");
    auto& outside = w->create("outside");
    for (const char* n : {"end", "body", "finish"}) w->create(n, &tmpl.transform());
    auto& p = tmpl.addComponent<Probe>();
    p.label = "copied";
    p.count = 42;
    p.other = &outside;
    p.marker = &tmpl.transform().child(2);
    tmpl.transform().child(1).gameObject().tag = "Die";
    EXPECT_TRUE(journal.empty()) << "templates never wake";

    auto& copy = w->instantiate(tmpl);
    ASSERT_EQ(copy.transform().childCount(), 3);
    EXPECT_EQ(copy.transform().child(0).gameObject().name, "end");
    EXPECT_EQ(copy.transform().child(1).gameObject().name, "body");
    EXPECT_EQ(copy.transform().child(1).gameObject().tag, "Die");
    auto* cp = copy.getComponent<Probe>();
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->count, 42);
    EXPECT_EQ(cp->other.get(), &outside) << "references outside the copied tree are kept";
    EXPECT_EQ(cp->marker.get(), &copy.transform().child(2)) << "references inside are redirected";
    EXPECT_EQ(journal, (std::vector<std::string>{"copied:awake", "copied:enable"}));
}

TEST_F(WorldTest, KeptAliveObjectSurvivesSceneLoadOthersDie) {
    int built = 0;
    w->registerScene(0, "first", [&](Scene&) {
        auto& keep = world().create("keep");
        keep.addComponent<Probe>().label = "keep";
        world().keepAlive(keep);
        world().create("gone").addComponent<Probe>().label = "gone";
        ++built;
        return true;
    });
    w->registerScene(1, "second", [&](Scene&) {
        world().create("new");
        return true;
    });
    w->loadSceneNow(0);
    Ref<GameObject> keep = w->find("keep");
    Ref<GameObject> gone = w->find("gone");
    ASSERT_TRUE(keep && gone);
    w->loadScene(1);
    w->step(1.0 / 60);
    EXPECT_TRUE(keep);
    EXPECT_FALSE(gone) << "a reference to an object of the unloaded scene reads as null";
    EXPECT_NE(w->find("new"), nullptr);
    EXPECT_EQ(w->activeScene()->index(), 1);
}

// "r3", "r3/c1", "c1", with a suffix (built by appending: GCC 12 warns falsely on literal + string).
std::string label(int root, int child = -1, const char* suffix = "") {
    std::string s;
    if (root >= 0) s.append("r").append(std::to_string(root));
    if (root >= 0 && child >= 0) s.append("/");
    if (child >= 0) s.append("c").append(std::to_string(child));
    return s.append(suffix);
}

TEST_F(WorldTest, ManyObjectsDestroyedInOneFrameGoInOrderAndTheRestStay) {
    // Roots r0..r29 in the active scene, each with children c0, c1. Destroyed this frame, in this order:
    // every third root, the child c1 of every other root, and r1 together with its own child r1/c0
    // (its child first, so the nested one is listed before the root that frees it).
    std::vector<Ref<GameObject>> roots, kids;
    for (int i = 0; i < 30; ++i) {
        auto& r = w->create(label(i));
        r.addComponent<Probe>().label = label(i);
        roots.emplace_back(&r);
        for (int k = 0; k < 2; ++k) {
            auto& c = w->create(label(-1, k), &r.transform());
            c.addComponent<Probe>().label = label(i, k);
            kids.emplace_back(&c);
        }
    }
    w->step(1.0 / 60);
    journal.clear();
    std::vector<std::string> expected;
    auto gone = [&](GameObject& g) {  // a leaf
        expected.push_back(g.getComponent<Probe>()->label + ":disable");
        expected.push_back(g.getComponent<Probe>()->label + ":destroy");
        w->destroy(g);
    };
    std::vector<bool> rootGone(30, false), kidGone(60, false);
    for (int i = 0; i < 30; i += 3) {
        expected.push_back(label(i, -1, ":disable"));
        expected.push_back(label(i, -1, ":destroy"));
        for (int k = 0; k < 2; ++k) {
            expected.push_back(label(i, k, ":disable"));
            expected.push_back(label(i, k, ":destroy"));
            kidGone[i * 2 + k] = true;
        }
        w->destroy(*roots[i]);
        rootGone[i] = true;
    }
    for (int i = 1; i < 30; i += 2)
        if (!rootGone[i] && i != 1) {
            gone(*kids[i * 2 + 1]);
            kidGone[i * 2 + 1] = true;
        }
    gone(*kids[1 * 2 + 0]);
    kidGone[2] = true;
    expected.push_back("r1:disable");
    expected.push_back("r1:destroy");
    expected.push_back("r1/c1:disable");
    expected.push_back("r1/c1:destroy");
    w->destroy(*roots[1]);
    rootGone[1] = kidGone[3] = true;

    // Hooks run at the end of the frame, after every late update, in the order the objects went.
    w->step(1.0 / 60);
    std::vector<std::string> hooks;
    for (const auto& j : journal)
        if (j.ends_with(":disable") || j.ends_with(":destroy")) hooks.push_back(j);
    EXPECT_EQ(hooks, expected);

    std::size_t left = 0;
    std::vector<std::string> order;
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(bool(roots[i]), !rootGone[i]) << i;
        if (!rootGone[i]) order.push_back(label(i)), ++left;
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(bool(kids[i * 2 + k]), !kidGone[i * 2 + k]) << i << "/" << k;
            if (!kidGone[i * 2 + k]) ++left;
        }
    }
    EXPECT_EQ(w->objectCount(), left);
    EXPECT_EQ(w->allObjects().size(), left);
    std::vector<std::string> rootNames;
    for (const auto& r : w->activeScene()->roots()) rootNames.push_back(r->name);
    EXPECT_EQ(rootNames, order) << "the roots that stay keep their order";
    for (int i = 0; i < 30; ++i)
        if (!rootGone[i] && i % 2 == 1) {
            ASSERT_EQ(roots[i]->transform().childCount(), 1) << i;
            EXPECT_EQ(roots[i]->transform().child(0).gameObject().name, "c0");
        }
    w->step(1.0 / 60);
    EXPECT_EQ(w->objectCount(), left);
}

struct KeepSelf : ComponentOf<KeepSelf> {
    static constexpr const char* kTypeName = "KeepSelf";
    void awake() override { world().keepAlive(gameObject()); }
};

TEST_F(WorldTest, AnAwakeKeepingItsObjectAliveSkipsNoOtherRoot) {
    w->registerScene(0, "scene", [&](Scene&) {
        world().create("a").addComponent<Probe>().label = "a";
        world().create("keep").addComponent<KeepSelf>();
        world().create("b").addComponent<Probe>().label = "b";
        world().create("c").addComponent<Probe>().label = "c";
        return true;
    });
    w->loadSceneNow(0);
    for (const char* label : {"a", "b", "c"})
        EXPECT_NE(std::find(journal.begin(), journal.end(), std::string(label) + ":awake"), journal.end()) << label;
    ASSERT_NE(w->find("keep"), nullptr);
    EXPECT_EQ(w->find("keep")->scene(), &w->keepAliveScene());
    EXPECT_EQ(w->activeScene()->roots().size(), 3u);
}

TEST_F(WorldTest, BackgroundLoadHoldsAtNinetyPercentUntilAllowed) {
    int steps = 0;
    w->registerScene(0, "boot", [](Scene&) { return true; });
    w->registerScene(1, "big", [&](Scene&) {
        world().create("part" + std::to_string(steps));
        return ++steps == 3;
    });
    w->loadSceneNow(0);
    AsyncLoad& op = w->loadSceneAsync(1);
    op.allowSceneActivation = false;
    for (int i = 0; i < 5; ++i) w->step(1.0 / 60);
    EXPECT_FLOAT_EQ(op.progress(), 0.9f);
    EXPECT_FALSE(op.isDone());
    EXPECT_EQ(w->find("part0"), nullptr) << "objects of a scene still loading are not live";
    op.allowSceneActivation = true;
    w->step(1.0 / 60);
    EXPECT_TRUE(op.isDone());
    EXPECT_FLOAT_EQ(op.progress(), 1.f);
    EXPECT_NE(w->find("part2"), nullptr);
}

TEST_F(WorldTest, DuplicateSingleInstanceDestroysItsOwnObject) {
    Lonely::instance = nullptr;
    auto& a = w->create("a");
    a.addComponent<Lonely>();
    auto& b = w->create("b");
    b.addComponent<Lonely>();
    EXPECT_EQ(Lonely::instance.get(), a.getComponent<Lonely>());
    EXPECT_TRUE(b.destroyed());
    w->step(1.0 / 60);
    EXPECT_EQ(w->find("b"), nullptr);
}

TEST_F(WorldTest, FindWithTagSeesOnlyActiveObjects) {
    auto& a = w->create("a");
    a.tag = "Player";
    EXPECT_EQ(w->findWithTag("Player"), &a);
    a.setActive(false);
    EXPECT_EQ(w->findWithTag("Player"), nullptr);
}

struct Thrower : ComponentOf<Thrower> {
    static constexpr const char* kTypeName = "Thrower";
    Ref<GameObject> missing;
    void update() override { missing->name = "x"; }
};

TEST_F(WorldTest, ExceptionInHookIsLoggedAndFrameContinues) {
    log::Capture cap;
    w->create("t").addComponent<Thrower>();
    w->create("p").addComponent<Probe>();
    journal.clear();
    w->step(1.0 / 60);
    EXPECT_TRUE(cap.containsAt(log::Level::Error, "Exception in Thrower.update"));
    EXPECT_NE(std::find(journal.begin(), journal.end(), "p:update"), journal.end());
}

TEST(TransformTest, ParentChangeKeepsOrResetsWorldPose) {
    WorldScope w;
    auto& parent = w->create("parent");
    parent.transform().setPosition({10, 0, 0});
    parent.transform().setEulerAngles({0, 90, 0});
    auto& child = w->create("child");
    child.transform().setPosition({0, 0, 5});
    child.transform().setParent(&parent.transform(), true);
    EXPECT_NEAR(glm::distance(child.transform().position(), Vec3(0, 0, 5)), 0, 1e-4);
    auto& other = w->create("other");
    other.transform().setLocalPosition({1, 0, 0});
    other.transform().setParent(&parent.transform(), false);
    // +90 about y turns local +x into world -z.
    EXPECT_NEAR(glm::distance(other.transform().position(), Vec3(10, 0, -1)), 0, 1e-4);
}

TEST(MathTest, EulerRoundTripAndOrder) {
    struct Case {
        Vec3 in;
    } cases[] = {{{0, 0, 0}}, {{10, 20, 30}}, {{45, 300, 5}}, {{0, 90, 0}}, {{350, 180, 90}}};
    for (auto& c : cases) {
        const Quat q = eulerToQuat(c.in);
        const Quat back = eulerToQuat(quatToEuler(q));
        EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.f, 1e-4f) << c.in.x << "," << c.in.y << "," << c.in.z;
    }
    // y rotation of 90 degrees turns forward (+z) to the right (+x).
    const Vec3 f = eulerToQuat({0, 90, 0}) * Vec3(0, 0, 1);
    EXPECT_NEAR(f.x, 1.f, 1e-5f);
}

}  // namespace
}  // namespace sb

namespace sb {
namespace {

TEST(WorldSystemsTest, ASystemAddedDuringAPhaseRunsFromTheNextFrameOnly) {
    WorldScope w;
    int late = 0, first = 0;
    w->addSystem(Phase::AfterUpdate, 10, "first", [&] {
        if (first++ == 0) world().addSystem(Phase::AfterUpdate, 5, "late", [&] { ++late; });
    });
    w->step(1.0 / 60);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(late, 0);
    w->step(1.0 / 60);
    EXPECT_EQ(first, 2) << "the running system is not run twice";
    EXPECT_EQ(late, 1);
}

}  // namespace
}  // namespace sb
