// Placing the plan: platform lengths, the cursor, stars and their lateral cycle, the win platform,
// decorations and the per-frame beat follower.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "game/frontend/sound_manager.h"
#include "level_fixture.h"

namespace {

// Builds a spawned-by-default plain slot: id 0, not an action, no lead-in, no tail and no shared
// beat list. With spawn false the slot keeps its run time but must not be placed.
DetailPlatformBeat plain(float run, bool spawn = true) {
    return LevelPlanner::GetDetailPlatform(0, spawn, false, run, 0, 0, true, nullptr);
}

TEST(Placement, EightOneSecondSlots) {
    LevelFixture fx;
    GameManager& gm = fx.builder();
    // Length 0 gives the template a body of zero z scale and an end marker at its origin, so the
    // lengths checked below can only come from placement.
    sb::GameObject& plainPiece = fx.piece("Plain", 0);
    gm.mangAnimation = {&plainPiece};
    for (int k = 0; k < 8; ++k) gm.listDetailPlatform.push_back(plain(1));
    sb::log::Capture log;
    gm.SpawnAllPlatform();

    ASSERT_EQ(gm.placedPieces.size(), 8u);
    // One entry for each slot from 1 on, since slot 0 has no star; hence the k - 1 lookups. Stars
    // 1 to 4 are centred and 5 to 7 are on the left.
    const float starX[] = {0, 0, 0, 0, -0.15f, -0.15f, -0.15f};
    for (int k = 0; k < 8; ++k) {
        const auto& p = gm.placedPieces[k];
        EXPECT_FLOAT_EQ(p.z, static_cast<float>(k)) << k;
        EXPECT_FLOAT_EQ(p.length, 1) << k;
        sb::GameObject& go = *gm.listPlatformCurrent[k];
        EXPECT_EQ(go.transform().child(1).localScale(), sb::Vec3(0.8f, 1, 1)) << k;
        EXPECT_FALSE(go.transform().child(0).child(0).gameObject().activeSelf()) << "finish only on the win platform";
        const auto* info = go.getComponent<GetInfoAnimation>();
        // The first piece keeps the template's 0, while later plain pieces take their slot's run
        // time.
        EXPECT_FLOAT_EQ(info->timeAnim, k == 0 ? 0.f : 1.f) << k;
        if (k == 0) {
            EXPECT_FALSE(p.starX) << "slot 0 has no star";
            EXPECT_EQ(go.transform().childCount(), 2);
        } else {
            // starX is optional, so this has to stop the test before the value is dereferenced.
            ASSERT_TRUE(p.starX) << k;
            EXPECT_FLOAT_EQ(*p.starX, starX[k - 1]) << k;
            // The template has two children, end marker and body, so the star lands at index 2.
            ASSERT_EQ(go.transform().childCount(), 3) << "the star is a child of its platform";
            const sb::Vec3 at = go.transform().child(2).position();
            EXPECT_FLOAT_EQ(at.z, static_cast<float>(k)) << "at the cursor";
            EXPECT_FLOAT_EQ(at.x, starX[k - 1]);
        }
    }
    ASSERT_TRUE(gm.winZ);
    EXPECT_FLOAT_EQ(*gm.winZ, 8);
    EXPECT_TRUE(log.contains("Total Time: 8"));
    // The pool is looked up by template. The fixture flushes it before each test, so copies from
    // earlier tests can't add to the count.
    const auto wins = SCR_Pool::GetObjectList(gm.platformWin.get());
    ASSERT_EQ(wins.size(), 1u);
    // The template's finish marker is inactive, so an active one shows that placement switched it
    // on.
    EXPECT_TRUE(wins[0]->transform().child(0).child(0).gameObject().activeSelf());
    EXPECT_FLOAT_EQ(wins[0]->transform().position().z, 8);
}

TEST(Placement, UnplacedSlotsLeaveTheCursorAndActionsKeepTheirLength) {
    LevelFixture fx;
    GameManager& gm = fx.builder();
    sb::GameObject& plainPiece = fx.piece("Plain", 0);
    sb::GameObject& action = fx.piece("Jump", 2.5f, 1.2f, 0.4f);
    gm.mangAnimation = {&plainPiece, &action};
    auto sync = std::make_shared<std::vector<float>>(std::vector<float>{4.0f, 4.5f});
    // Three of the five slots are placed. The plain one covers z 0 to 1, the jump 1 to 3.5 by its
    // end marker at 2.5 rather than its 1.2 s run, and the last 3.5 to 5. Counting the unplaced 5
    // s slot would put the jump at 6.
    gm.listDetailPlatform = {plain(1), plain(5, false),
                             LevelPlanner::GetDetailPlatform(1, true, true, 1.2f, 0.4f, 0.8f, false, sync),
                             LevelPlanner::GetDetailPlatform(0, false, false, 0, 0, 0, false, nullptr), plain(1.5f)};
    gm.SpawnAllPlatform();
    ASSERT_EQ(gm.placedPieces.size(), 3u);
    EXPECT_FLOAT_EQ(gm.placedPieces[1].z, 1) << "the unplaced slot added nothing";
    EXPECT_EQ(gm.placedPieces[1].idPlatform, 1);
    EXPECT_FLOAT_EQ(gm.placedPieces[1].length, 2.5f) << "action pieces are only positioned";
    EXPECT_FALSE(gm.placedPieces[1].starX);
    EXPECT_FLOAT_EQ(gm.placedPieces[2].z, 3.5f);
    EXPECT_FLOAT_EQ(*gm.winZ, 5);
    auto* info = gm.listPlatformCurrent[1]->getComponent<GetInfoAnimation>();
    // Comparing shared pointers checks for the same list object; a copy with equal values would
    // fail.
    EXPECT_EQ(info->timeBeatSync, sync) << "the piece shares the plan's list";
    EXPECT_FLOAT_EQ(info->timeAnim, 1.2f) << "an action keeps its own timing";
    EXPECT_TRUE(action.getComponent<GetInfoAnimation>()->timeBeatSync->empty()) << "the template is untouched";
}

TEST(Placement, StarsCycleLeftCentreRightInTwenty) {
    LevelFixture fx;
    GameManager& gm = fx.builder();
    sb::GameObject& plainPiece = fx.piece("Plain", 0);
    gm.mangAnimation = {&plainPiece};
    // 42 slots give 41 stars, which is two full cycles of 20 and the first star of a third.
    for (int k = 0; k < 42; ++k) gm.listDetailPlatform.push_back(plain(0.5f));
    gm.SpawnAllPlatform();
    std::vector<float> xs;
    for (const auto& p : gm.placedPieces)
        if (p.starX) xs.push_back(*p.starX);
    ASSERT_EQ(xs.size(), 41u);
    for (int n = 1; n <= 41; ++n) {
        // Maps the star number to 1 to 20 within its cycle: star 20 gives 20, star 21 gives 1 and
        // star 25 gives 5, the first on the left.
        const int m = (n - 1) % 20 + 1;
        const float want = m <= 4 ? 0.f : m <= 9 ? -0.15f : m <= 14 ? 0.f : m <= 19 ? 0.15f : 0.f;
        EXPECT_FLOAT_EQ(xs[n - 1], want) << "star " << n;
    }
    EXPECT_EQ(gm.count_lefrigh, 1) << "reset at 20, then one more";
}

TEST(Placement, DecorationsNeverRepeatAndStepEightAhead) {
    LevelFixture fx;
    sb::GameObject& cam = fx.world->create("Main Camera");
    cam.tag = "MainCamera";
    // The height 3.5 is the y expected of the towers below; the camera's z of -2 must not shift
    // them.
    cam.transform().setPosition({0, 3.5f, -2});
    GameManager& gm = fx.builder();
    sb::random().seed(7);

    gm.mangTrangTri = {&fx.makeTemplate("Tower")};
    gm.posDecoration = 4;
    // Starting from 4 in steps of 8, the towers stand at z 4, 12, 20 and 28, which leaves the next
    // position at 36.
    for (int k = 0; k < 4; ++k) gm.SpawnDecoration();
    const auto towers = SCR_Pool::GetObjectList(gm.mangTrangTri[0].get());
    ASSERT_EQ(towers.size(), 4u) << "a single decoration is always that one";
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(towers[k]->transform().position(), sb::Vec3(0, 3.5f, 4 + 8.f * static_cast<float>(k)));
    EXPECT_FLOAT_EQ(gm.posDecoration, 36);

    gm.mangTrangTri = {&fx.makeTemplate("A"), &fx.makeTemplate("B"), &fx.makeTemplate("C")};
    // With -1 no entry counts as the previous draw, so the first draw from the new list is free.
    gm.indexTrangtriOld = -1;
    int previous = -1;
    for (int k = 0; k < 200; ++k) {
        gm.SpawnDecoration();
        EXPECT_NE(gm.indexTrangtriOld, previous) << "draw " << k;
        previous = gm.indexTrangtriOld;
    }
}

TEST(Placement, BeatFollowerAdvancesTwentyMillisecondsEarly) {
    LevelFixture fx;
    sb::GameObject& soundObject = fx.world->create("Sound");
    auto& source = soundObject.addComponent<sb::AudioSource>();
    // Keeps the music from starting by itself, so the times set below decide which beat is due.
    source.setPlayOnAwake(false);
    auto& sound = soundObject.addComponent<SoundManager>();
    sound.music = &source;
    source.setClip(sb::AudioClip::makeSilent(30));

    GameManager& gm = fx.builder();
    sb::GameObject& model = fx.world->create("Model");
    gm.Player = &model.transform();
    gm.mangTrangTri = {&fx.makeTemplate("Tower")};
    gm.posDecoration = 20;
    gm.arrayBeatFilter = {1.0f, 2.0f, 3.0f};

    source.setTime(0.979);
    gm.SpawnFollowBeat();
    EXPECT_EQ(gm.idBeat, 0) << "0.021 s before the beat";
    source.setTime(0.981);
    gm.SpawnFollowBeat();
    EXPECT_EQ(gm.idBeat, 1) << "0.019 s before the beat";
    EXPECT_TRUE(SCR_Pool::GetObjectList(gm.mangTrangTri[0].get()).empty()) << "the runner is still far from the next decoration";

    // 2.5 is past the beat at 2.0 but short of 3.0, so the index goes from 1 to 2. Moving the
    // runner to z 4 meets the decoration limit exactly, which tests that the edge is included.
    source.setTime(2.5);
    model.transform().setPosition({0, 0, 4});
    gm.SpawnFollowBeat();
    EXPECT_EQ(gm.idBeat, 2) << "at most one beat per frame";
    EXPECT_EQ(SCR_Pool::GetObjectList(gm.mangTrangTri[0].get()).size(), 1u) << "z 4 >= 20 - 16";
    // Index 2 is the last of three beats; stepping on at 10 s would leave the index outside the
    // list.
    source.setTime(10);
    gm.SpawnFollowBeat();
    EXPECT_EQ(gm.idBeat, 2) << "the last kept beat is never passed";

    gm.arrayBeatFilter.clear();
    gm.idBeat = 0;
    gm.SpawnFollowBeat();
    EXPECT_EQ(gm.idBeat, 0) << "no kept beats (hand-sync): nothing to follow";
}

TEST(Placement, IncrementalPlacerEndsOnTheLastGap) {
    LevelFixture fx;
    GameManager& gm = fx.builder();
    sb::GameObject& plainPiece = fx.piece("Plain", 0);
    sb::GameObject& jump = fx.piece("Jump", 1.0f, 1.2f, 0.3f);
    sb::GameObject& buildings = fx.piece("Buildings", 1.5f, 0.4f, 0.2f);
    gm.mangAnimation = {&plainPiece, &jump, &buildings};
    gm.distanceBeat = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    sb::random().seed(3);
    // The cap of 20 calls makes a placer that never sets chekWin fail the test instead of hanging
    // it.
    for (int k = 0; k < 20 && !gm.chekWin; ++k) gm.SpawnPlatformFollowBeat(true);
    EXPECT_TRUE(gm.chekWin);
    // The index equals the number of gaps, one past the last valid entry, so a further call must
    // not read distanceBeat there.
    EXPECT_EQ(gm.idNextBit, 6);
    gm.SpawnPlatformFollowBeat(true);
    EXPECT_EQ(gm.idNextBit, 6) << "nothing past the last gap";
    const sb::GameObject& last = *gm.listPlatformCurrent.back();
    EXPECT_TRUE(last.transform().child(0).child(0).gameObject().activeSelf()) << "the last piece shows the finish";
}

}  // namespace
