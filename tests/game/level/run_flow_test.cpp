// The run driver: the music following the runner's start, the checkpoint, continue, loss and win,
// the fade at the end of the song and the fog following the runner.
#include <algorithm>
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/render/height_fog.h"
#include "engine/render/sprite_renderer.h"
#include "engine/base/log.h"
#include "game/core/player_prefs_controller.h"
#include "game/frontend/sound_manager.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger.h"
#include "game/player/trigger_continue.h"
#include "level_fixture.h"
#include "support/music_player.h"

namespace {

// Tests here express time in frames of this length: 6 frames are 0.1 s, 12 are 0.2 s and 60 are
// one second. Changing it shifts every frame count below.
constexpr double kStep = 1.0 / 60;

// A world in which the start of the music player, the runner and the builder has already run, so
// tests drive the run by calling StartGame, EndGame and Continue themselves. The songs have no
// beats, which leaves the run logic without any placed level around it.
struct RunScene : LevelFixture {
    SoundManager* sound = nullptr;
    sb::AudioSource* music = nullptr;
    GameManager* gm = nullptr;
    ControlPlayer* player = nullptr;
    ControlTrigger* trigger = nullptr;
    sb::GameObject* runnerObject = nullptr;

    // Song 7 is the default because its music starts together with the runner. Music time then
    // equals the time since StartGame, which the checkpoint test relies on.
    explicit RunScene(int songId = 7, double clip = 60) {
        std::vector<Song> songs;
        for (int id = 0; id < 8; ++id) {
            Song s;
            s.Id_Song = id;
            s.Name_Song = "song";
            s.Audio_Song = sb::AudioClip::makeSilent(clip);
            songs.push_back(s);
        }
        sound = &support::makeMusicPlayer(*world, std::move(songs), "Sound");
        music = sound->music.get();
        world->step(kStep);
        // The song is chosen after the music player has started and before the step at the end, in
        // which the builder reads it.
        PlayerPrefsController::MusicPlay(songId);

        runnerObject = &world->create("Runner");
        world->create("Body", &runnerObject->transform());
        player = &runnerObject->addComponent<ControlPlayer>();
        trigger = &runnerObject->addComponent<ControlTrigger>();
        // The body is the runner's first child only because it was created just above; a child
        // added earlier would be taken in its place.
        player->Player = &runnerObject->transform().child(0);

        gm = &builder();
        gm->posPlayer = &runnerObject->transform();
        // The level builder's start reads the song (its empty beat string builds no level here).
        Util::checkEnableSync = false;
        sb::log::Capture quiet;
        world->step(kStep);
    }
    void steps(int n) {
        for (int k = 0; k < n; ++k) world->step(kStep);
    }
};

TEST(RunFlow, MusicFollowsTheRunnerBySongId) {
    struct Case {
        int id;
        int framesBefore;  // frames after the start with the music still silent
    } cases[] = {{1, 12}, {0, 12}, {3, 6}, {2, 6}, {7, 0}};
    for (const auto& c : cases) {
        RunScene r(c.id);
        r.gm->StartGame();
        EXPECT_TRUE(r.player->_isLive) << c.id;
        EXPECT_TRUE(r.player->isRun) << c.id;
        // Only song 7 has no delay, so it alone must already play before any frame has passed.
        EXPECT_EQ(r.music->isPlaying(), c.framesBefore == 0) << "song " << c.id << " right at the start";
        if (c.framesBefore > 0) {
            // The music must be silent one frame before its delay ends and playing one frame
            // after. For song 1 that means silent after 11 frames and playing after 13; frame 12
            // is left open because summed steps may round either way.
            r.steps(c.framesBefore - 1);
            EXPECT_FALSE(r.music->isPlaying()) << "song " << c.id;
            r.steps(2);
            EXPECT_TRUE(r.music->isPlaying()) << "song " << c.id << " after " << c.framesBefore << " frames";
        }
        EXPECT_EQ(r.sound->idOldPlaying, c.id);
        EXPECT_FALSE(r.music->loop());
    }
}

TEST(RunFlow, CheckpointAndContinue) {
    RunScene r;
    r.gm->StartGame();
    r.steps(60);
    sb::GameObject& checkpoint = r.world->create("Checkpoint");
    checkpoint.addComponent<TriggerContinue>();
    // The x of 0.2 and the time of 99 are chosen to be told apart. The builder keeps the point as
    // passed, while the contact handler stores x as 0 and takes the time from the music, about 1 s
    // after 60 frames.
    r.gm->setInfoContinue(checkpoint, {0.2f, 0.5f, 12}, 99);
    EXPECT_EQ(r.gm->platform.get(), &checkpoint);
    EXPECT_EQ(r.gm->posContinue, sb::Vec3(0.2f, 0.5f, 12));
    EXPECT_EQ(r.trigger->posSave, sb::Vec3(0, 0.5f, 12)) << "the contact handler keeps the restart point";
    EXPECT_NEAR(r.trigger->timeMusic, 1.0f, 0.02f) << "and the music position, not the one passed";

    r.gm->EndGame(false);
    EXPECT_FALSE(r.player->_isLive);
    EXPECT_FALSE(r.player->isRun);
    EXPECT_TRUE(r.music->isPaused());
    EXPECT_EQ(Util::itemCharShow, std::vector<std::int32_t>(20, 0));
    r.gm->EndGame(false);  // a second end (a catch after a fall) repeats its steps harmlessly
    EXPECT_TRUE(r.music->isPaused());

    for (bool handSync : {false, true}) {
        Util::checkEnableSync = handSync;
        // A new capture for each pass, so the reload message of the normal pass cannot be found in
        // the hand-sync pass.
        sb::log::Capture log;
        r.gm->ResetPlatform();
        EXPECT_EQ(log.contains("reloadPlatform"), !handSync) << "hand-sync continues keep the props as they are";
        EXPECT_TRUE(log.contains("ResetPlatform"));
    }
    // The loop ends with the static flag on; without this, the continue below would run in
    // hand-sync mode.
    Util::checkEnableSync = false;

    // Locked on purpose, so that the check after Continue shows the lock being released.
    r.player->_lockMove = true;
    r.music->setTime(1.0);
    sb::log::Capture log;
    r.gm->Continue();
    EXPECT_TRUE(log.contains("Continue"));
    EXPECT_TRUE(r.player->_isLive);
    EXPECT_TRUE(r.player->isRun);
    EXPECT_FALSE(r.player->_lockMove);
    EXPECT_TRUE(r.music->isPlaying()) << "the music resumes where the continue put it";
    // An exact comparison works because no frame has passed since the music resumed.
    EXPECT_DOUBLE_EQ(r.music->time(), 1.0);
}

TEST(RunFlow, WinsCountOnlyOnceTheFirstResultsWereSeen) {
    for (bool seen : {false, true}) {
        RunScene r;
        if (seen) sb::preferences().setInt("show_tutorial_free", 1);
        // Written straight to the store, so the setter that can raise the level does not run. From
        // 1, a counted win makes 2, which is even, and the level goes from 3 to 4.
        sb::preferences().setInt("numberMusicComplete", 1);
        PlayerPrefsController::Level(3);
        sb::GameObject& cam = r.world->create("Main Camera");
        cam.tag = "MainCamera";
        r.world->create("Backgrounds", &cam.transform());
        sb::GameObject& overlay = r.world->create("Overlay", &cam.transform());
        // The overlay begins hidden and fully transparent, so its being active and its alpha peak
        // can only come from the win.
        overlay.setActive(false);
        auto& sprite = overlay.addComponent<sb::SpriteRenderer>();
        sprite.color = {1, 1, 1, 0};

        r.gm->StartGame();
        r.steps(30);
        r.gm->EndGame(true);
        EXPECT_FALSE(r.player->_isLive);
        EXPECT_TRUE(r.music->isPlaying()) << "a win keeps the music";
        EXPECT_TRUE(overlay.activeSelf());
        float peak = 0;
        // The flash rises and falls within a few frames, so the highest alpha over 13 frames is
        // kept; one sample could miss it.
        for (int i = 0; i < 13; ++i) {
            r.steps(1);
            peak = std::max(peak, sprite.color.a);
        }
        EXPECT_GE(peak, 0.7f) << "a white flash";
        r.steps(60);
        EXPECT_FLOAT_EQ(sprite.color.a, 0) << "the flash clears, so the celebration is seen";
        EXPECT_FALSE(overlay.activeSelf());
        EXPECT_TRUE(r.gm->isInvoking("delayWin"));
        // delayWin is due 3.5 s after the win, which is 210 frames. The check above stands at 73
        // frames, this one reaches 273.
        r.steps(200);
        EXPECT_FALSE(r.gm->isInvoking("delayWin")) << "delayWin ran 3.5 s after the win";
        EXPECT_EQ(PlayerPrefsController::numberMusicComplete(), seen ? 2 : 1);
        EXPECT_EQ(PlayerPrefsController::Level(), seen ? 4 : 3) << "the setter raises the level on an even count";
    }
}

TEST(RunFlow, TheMusicFadesOutOverTheLastTwoSeconds) {
    RunScene r(7, 10);
    r.gm->StartGame();
    r.steps(150);
    EXPECT_FLOAT_EQ(r.music->volume(), 1);
    // The clip lasts 10 s and the fade begins at 8. Five frames from 7.95 reach about 8.03, just
    // inside the fade; 60 more reach about 9.03, and the last 60 pass the 10 s mark.
    r.music->setTime(7.95);
    r.steps(5);
    const float early = r.music->volume();
    EXPECT_LT(early, 1.f) << "fading from 8 s";
    r.steps(60);
    EXPECT_LT(r.music->volume(), early);
    EXPECT_GT(r.music->volume(), 0.f);
    r.steps(60);
    EXPECT_FLOAT_EQ(r.music->volume(), 0) << "silent 2 s after the fade began, even though the run goes on";
    EXPECT_TRUE(r.player->_isLive);
}

TEST(RunFlow, FogFollowsTheLiveRunner) {
    RunScene r;
    sb::GameObject& fogObject = r.world->create("Fog");
    auto& fog = fogObject.addComponent<sb::HeightFog>();
    r.gm->heightFog = &fog;
    // A value the runner's height would not produce, so any early update shows. Once live, the
    // baseline is the runner's y less 2.5, here -1; after the loss a y of -4 would give -6.5 if it
    // were still followed.
    fog.baseline = 7;
    r.runnerObject->transform().setPosition({0, 1.5f, 3});
    r.steps(1);
    EXPECT_FLOAT_EQ(fog.baseline, 7) << "not live yet";
    r.gm->StartGame();
    r.steps(1);
    EXPECT_NEAR(fog.baseline, 1.5f - 2.5f, 1e-5f);
    r.gm->EndGame(false);
    r.runnerObject->transform().setPosition({0, -4, 3});
    r.steps(1);
    EXPECT_NEAR(fog.baseline, -1.0f, 1e-5f) << "a lost run no longer moves the fog";
}

TEST(RunFlow, EditorHelpers) {
    RunScene r;
    r.gm->arrayBeatFilter = {2.0f, 3.0f};
    // The index picks the beat at 3.0 s, and with the music at 2.25 s the distance is 0.75 s. No
    // frame is stepped between, so the position stays exact.
    r.gm->idBeat = 1;
    r.music->setClip(sb::AudioClip::makeSilent(5));
    r.music->setTime(2.25);
    EXPECT_NEAR(r.gm->DeltaTimeFail(), 0.75f, 1e-5f);
    EXPECT_NEAR(r.gm->timeFail, 0.75f, 1e-5f);

    sb::GameObject& stars = r.world->create("Beats");
    for (int k = 0; k < 2; ++k) r.world->create("Star", &stars.transform()).setActive(false);
    r.gm->parentBeat = &stars.transform();
    // One call more than there are stars: the count must stop at 2 and not run past the last
    // child.
    for (int k = 0; k < 3; ++k) r.gm->TurnOnStar();
    EXPECT_EQ(r.gm->countStar, 2);
    EXPECT_TRUE(stars.transform().child(1).gameObject().activeSelf());

    for (int k = 0; k < 4; ++k) r.gm->ChangeTexturePlayer();
    EXPECT_EQ(r.gm->idMaterial, 1) << "0, 1, 2, 0, 1";
}

}  // namespace
