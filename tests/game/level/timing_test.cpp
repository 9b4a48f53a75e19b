// Piece timing: the lead-in configuration, beat markers of SetTarget and SyncBeatPlatform, the
// hand-built map blocks.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/base/log.h"
#include "game/core/player_prefs_controller.h"
#include "game/frontend/sound_manager.h"
#include "game/level/map_manager.h"
#include "game/level/remote_sync_animation.h"
#include "game/level/set_target.h"
#include "game/level/sync_beat_platform.h"
#include "level_fixture.h"

namespace {

// The templates separate the two conditions for retuning: the first two share id 4 but only one is
// editable, and the third is editable under an id that no record names.
TEST(RemoteSyncAnimation, RetunesEditableTemplatesOnly) {
    LevelFixture fx;
    sb::GameObject& a = fx.piece("A", 1, 1, 0.5f);
    sb::GameObject& b = fx.piece("B", 1, 1, 0.5f);
    sb::GameObject& c = fx.piece("C", 1, 1, 0.5f);
    auto* ia = a.getComponent<GetInfoAnimation>();
    auto* ib = b.getComponent<GetInfoAnimation>();
    auto* ic = c.getComponent<GetInfoAnimation>();
    ia->canEditOnRemote = true;
    ia->idRemote = 4;
    ib->canEditOnRemote = false;
    ib->idRemote = 4;
    ic->canEditOnRemote = true;
    ic->idRemote = 9;

    sb::GameObject& go = fx.world->create("Timing");
    go.setActive(false);
    auto& reg = go.addComponent<RemoteSyncAnimation>();
    // The empty entry stands before the last template, so the list must be walked past it without
    // stopping or failing.
    reg.ListAnim = {&a, &b, nullptr, &c};
    reg.defaultValues = R"({"ListAnimSync":[{"Id_Anim":4,"Name_Anim":"x","Time_Anim":9,"Time_Sync":0.2},
                                            {"Id_Anim":4,"Name_Anim":"y","Time_Anim":9,"Time_Sync":0.35},
                                            {"Id_Anim":7,"Name_Anim":"none","Time_Anim":9,"Time_Sync":0.9}]})";
    // The records are applied during this call, so the results can be read at once without a world
    // step.
    go.setActive(true);
    EXPECT_EQ(RemoteSyncAnimation::instance.get(), &reg);
    EXPECT_FLOAT_EQ(ia->timeBeat, 0.35f) << "the last matching record wins";
    EXPECT_FLOAT_EQ(ib->timeBeat, 0.5f) << "not editable";
    EXPECT_FLOAT_EQ(ic->timeBeat, 0.5f) << "a record for an id no editable template has changes nothing";
    EXPECT_FLOAT_EQ(ia->timeAnim, 1) << "Time_Anim is not used";

    sb::GameObject& bad = fx.world->create("Bad");
    bad.setActive(false);
    auto& reg2 = bad.addComponent<RemoteSyncAnimation>();
    reg2.ListAnim = {&a};
    // The text parses as JSON but its record lacks Time_Sync. The error is logged, and the
    // template keeps the 0.35 it got from the first registry.
    reg2.defaultValues = "{\"ListAnimSync\": [{\"Id_Anim\": 4}]}";
    sb::log::Capture log;
    bad.setActive(true);
    EXPECT_FLOAT_EQ(ia->timeBeat, 0.35f);
    EXPECT_TRUE(log.containsAt(sb::log::Level::Error, "Offset_Animation_Sync: "));
}

// A piece with a SetTarget trigger: start at the origin, end star 3 units ahead.
struct MarkerPiece {
    sb::GameObject* piece = nullptr;
    sb::GameObject* trigger = nullptr;
    SetTarget* target = nullptr;
    GetInfoAnimation* info = nullptr;

    MarkerPiece(LevelFixture& fx, std::vector<float> beats) {
        piece = &fx.world->create("Piece");
        // The piece stays inactive while it is put together, so no component starts before its
        // references are set. Tests adjust the fields first and activate the piece last.
        piece->setActive(false);
        info = &piece->addComponent<GetInfoAnimation>();
        *info->timeBeatSync = std::move(beats);
        trigger = &fx.world->create("Trigger", &piece->transform());
        // These three take child indices 0 to 2, where column mode expects its columns. Spawned
        // stars follow from index 3, which is what stars() counts on.
        for (int k = 0; k < 3; ++k) fx.world->create("Column" + std::to_string(k), &trigger->transform());
        sb::GameObject& start = fx.world->create("Start", &piece->transform());
        sb::GameObject& end = fx.world->create("EndStar", &piece->transform());
        // The end star bounds the row: a beat whose point lies beyond z = 3 gets no marker.
        end.transform().setPosition({0, 0, 3});
        target = &trigger->addComponent<SetTarget>();
        target->targetStart = &start.transform();
        target->targetEndStar = &end.transform();
        target->distinceBeat = 0.25f;
        target->star = &fx.makeTemplate("Star");
    }
    std::vector<sb::Vec3> stars() const {
        std::vector<sb::Vec3> out;
        for (int k = 3; k < trigger->transform().childCount(); ++k) out.push_back(trigger->transform().child(k).position());
        return out;
    }
};

