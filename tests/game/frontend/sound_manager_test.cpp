// The music player: songs from their section start with a fade-in, list previews that never restart
// the song already playing, hand-sync decisions, and the one instance that survives scene loads.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/services/preferences.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/util.h"
#include "game/frontend/sound_manager.h"
#include "support/music_player.h"

namespace {

constexpr double kStep = 1.0 / 60;

// A world with one music player and six silent songs. Members are built in order, so the world and
// the scoped preferences exist before the constructor resets Util and creates the player.
struct Player {
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    SoundManager* sound = nullptr;
    sb::AudioSource* music = nullptr;

    Player() {
        Util::resetForTests();
        sound = &make();
        music = sound->music.get();
    }

    // Each clip lasts 60 seconds plus its id, so the length tells which song is loaded: song 1
    // gives 61. The instance test calls this again to put a second player into the same world.
    SoundManager& make() {
        std::vector<Song> songs;
        for (int id = 0; id < 6; ++id) {
            Song s;
            s.Id_Song = id;
            s.Audio_Song = sb::AudioClip::makeSilent(60 + id);
            songs.push_back(s);
        }
        return support::makeMusicPlayer(*world, std::move(songs));
    }
    void steps(int n) {
        for (int k = 0; k < n; ++k) world->step(kStep);
    }
};

TEST(SoundManager, FadesInOverTwoSeconds) {
    Player p;
    p.steps(1);
    EXPECT_FLOAT_EQ(p.music->volume(), 0) << "set to 0 when started";
    // Moved away from 0 first; otherwise the check after PlayMusic would pass even if the volume
    // were not reset.
    p.music->setVolume(0.7f);
    p.sound->PlayMusic(1, false, false);
    EXPECT_FLOAT_EQ(p.music->volume(), 0);
    EXPECT_TRUE(p.music->isPlaying());
    // Sixty steps make one second, half of the fade. The wide bounds do not fix the shape of the
    // curve. The 59 steps that follow reach 119, still short of two seconds, and the 120th step
    // completes it.
    p.steps(60);
    const float half = p.music->volume();
    EXPECT_GT(half, 0.2f);
    EXPECT_LT(half, 1.f);
    p.steps(59);
    EXPECT_LT(p.music->volume(), 1.f);
    p.steps(1);
    EXPECT_FLOAT_EQ(p.music->volume(), 1) << "ends at 1 while the player has never set the volumes";
    EXPECT_FLOAT_EQ(p.sound->TotalMusic(), 61);
}

TEST(SoundManager, StartsAtTheSectionStartOnlyWhenTheSectionIsOn) {
    // Only the value 1 switches the section on. With Time_Start at 12, Enable_Time 1 starts at 12
    // and is near 12.5 after 30 steps, while 0 and 2 both start at 0.
    struct Case {
        int enable, start;
        double at;
    } cases[] = {{1, 12, 12}, {0, 12, 0}, {2, 12, 0}};
    for (const auto& c : cases) {
        Player p;
        Song& s = p.sound->dataSong->songs[1];
        s.Enable_Time = c.enable;
        s.Time_Start = c.start;
        p.sound->PlayMusic(1, false, false);
        EXPECT_DOUBLE_EQ(p.music->time(), c.at) << "Enable_Time " << c.enable;
        p.steps(30);
        EXPECT_NEAR(p.sound->TimeMusic(), c.at + 0.5, 1e-4) << "Enable_Time " << c.enable;
    }
}

TEST(SoundManager, ListPreviewsDoNotRestartTheSongPlaying) {
    Player p;
    p.sound->PlayMusic(2, true, true);
    p.steps(60);
    p.sound->PlayMusic(2, true, true);
    EXPECT_NEAR(p.music->time(), 1.0, 1e-4) << "the same preview goes on";
    EXPECT_TRUE(p.music->loop());
    p.sound->PlayMusic(2, false, false);
    EXPECT_DOUBLE_EQ(p.music->time(), 0) << "a play that is not a preview restarts it";
    EXPECT_FALSE(p.music->loop());
    p.steps(60);
    // No song has the id -1, so the next preview of song 2 no longer counts as the song already
    // playing.
    p.sound->idOldPlaying = -1;
    p.sound->PlayMusic(2, true, true);
    EXPECT_DOUBLE_EQ(p.music->time(), 0) << "after idOldPlaying is reset the preview starts again";
    EXPECT_EQ(p.sound->idOldPlaying, 2);
}

TEST(SoundManager, ResumeSeekAndSave) {
    Player p;
    p.sound->PlayMusic(3, false, false);
    p.steps(60);
    p.sound->PauseMusic();
    p.sound->SaveTime();
    EXPECT_NEAR(p.sound->saveTime, 1.0f, 1e-4f);
    p.sound->SaveTime(5.5f);
    // Ten steps while paused leave the time at 5.5. After resuming, six steps add 0.1 s and give
    // 5.6.
    p.steps(10);
    EXPECT_DOUBLE_EQ(p.music->time(), 5.5) << "paused: the seek waits";
    p.sound->PlayMusic();
    p.steps(6);
    EXPECT_NEAR(p.music->time(), 5.6, 1e-4) << "PlayMusic() resumes where the seek put it";
    // With true the music is paused; with false it stops and goes back to 0.
    p.sound->StopMusic(true);
    EXPECT_TRUE(p.music->isPaused());
    p.sound->StopMusic(false);
    EXPECT_FALSE(p.music->isPlaying());
    EXPECT_DOUBLE_EQ(p.music->time(), 0);
}

TEST(SoundManager, HandSyncForTheFirstFourSongsUntilPlayedInThatMode) {
    Player p;
    // Only song 2 is marked as played, so it drops out of the first four, ids 0 to 3, while 4 and
    // 5 lie beyond them.
    PlayerPrefsController::setPlaySyncHand(2, 1);
    struct Case {
        int song;
        bool sync;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, true}, {4, false}, {5, false}};
    for (const auto& c : cases) {
        // The decision is left in the static Util::checkEnableSync, which the next call
        // overwrites, so it is read after each song.
        p.sound->checkSyncTay(c.song);
        EXPECT_EQ(Util::checkEnableSync, c.sync) << "song " << c.song;
    }
}

TEST(SoundManager, OneInstanceSurvivesSceneLoads) {
    Player p;
    // Both scenes build nothing, so a player found after a load can only have been carried over.
    p.world->registerScene(0, "a", [](sb::Scene&) { return true; });
    p.world->registerScene(1, "b", [](sb::Scene&) { return true; });
    p.world->loadSceneNow(0);
    ASSERT_TRUE(SoundManager::Instance());
    EXPECT_EQ(SoundManager::Instance(), p.sound) << "kept across the load";
    SoundManager& second = p.make();
    EXPECT_TRUE(second.gameObject().destroyed()) << "a second one removes itself";
    p.steps(1);
    EXPECT_EQ(SoundManager::Instance(), p.sound);
    p.world->loadSceneNow(1);
    EXPECT_EQ(SoundManager::Instance(), p.sound);
    // Ids run from 0 to 5 here; an id outside the catalog gives null.
    EXPECT_EQ(p.sound->song(9), nullptr);
}

}  // namespace
