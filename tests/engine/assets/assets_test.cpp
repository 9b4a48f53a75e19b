/*
 * Checks that scene descriptions in JSON become game objects in a world. The fixture points the
 * data folder at the test files and registers a component type and an asset loader, which scenes
 * can then use by name. The tests load or build a scene, look its objects up by name, and read the
 * components back to see whether fields, references, prefab copies and wake order came out right.
 * Faulty descriptions must end in an error that says where the trouble is.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/assets/assets.h"
#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace sb {
namespace {

// Not a component: its own reflect lets a list field of a component be filled item by item, with
// the same kind of keys.
struct Slot {
    int id = 0;
    float time = 0;
    void reflect(Fields& f) {
        f.field("id", id);
        f.field("time", time);
    }
};

struct Skin {
    std::string text;
};

// The fields span plain values, lists, references to components, transforms and objects, and an
// asset. The names given in reflect are the keys under "fields" in a scene, so renaming one breaks
// the scenes that use it. speed starts at 1, unlike the 7 and 9 expected below, so a skipped read
// shows up.
struct Holder : ComponentOf<Holder> {
    static constexpr const char* kTypeName = "Holder";
    float speed = 1;
    std::string label;
    Color tint;
    std::vector<int> lanes;
    std::vector<Vec3> path;
    Ref<Holder> target;
    Ref<Transform> body;
    Ref<Transform> marker;
    Ref<GameObject> piece;
    std::vector<Ref<Holder>> holders;
    std::vector<Slot> slots;
    AssetRef<Skin> skin;
    void reflect(Fields& f) override {
        f.field("speed", speed);
        f.field("label", label);
        f.field("tint", tint);
        f.field("lanes", lanes);
        f.field("path", path);
        f.field("target", target);
        f.field("body", body);
        f.field("marker", marker);
        f.field("piece", piece);
        f.field("holders", holders);
        f.field("slots", slots);
        f.field("skin", skin);
    }
};

class AssetsTest : public ::testing::Test {
protected:
    // The variable must change before the folders are reset, so that the reset is followed by
    // lookups in the fixture path. TearDown keeps the same order, so later tests do not inherit
    // the path.
    void SetUp() override {
        setenv("SKYBEAT_DATA_DIR", SKYBEAT_SOURCE_DIR "/tests/engine/assets/fixtures", 1);
        resetDataFolders();
        ComponentRegistry::add<Holder>();
        // A failed read becomes an AssetError. On success the text is kept as it stands, which is
        // why the scene test expects "red\n" with its newline.
        Assets::addLoader<Skin>([](const std::filesystem::path& file, const std::string&) {
            auto text = readFileText(file);
            if (!text) throw AssetError(text.error().text());
            return std::make_shared<Skin>(Skin{*text});
        });
    }
    void TearDown() override {
        unsetenv("SKYBEAT_DATA_DIR");
        resetDataFolders();
    }
    // gtest constructs this before SetUp and destroys it after TearDown, and makes a new fixture
    // per test, so no objects carry over.
    WorldScope w;
};

TEST_F(AssetsTest, SceneFileBuildsObjectsFieldsReferencesAndPrefabCopies) {
    Assets::registerScene(*w, 0, "test", "scene.json");
    // Loads on the spot: the objects are looked up below without a step in between.
    w->loadSceneNow(0);
    GameObject* gm = w->find("Manager");
    ASSERT_NE(gm, nullptr);
    auto* h = gm->getComponent<Holder>();
    EXPECT_FLOAT_EQ(h->speed, 7);
    EXPECT_EQ(h->lanes, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(h->path.size(), 2u);
    EXPECT_EQ(h->path[1], Vec3(1, 2, 3));
    GameObject* runner = w->find("Runner");
    // Compares addresses, so the reference must lead to the very component on Runner and not to an
    // equal copy.
    EXPECT_EQ(h->target.get(), runner->getComponent<Holder>());
    EXPECT_EQ(h->body.get(), &runner->transform().child(0));
    ASSERT_EQ(h->holders.size(), 1u);
    ASSERT_EQ(h->slots.size(), 2u);
    EXPECT_EQ(h->slots[1].id, 7);
    EXPECT_FLOAT_EQ(h->slots[1].time, 1.25f);
    ASSERT_TRUE(h->skin);
    EXPECT_EQ(h->skin->text, "red\n");
    EXPECT_NEAR(runner->transform().eulerAngles().y, 90.f, 1e-3f);

    // The prefab reference is the never-woken template; the scene's prefab object is a live copy.
    ASSERT_TRUE(h->piece);
    EXPECT_EQ(h->piece->scene(), &w->templateScene());
    EXPECT_FALSE(h->piece->activeInHierarchy());
    GameObject* copy = w->find("Copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->tag, "jumpBuildings");
    EXPECT_EQ(copy->layer, 3);
    auto* ch = copy->getComponent<Holder>();
    EXPECT_FLOAT_EQ(ch->speed, 9) << "scene fields override the prefab's";
    EXPECT_EQ(ch->marker.get(), &copy->transform().child(0)) << "prefab-internal references follow the copy";
    EXPECT_FLOAT_EQ(ch->tint.g, 128 / 255.f);
    EXPECT_FALSE(copy->transform().child(1).gameObject().activeSelf());
    EXPECT_FLOAT_EQ(copy->transform().position().z, 10);
}

TEST_F(AssetsTest, BadSceneFilesGiveErrorsNamingTheFileAndPlace) {
    // expect is a fragment of the message, not all of it. "a.Holder.speed" spells out the place as
    // object, component and field.
    struct Case {
        const char* doc;
        const char* expect;
    } cases[] = {
        {R"({"objects":[{"name":"a","components":[{"type":"Nope"}]}]})", "unknown component type 'Nope'"},
        {R"({"objects":[{"name":"a","components":[{"type":"Holder","fields":{"target":{"ref":"#x"}}}]}]})",
         "no object '#x'"},
        {R"({"objects":[{"name":"a","components":[{"type":"Holder","fields":{"speed":"fast"}}]}]})", "a.Holder.speed"},
        {R"({"objects":[{"name":"a","position":[1,2]}]})", "expected [x, y, z]"},
        {R"({"things":[]})", "needs an \"objects\" list"},
    };
    // An exception of another type is not caught here and fails the test through gtest.
    for (auto& c : cases) {
        try {
            Assets::buildScene(nlohmann::json::parse(c.doc), "bad.json");
            ADD_FAILURE() << "no error for " << c.doc;
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(Assets::readJson("../../escape.json"), AssetError);
}

TEST_F(AssetsTest, FailingSceneLoadIsLoggedAndTheGameGoesOn) {
    w->registerScene(1, "broken", [](Scene&) {
        // This throws, so the return is not reached; the exception passes out of the callback into
        // the world's loading code, which has to turn it into a log entry.
        Assets::buildScene(nlohmann::json::parse(R"({"objects":[{"components":[{"type":"Nope"}]}]})"), "broken.json");
        return true;
    });
    // Capturing starts before the load is requested, so the error is seen whether it is logged at
    // the request or during the step.
    log::Capture cap;
    w->loadScene(1);
    w->step(1.0 / 60);
    EXPECT_TRUE(cap.containsAt(log::Level::Error, "unknown component type 'Nope'"));
    // A second step must still run with the failed load behind it.
    w->step(1.0 / 60);
}

}  // namespace
}  // namespace sb

namespace sb {
namespace {

// awake copies speed, which tells three outcomes apart: 3 means the fields were set first, 0 means
// awake ran too early, and -1 means it did not run.
struct WakeProbe : ComponentOf<WakeProbe> {
    static constexpr const char* kTypeName = "WakeProbe";
    float speed = 0;
    float speedAtAwake = -1;
    void reflect(Fields& f) override { f.field("speed", speed); }
    void awake() override { speedAtAwake = speed; }
};

TEST_F(AssetsTest, BuildingIntoALiveSceneWakesObjectsAfterTheirFieldsAreSet) {
    ComponentRegistry::add<WakeProbe>();
    w->create("already");  // makes the active scene live
    Assets::buildScene(nlohmann::json::parse(
                           R"({"objects":[{"name":"a","components":[{"type":"WakeProbe","fields":{"speed":3}}]},
                                          {"name":"b","active":false,"components":[{"type":"WakeProbe"}]}]})"),
                       "live.json");
    GameObject* a = w->find("a");
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->getComponent<WakeProbe>()->speedAtAwake, 3);
    EXPECT_EQ(w->find("b"), nullptr) << "an inactive root stays inactive";
}

}  // namespace
}  // namespace sb