// Beats are counted from the first one, and a star stands at time * 2.02 - 0.1 along z. The beat
// at 10.3 becomes 0.3 and lands at 0.506; the one at 12.0 becomes 2.0 and would land at 3.94, past
// the end star at 3.
TEST(SetTarget, StarsOnTheBeatsInsideTheAction) {
    LevelFixture fx;
    MarkerPiece m(fx, {10.0f, 10.3f, 10.6f, 10.7f, 12.0f});
    m.piece->setActive(true);
    fx.world->step(1.0 / 60);
    m.target->instanceBeat();
    const std::vector<float> rebased{0, 0.3f, 0.6f, 0.7f, 2.0f};
    // A failed ASSERT_EQ returns only from this lambda, not from the test, so the checks after a
    // call still run.
    auto expectRebased = [&](const char* when) {
        ASSERT_EQ(m.info->timeBeatSync->size(), rebased.size());
        for (std::size_t k = 0; k < rebased.size(); ++k) EXPECT_NEAR((*m.info->timeBeatSync)[k], rebased[k], 1e-5f) << when;
    };
    expectRebased("rebased in place");
    // Both hold the same list, not equal copies, so the rebasing done by the trigger is also what
    // the piece sees.
    EXPECT_EQ(m.target->timeBeatSync, m.info->timeBeatSync) << "shared with the piece";
    const auto stars = m.stars();
    // 10.7 is closer than 0.25 to 10.6; 12.0 would lie past the end star.
    ASSERT_EQ(stars.size(), 3u);
    EXPECT_NEAR(stars[0].z, -0.1f, 1e-5f);
    EXPECT_NEAR(stars[1].z, 0.3f * 2.02f - 0.1f, 1e-4f);
    EXPECT_NEAR(stars[2].z, 0.6f * 2.02f - 0.1f, 1e-4f);
    EXPECT_NEAR(m.trigger->transform().child(3).lossyScale().x, 0.1f, 1e-5f);
    // The first beat is already 0, so another pass subtracts nothing. That matters because the
    // list is changed in place and shared.
    m.target->instanceBeat();
    expectRebased("a second rebasing changes nothing");
}

TEST(SetTarget, ChangePosShiftsMarkersInARepeatingPattern) {
    LevelFixture fx;
    std::vector<float> beats;
    for (int k = 0; k < 10; ++k) beats.push_back(0.12f * static_cast<float>(k));
    MarkerPiece m(fx, beats);
    // The beats are 0.12 s apart, so the fixture's spacing of 0.25 would drop some of them. With
    // 0.1 all ten get a star, and the last, at 1.08 s, still lies before the end star.
    m.target->distinceBeat = 0.1f;
    m.target->changePos = true;
    m.piece->setActive(true);
    m.target->instanceBeat();
    const auto stars = m.stars();
    ASSERT_EQ(stars.size(), 10u);
    // The sideways shift repeats every six stars, in pairs of 0, -0.2 and 0.15, so star 7 begins
    // again at 0.
    const float want[] = {0, 0, -0.2f, -0.2f, 0.15f, 0.15f, 0, 0, -0.2f, -0.2f};
    for (std::size_t k = 0; k < 10; ++k) EXPECT_FLOAT_EQ(stars[k].x, want[k]) << "star " << k + 1;
}

// Rebased, the beats are 0, 0.1, 0.5 and 0.9. The first three place the three columns, the third
// at 0.5 * 2.02 - 0.1 = 0.91, and no column is left for the fourth.
TEST(SetTarget, ColumnModeMovesTheFirstThreeChildren) {
    LevelFixture fx;
    MarkerPiece m(fx, {3.0f, 3.1f, 3.5f, 3.9f});
    m.target->checkPlatformColum = true;
    m.piece->setActive(true);
    sb::log::Capture log;
    m.target->instanceBeat();
    EXPECT_TRUE(log.contains("timeBeatSync.count = 4"));
    auto z = [&](int k) { return m.trigger->transform().child(k).position().z; };
    EXPECT_NEAR(z(0), -0.1f, 1e-5f);
    EXPECT_NEAR(z(1), -0.1f, 1e-5f) << "0.1 after the previous beat: the previous point";
    EXPECT_NEAR(z(2), 0.5f * 2.02f - 0.1f, 1e-5f);
    EXPECT_TRUE(m.stars().empty()) << "no stars in column mode";
}

