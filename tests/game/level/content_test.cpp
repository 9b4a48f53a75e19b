// The shipped level content: piece templates in the shape placement and the contact handler rely on,
// with timings that match the actions' durations, and the gameplay scene building its level and look.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/animator.h"
#include "engine/assets/assets.h"
#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/render.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/ui/ui.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/scr_pool.h"
#include "game/core/tag_define.h"
#include "game/core/util.h"
#include "game/frontend/sound_manager.h"
#include "game/level/game_manager.h"
#include "game/level/get_info_animation.h"
#include "game/level/remote_sync_animation.h"
#include "game/level/set_target.h"
#include "game/run/run_setup.h"

namespace {

// The object pool and Util keep state outside the world, so both are cleared before and after each
// test. The world is torn down before the pool is flushed, and the preferences stay until the
// fixture itself is destroyed.
struct Content : ::testing::Test {
    std::unique_ptr<sb::WorldScope> world;
    std::unique_ptr<sb::ScopedPreferences> prefs;
    void SetUp() override {
        registerRunComponents();
        Util::resetForTests();
        SCR_Pool::Flush();
        world = std::make_unique<sb::WorldScope>();
        prefs = std::make_unique<sb::ScopedPreferences>();
    }
    void TearDown() override {
        world.reset();
        SCR_Pool::Flush();
        Util::resetForTests();
    }
    // The music player of the boot scene, with the shipped catalog.
    SoundManager& sound() {
        sb::GameObject& go = (*world)->create("SoundManager");
        // The object stays inactive while it is put together, so the SoundManager becomes active
        // only once its music source is assigned and set not to play by itself.
        go.setActive(false);
        auto& music = go.addComponent<sb::AudioSource>();
        music.setPlayOnAwake(false);
        auto& sm = go.addComponent<SoundManager>();
        sm.music = &music;
        go.setActive(true);
        (*world)->step(1.0 / 60);
        return sm;
    }
};

// Gives a position in the piece's own space. The anchors are children of a trigger, so their
// localPosition would be measured from the trigger and not from the start of the piece.
sb::Vec3 local(const sb::GameObject& piece, const sb::Transform& t) {
    return piece.transform().inverseTransformPoint(t.position());
}

TEST_F(Content, PiecesMatchTheirActions) {
    sb::GameObject& config = (*world)->instantiate(sb::Assets::prefab("prefabs/level_config.json"));
    auto* registry = config.getComponent<RemoteSyncAnimation>();
    ASSERT_TRUE(registry);
    ASSERT_GE(registry->ListAnim.size(), 39u) << "one slot per piece id, 0 to 38";
    for (std::size_t id = 0; id < registry->ListAnim.size(); ++id) {
        const sb::GameObject* piece = registry->ListAnim[id].get();
        // Empty slots are allowed and skipped; the size check above only makes sure that ids 0 to
        // 38 can be used as indexes.
        if (!piece) continue;
        const auto* info = RemoteSyncAnimation::infoOf(piece);
        ASSERT_TRUE(info) << "piece " << id;
        ASSERT_GE(piece->transform().childCount(), 2) << "piece " << id;
        // Child 0 is the end marker, and its z is the length of the piece. At speed 1 the runner
        // covers one unit a second, so an action of 1.5 s needs the marker at z 1.5. The beat
        // moment may not come after that end.
        const sb::Vec3 end = piece->transform().child(0).localPosition();
        EXPECT_NEAR(end.z, info->timeAnim, 1e-4f) << "piece " << id << " is as long as its action at speed 1";
        EXPECT_LE(info->timeBeat, info->timeAnim + 1e-4f) << "piece " << id;
        // The list is indexed by piece id, so the id stored in a piece has to equal its slot.
        // Piece 0, the plain one, is exempt.
        if (id != 0) {
            EXPECT_TRUE(info->canEditOnRemote && info->idRemote == static_cast<int>(id)) << "piece " << id;
        }
    }
    // Piece 0: end marker with the finish marker under it, body to stretch.
    const sb::GameObject& plain = *registry->ListAnim[0];
    ASSERT_EQ(plain.transform().child(0).childCount(), 1);
    // The finish marker is inactive in the template, so a copy does not show it until something
    // switches it on.
    EXPECT_FALSE(plain.transform().child(0).child(0).gameObject().activeSelf());

    // The plain jumps: the trigger's anchors where the contact handler's tweens end, the landing on the
    // piece's beat moment (flip jump 0.7 s; buildings 1.12 s and 0.5 s of roll-out; down 1.27 s + 0.5 s).
    struct Jump {
        // One row per jump. anchorZ lists the trigger's first children in order: for the buildings
        // the landing at 1.12, then 1.12 + 0.5 = 1.62 after the roll-out. A drop of -0.5 puts the
        // anchors and the end of the piece half a unit lower.
        int id;
        std::string_view tag;
        std::vector<float> anchorZ;
        float drop;
        bool setTarget;
    } jumps[] = {
        {1, TagDefine::NhayLonNguoi, {0.7f}, 0, false},
        {2, TagDefine::jumpBuildings, {1.12f, 1.62f}, 0, false},
        {3, TagDefine::jumpxuongthap, {1.27f, 1.77f}, -0.5f, true},
    };
    for (const auto& j : jumps) {
        const sb::GameObject& piece = *registry->ListAnim[static_cast<std::size_t>(j.id)];
        const auto* info = RemoteSyncAnimation::infoOf(&piece);
        const sb::GameObject* trigger = nullptr;
        // The trigger is found by tag, not by position among the children, and stays null if no
        // child carries the tag. If several do, the last one is taken.
        for (int k = 0; k < piece.transform().childCount(); ++k)
            if (piece.transform().child(k).gameObject().compareTag(j.tag)) trigger = &piece.transform().child(k).gameObject();
        ASSERT_TRUE(trigger) << j.tag;
        ASSERT_TRUE(trigger->getComponent<sb::Collider>() && trigger->getComponent<sb::Collider>()->isTrigger) << j.tag;
        // A trigger may have more children than the anchors checked here, but not fewer, as the
        // loop below indexes them.
        ASSERT_GE(trigger->transform().childCount(), static_cast<int>(j.anchorZ.size())) << j.tag;
        for (std::size_t k = 0; k < j.anchorZ.size(); ++k) {
            const sb::Vec3 at = local(piece, trigger->transform().child(static_cast<int>(k)));
            EXPECT_NEAR(at.z, j.anchorZ[k], 1e-4f) << j.tag << " anchor " << k;
            EXPECT_NEAR(at.y, j.drop, 1e-4f) << j.tag << " anchor " << k;
        }
        EXPECT_NEAR(info->timeBeat, j.anchorZ[0], 1e-4f) << j.tag << ": the landing is the beat moment";
        // The end marker has to share the drop: piece 3 ends at y -0.5, the height at which its
        // anchors lie.
        EXPECT_NEAR(piece.transform().child(0).localPosition().y, j.drop, 1e-4f) << j.tag;
        if (j.setTarget) {
            const auto* st = trigger->getComponent<SetTarget>();
            ASSERT_TRUE(st) << j.tag;
            EXPECT_GT(st->highJump, 0) << j.tag;
        }
    }
}

TEST_F(Content, GameplaySceneBuildsItsLevelAndLook) {
    // Puts the music player and the chosen song in place before the gameplay scene is loaded, as
    // they have to come from outside that scene.
    sound();
    PlayerPrefsController::MusicPlay(6);
    sb::Assets::registerScene(**world, 2, "gameplay", "scenes/gameplay.json");
    // Both passes use the same world, so the second one also shows that the level can be built
    // again after an earlier load.
    for (int run = 0; run < 2; ++run) {
        // This flag is static and outlives a scene load, so each pass sets it afresh.
        Util::checkEnableSync = false;
        // Capturing starts before the load, so errors logged while the scene is being built are
        // seen by the check further down.
        sb::log::Capture log;
        (*world)->loadSceneNow(2);
        (*world)->step(1.0 / 60);
        GameManager* gm = GameManager::Instance();
        ASSERT_TRUE(gm);
        ASSERT_TRUE(gm->levelError.empty()) << gm->levelError;
        EXPECT_GT(gm->placedPieces.size(), 60u);
        ASSERT_TRUE(gm->winZ);
        sb::GameObject* runner = (*world)->findWithTag("Player");
        ASSERT_TRUE(runner);
        // The manager must hold the Transform of the tagged runner itself, or it would follow the
        // wrong object.
        EXPECT_EQ(gm->posPlayer.get(), &runner->transform());
        // A kinematic body is not moved by forces or gravity, which leaves its movement to the
        // game code.
        EXPECT_TRUE(runner->getComponent<sb::Rigidbody>()->isKinematic);
        ASSERT_TRUE(gm->Ground);
        EXPECT_FALSE(gm->Ground->activeSelf()) << "no ground in the normal mode";
        ASSERT_TRUE(gm->heightFog && gm->matAll && gm->bg1);
        // The first load shows look 2, the second look 3.
        const sb::Color fog = run == 0 ? sb::Color::fromBytes(255, 202, 167) : sb::Color::fromBytes(176, 189, 255);
        EXPECT_EQ(gm->heightFog->color, fog) << "run " << run;
        EXPECT_EQ(gm->matAll->mainTexture.path, run == 0 ? "textures/level_look2.png" : "textures/level_look3.png");
        EXPECT_EQ(gm->bg3->sprite.path, run == 0 ? "textures/sky_look2.png" : "textures/sky_look3.png");
        EXPECT_FALSE(log.containsAt(sb::log::Level::Error, "")) << "no error while building";
        int decorations = 0;
        // Adds up the pooled objects of every decoration template. The total is 2 in both passes,
        // so objects pooled during the first load must not still be counted in the second.
        for (const auto& deco : gm->mangTrangTri) decorations += static_cast<int>(SCR_Pool::GetObjectList(deco.get()).size());
        EXPECT_EQ(decorations, 2) << "two decorations ahead at the start";
    }
}

}  // namespace
