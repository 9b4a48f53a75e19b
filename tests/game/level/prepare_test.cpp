// The level builder's whole start-up in a headless world: song from the catalog, look counters, the
// plan and its placement, section play, hand-sync mode and bad content.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/physics/rigidbody.h"
#include "engine/base/log.h"
#include "game/core/player_prefs_controller.h"
#include "game/frontend/sound_manager.h"
#include "game/level/level_config.h"
#include "game/level/map_manager.h"
#include "game/level/remote_sync_animation.h"
#include "level_fixture.h"
#include "support/music_player.h"
#include "support/preference_stores.h"

namespace {

// Puts everything the level builder's start reads into one world but does not run that start. A
// test first picks the song or the mode, and its first world step then builds the level. Whatever
// a test wants the start to see must therefore be set between constructing the scene and that
// step.
struct Scene : LevelFixture {
    SoundManager* sound = nullptr;
    GameManager* gm = nullptr;
    RemoteSyncAnimation* registry = nullptr;
    LevelConfig* config = nullptr;
    sb::GameObject* runner = nullptr;
    sb::GameObject* ground = nullptr;
    sb::GameObject* maps = nullptr;

    Scene(std::vector<Song> songs, const std::string& timing = R"({"ListAnimSync":[]})",
          const std::string& levels = "h||a;0,p,1,100,0||b;0,p,1,100,0") {
        registerSoundManagerComponents();
        sound = &support::makeMusicPlayer(*world, std::move(songs), "Sound");
        // The music player starts first, as it does in the boot scene; its start decides hand-sync
        // mode for song 0, which the song list decides again when a song is played.
        world->step(1.0 / 60);
        // The flag is static, so it outlives a world. Clearing it after the step above gives
        // normal mode by default; a test for hand-sync mode has to set it again after this
        // constructor.
        Util::checkEnableSync = false;

        // Pieces: 0 plain, 1 a flip jump as long as its run (lead-in retuned by the timing text), 2 unused.
        sb::GameObject& jump = piece("Jump", 0.7f, 0.7f, 0.25f);
        // A timing record retunes this piece only if the flag is set and its Id_Anim equals
        // idRemote. The record with Id_Anim 3 in the first test moves timeBeat from 0.25 to 0.3.
        jump.getComponent<GetInfoAnimation>()->canEditOnRemote = true;
        jump.getComponent<GetInfoAnimation>()->idRemote = 3;
        sb::GameObject& reg = world->create("Timing");
        // The component applies its settings when its object becomes active, so the object stays
        // inactive until both the list and the timing text are filled in.
        reg.setActive(false);
        registry = &reg.addComponent<RemoteSyncAnimation>();
        // The position in this list is the number that placed pieces carry as idPlatform, so
        // reordering it changes what the tests mean by piece 1.
        registry->ListAnim = {&piece("Plain", 0), &jump, &piece("Other", 0.5f, 0.5f, 0.2f)};
        registry->defaultValues = timing;
        reg.setActive(true);

        sb::GameObject& cfg = world->create("LevelConfig");
        config = &cfg.addComponent<LevelConfig>();
        config->defaultValues = levels;

        runner = &world->create("Runner");
        // The runner begins away from the origin and not kinematic, the opposite of what normal
        // mode leaves behind. The assertions on position and isKinematic can then pass only if the
        // start really changed them.
        runner->transform().setPosition({3, 3, 3});
        runner->addComponent<sb::Rigidbody>().isKinematic = false;
        ground = &world->create("Ground");
        maps = &world->create("Maps");
        // The maps begin switched off while the ground is left on, so normal mode has to hide the
        // ground and hand-sync mode has to show the maps for the tests to pass.
        maps->setActive(false);
        sb::GameObject& map0 = world->create("Song 0 map");  // a hand-built map for song 0 only
        map0.setActive(false);
        maps->addComponent<MapManager>().MapSong0 = &map0;

        gm = &builder();
        gm->posPlayer = &runner->transform();
        gm->Ground = ground;
        gm->mapManager = maps;
        // Beats closer than this to the previous kept one are filtered out. The bad-content test
        // expects the same 0.3 in its error text, so the two change together.
        gm->minDistanceBeat = 0.3f;
    }
};

// The clip is silent but has a real length, which becomes the level's timeLength when section play
// is off. The default of 120 is what the first test expects there.
Song makeSong(int id, std::string beat, double clip = 120) {
    Song s;
    s.Id_Song = id;
    s.Name_Song = std::string("Song ").append(std::to_string(id));
    s.Time_Beat = std::move(beat);
    s.Audio_Song = sb::AudioClip::makeSilent(clip);
    return s;
}

// Writes a beat string with # between the fields and none at the ends: beats(1, 0.5f, 3) gives
// 1.000000#1.500000#2.000000. Each value is computed from its index, so rounding does not add up
// along the string.
std::string beats(float first, float step, int count) {
    std::string out;
    for (int k = 0; k < count; ++k) out.append(k ? "#" : "").append(std::to_string(first + step * static_cast<float>(k)));
    return out;
}

TEST(Preparation, BuildsThePlacedLevelOfTheChosenSong) {
    // Song 1 has 40 beats from 0.5 s, 0.5 s apart, so the last falls at 0.5 + 39 * 0.5 = 20 s.
    // Every gap is above the 0.3 s minimum, which is why the filtered list keeps all 40.
    Scene s({makeSong(0, beats(1, 0.5f, 10)), makeSong(1, beats(0.5f, 0.5f, 40))},
            R"({"ListAnimSync":[{"Id_Anim":3,"Name_Anim":"flip","Time_Anim":0,"Time_Sync":0.3}]})",
            "h||a;1,jump,1,100,50||b;0,p,1,100,0");
    PlayerPrefsController::MusicPlay(1);
    sb::log::Capture log;
    s.world->step(1.0 / 60);

    EXPECT_FLOAT_EQ(s.registry->ListAnim[1]->getComponent<GetInfoAnimation>()->timeBeat, 0.3f) << "lead-in retuned";
    EXPECT_EQ(s.gm->song.Id_Song, 1);
    EXPECT_FALSE(s.gm->genTimeLength);
    EXPECT_FLOAT_EQ(s.gm->timeLength, 120) << "the clip length without section play";
    EXPECT_EQ(s.gm->arrayBeat.size(), 40u);
    EXPECT_EQ(s.gm->arrayBeatFilter.size(), 40u);
    EXPECT_GT(s.gm->listDetailPlatform.size(), 40u);
    EXPECT_FALSE(s.gm->placedPieces.empty());
    ASSERT_TRUE(s.gm->winZ);
    EXPECT_NEAR(*s.gm->winZ, 20 + 0.2f, 1e-3f)
        << "the level is as long as the run to the last beat, after the music's 0.2 s start delay of song 1";
    EXPECT_NEAR(s.gm->distanceBeat[0], 0.5f + 0.2f, 1e-5f) << "the first platform covers the start delay";
    // Only the presence of the jump is checked, not its place, so the test does not depend on
    // where the placement puts it.
    bool jumps = false;
    for (const auto& p : s.gm->placedPieces) jumps |= p.idPlatform == 1;
    EXPECT_TRUE(jumps);
    EXPECT_EQ(s.runner->transform().position(), sb::Vec3(0)) << "normal mode: the runner starts at the origin";
    EXPECT_TRUE(s.runner->getComponent<sb::Rigidbody>()->isKinematic);
    EXPECT_FALSE(s.ground->activeSelf());
    EXPECT_FALSE(s.maps->activeSelf());
    EXPECT_TRUE(log.contains("option 2")) << "first run: look 2";
    EXPECT_EQ(sb::preferences().getInt("option"), 2);
    EXPECT_EQ(sb::preferences().getInt("optionmap"), 0);
}

// The look runs 1, 2, 3 and back to 1, the map 0 to 4 and back to 0. The last case starts outside
// both ranges, and there the stored values stay and no look is logged.
TEST(Preparation, LookCountersAdvanceOncePerLoad) {
    struct Case {
        int option, map, nextOption, nextMap;
        const char* log;
    } cases[] = {{1, 0, 2, 1, "option 2"}, {2, 4, 3, 0, nullptr}, {3, 2, 1, 3, "option 1"}, {7, 9, 7, 9, nullptr}};
    for (const auto& c : cases) {
        LevelFixture fx;
        GameManager& gm = fx.builder();
        sb::preferences().setInt("option", c.option);
        sb::preferences().setInt("optionmap", c.map);
        sb::log::Capture log;
        // Called directly, without a world step, because the builder's start advances the counters
        // too and would add a second step.
        gm.ChangeOptionMap();
        EXPECT_EQ(sb::preferences().getInt("option"), c.nextOption) << c.option;
        EXPECT_EQ(sb::preferences().getInt("optionmap"), c.nextMap) << c.map;
        EXPECT_EQ(gm.optionMap, c.nextMap);
        if (c.log) EXPECT_TRUE(log.contains(c.log)) << c.option;
        else EXPECT_FALSE(log.contains("option ")) << c.option;
    }
}

// The two counters step together or not at all; a store that cannot take the step still gives the
// run its next look.
TEST(Preparation, LookCountersThatCannotBeStoredStayAsTheyWere) {
    LevelFixture fx;
    GameManager& gm = fx.builder();
    // Declared after the fixture, so it is destroyed first and the replacement store is gone
    // before the fixture is taken down.
    sb::ScopedPreferences failing(std::make_unique<sb::test::FailingKeyStore>("optionmap"));
    sb::preferences().setInt("option", 1);
    sb::log::Capture log;
    gm.ChangeOptionMap();
    EXPECT_EQ(sb::preferences().getInt("option"), 1) << "the look counter stepped without the map counter";
    // The stored look stays at 1, yet this run already uses map 1 and look 2. Only the saved
    // progress is held back.
    EXPECT_EQ(gm.optionMap, 1);
    EXPECT_TRUE(log.contains("option 2"));
}

TEST(Preparation, SectionPlayMeasuresTheFirstGapFromTheSectionStart) {
    // The music starts at Time_Start, so the first platform must be as long as the run from there.
    Song section = makeSong(5, "2#5#12.9#13#14.25#15#16#17#18#19#20#21#22#23#24#25#26#133#134", 140);
    // Both ends belong to the section: 13 and 133 stay, while 2, 5, 12.9 and 134 drop out.
    section.Enable_Time = 1;
    section.Time_Start = 13;
    section.Time_End = 133;
    Scene s({section});
    s.world->step(1.0 / 60);
    EXPECT_TRUE(s.gm->genTimeLength);
    // This is the section's end on the clip's own clock, neither the 140 s clip nor the 120 s that
    // the section lasts.
    EXPECT_FLOAT_EQ(s.gm->timeLength, 133);
    ASSERT_FALSE(s.gm->arrayBeat.empty());
    EXPECT_FLOAT_EQ(s.gm->arrayBeat.front(), 13) << "the section keeps its ends";
    EXPECT_FLOAT_EQ(s.gm->arrayBeat.back(), 133);
    ASSERT_FALSE(s.gm->arrayBeatFilter.empty());
    EXPECT_FLOAT_EQ(s.gm->arrayBeatFilter.front(), 14.25f) << "a beat at the very start of the music is no gap";
    ASSERT_FALSE(s.gm->distanceBeat.empty());
    // 14.25 - 13 = 1.25. Measured from the beginning of the clip, the first platform would come
    // out 14.25 s long.
    EXPECT_NEAR(s.gm->distanceBeat[0], 1.25f, 1e-5f);
    EXPECT_NEAR(s.gm->placedPieces.at(0).length, 1.25f, 1e-5f);
    EXPECT_NEAR(*s.gm->winZ, 133 - 13, 1e-3f) << "the runner reaches the last beat when the music does";
}

TEST(Preparation, HandSyncModeSwitchesOnTheMapAndOnlyCollectsBeats) {
    Scene s({makeSong(0, "1#1#2#3#4")});
    // Set after the scene, whose constructor clears the flag, and before the step in which the
    // builder's start reads it.
    Util::checkEnableSync = true;
    s.world->step(1.0 / 60);
    EXPECT_TRUE(s.gm->spawnStar);
    const sb::Vec3 at = s.runner->transform().position();
    EXPECT_FLOAT_EQ(at.z, 0.2f);
    // The runner is not kinematic in this mode, so the same step that places it also lets it fall
    // a little. The tolerance has to cover that drop.
    EXPECT_NEAR(at.y, 2.4f, 0.01f) << "placed at 2.4, then one physics step of falling";
    EXPECT_FALSE(s.runner->getComponent<sb::Rigidbody>()->isKinematic);
    EXPECT_TRUE(s.maps->activeSelf());
    EXPECT_TRUE(s.ground->activeSelf());
    EXPECT_TRUE(PlayerPrefsController::getPlaySyncHand(0));
    EXPECT_EQ(s.gm->arrayBeat, (std::vector<float>{1, 2}));
    EXPECT_TRUE(s.gm->arrayBeatFilter.empty());
    EXPECT_TRUE(s.gm->placedPieces.empty());
}

TEST(Preparation, BadContentShowsNoLevelAndKeepsRunning) {
    struct Case {
        std::vector<Song> songs;
        int musicPlay;
        const char* error;
    } cases[] = {
        {{makeSong(0, "1#2#x#4")}, 0, "GameManager: song 0: beat string: field 3 ('x') is not a number; no level is built"},
        {{makeSong(0, "1#2")}, 5, "GameManager: no song 5 in the catalog; no level is built"},
        {{makeSong(0, "0.1#0.2")}, 0, "GameManager: song 0: no beat is at least 0.3 s after the previous one; no level is built"},
    };
    for (auto& c : cases) {
        Scene s(c.songs);
        PlayerPrefsController::MusicPlay(c.musicPlay);
        sb::log::Capture log;
        s.world->step(1.0 / 60);
        // A second step shows that the world still runs after the failed start. The checks below
        // then confirm that no later frame placed anything either.
        s.world->step(1.0 / 60);
        EXPECT_TRUE(log.containsAt(sb::log::Level::Error, c.error)) << c.error;
        EXPECT_FALSE(s.gm->levelError.empty());
        EXPECT_TRUE(s.gm->placedPieces.empty());
        EXPECT_FALSE(s.gm->winZ);
    }
}

}  // namespace