TEST(SetTarget, LaysMarkersHalfASecondAfterStartAndHidesThePieceOnRequest) {
    LevelFixture fx;
    MarkerPiece m(fx, {1.0f, 1.5f});
    m.target->syncBeat = true;
    m.piece->setActive(true);
    // Half a second is 30 frames. Nothing may be there after 29, and the check after 31 leaves one
    // frame for rounding in the summed time; the two-second wait below is bracketed the same way
    // at 119 and 121.
    for (int k = 0; k < 29; ++k) fx.world->step(1.0 / 60);
    EXPECT_TRUE(m.stars().empty());
    fx.world->step(1.0 / 60);
    fx.world->step(1.0 / 60);
    EXPECT_EQ(m.stars().size(), 2u) << "laid 0.5 s after the piece started";

    m.target->OffObject();
    for (int k = 0; k < 119; ++k) fx.world->step(1.0 / 60);
    EXPECT_TRUE(m.piece->activeSelf());
    fx.world->step(1.0 / 60);
    fx.world->step(1.0 / 60);
    EXPECT_FALSE(m.piece->activeSelf()) << "the piece goes 2 s later";
}

TEST(SyncBeatPlatform, MovesItsFirstTransformToTheLastBeat) {
    LevelFixture fx;
    for (bool withBeats : {true, false}) {
        sb::GameObject& piece = fx.world->create("Piece");
        piece.setActive(false);
        auto& info = piece.addComponent<GetInfoAnimation>();
        // Without beats the list stays empty, and the second pass checks that this is accepted and
        // the mover stays put.
        if (withBeats) *info.timeBeatSync = {4.0f, 4.4f, 5.0f};
        sb::GameObject& holder = fx.world->create("Holder", &piece.transform());
        sb::GameObject& mover = fx.world->create("Mover", &holder.transform());
        sb::GameObject& back = fx.world->create("Back", &holder.transform());
        mover.transform().setPosition({0, 1, 2});
        back.transform().setPosition({0, 1, 1});
        auto& sync = holder.addComponent<SyncBeatPlatform>();
        sync.listPos = {&mover.transform(), &back.transform()};
        piece.setActive(true);
        sync.instanceBeat();
        if (withBeats) {
            // The last beat lies 1.0 s after the first, so the mover goes from z = 2 to 2 + 0.1 -
            // 2.02 = 0.08. That is toward the second transform and past it, so the second
            // transform gives the direction and not a limit.
            EXPECT_NEAR(mover.transform().position().z, 2 + (0.1f - 1.0f * 2.02f), 1e-5f) << "the point of the last time";
            EXPECT_EQ(sync.pointAlongDirection, mover.transform().position());
        } else {
            EXPECT_EQ(mover.transform().position(), sb::Vec3(0, 1, 2)) << "no recorded beats: nothing moves";
        }
    }
}

TEST(MapManager, EachTakeOffSwitchesOnTheNextBlock) {
    LevelFixture fx;
    registerSoundManagerComponents();
    sb::GameObject& soundObject = fx.world->create("Sound");
    // Kept inactive until the catalog is filled, so the sound manager finds its songs when it
    // starts.
    soundObject.setActive(false);
    auto& sound = soundObject.addComponent<SoundManager>();
    sound.dataSong.ptr = std::make_shared<DataSong>();
    for (int id = 0; id < 5; ++id) {
        Song s;
        s.Id_Song = id;
        sound.dataSong->songs.push_back(s);
    }
    soundObject.setActive(true);
    PlayerPrefsController::MusicPlay(3);

    sb::GameObject& map = fx.makeTemplate("Map3");
    // Two blocks more than the manager ever switches on, so the test can see that it stops at
    // index 9 even though children remain.
    for (int k = 0; k < 12; ++k) {
        sb::GameObject& block = fx.world->create("Block" + std::to_string(k), &map.transform());
        block.setActive(k < 2);
    }
    sb::GameObject& holder = fx.world->create("MapManager");
    auto& mm = holder.addComponent<MapManager>();
    mm.Nonono = &map;
    fx.world->step(1.0 / 60);
    ASSERT_TRUE(mm.blockNoNoNo);
    EXPECT_EQ(mm.idSong, 3);
    // The checks go to the copy made under the manager, not to the template it came from.
    sb::Transform& made = *mm.blockNoNoNo;
    EXPECT_EQ(made.parent(), &holder.transform());
    for (int takeOff = 1; takeOff <= 10; ++takeOff) {
        mm.SpawnPlatform();
        // With blocks 0 and 1 on from the beginning, take-off 1 adds block 2 and take-off 8 adds
        // block 9. The ninth and tenth must change nothing.
        const int last = std::min(takeOff + 1, 9);
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(made.child(k).gameObject().activeSelf(), k <= last) << "take-off " << takeOff << ", block " << k;
    }
    EXPECT_EQ(mm.idBlock, 9);
}

}  // namespace
