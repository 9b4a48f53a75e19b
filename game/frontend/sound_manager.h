#pragma once
// The one music player of the game. It survives scene loads, holds the song catalog every screen reads
// (`SoundManager::Instance()->dataSong`), plays songs from their section start with a fade-in, plays
// clicks and short effects, and decides whether a chosen song is played in hand-sync mode.
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/tween/tween.h"
#include "game/core/song.h"

// The short effects, in the order of `_clipEffect`; each one's file is "audio/sfx/<name>.wav".
enum class Sfx : int { Jump, Land, Star, Bag, Letter, Magnet, X2, Hit, Fall, Win, Continue, Click, Count };
inline constexpr const char* kSfxNames[] = {"jump", "land",  "star", "bag",      "letter", "magnet",
                                            "x2",   "hit",   "fall", "win",      "continue", "click"};
static_assert(std::size(kSfxNames) == static_cast<std::size_t>(Sfx::Count));

class SoundManager : public sb::ComponentOf<SoundManager> {
public:
    static constexpr const char* kTypeName = "SoundManager";
    static inline sb::Ref<SoundManager> instance;
    static SoundManager* Instance() { return instance.get(); }

    sb::AssetRef<DataSong> dataSong;               // the song catalog
    sb::Ref<sb::AudioSource> music;                // plays songs
    sb::Ref<sb::AudioSource> buttonClick;          // clicks and effects
    std::vector<sb::AssetRef<sb::AudioClip>> _clipEffect;
    std::int32_t idOldPlaying = -1;                // catalog index of the song last started
    float saveTime = 0;                            // a saved music position, seconds
    bool oderMusicRemoteConfig = false;
    std::vector<std::int32_t> idOderMusic;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void awake() override;
    void start() override;

    void PlayMusic(std::int32_t index, bool loop, bool checkListSong);
    void PlayMusic();
    void PauseMusic();
    void UnPauseMusic();
    void StopMusic();
    void StopMusic(bool isPause);
    void SetMusicClip(std::shared_ptr<sb::AudioClip> clip, bool isPlay);
    // Plays the effect at the stored sound volume (the effects source's) and counts it for the run.
    void PlaySoundEffect(int index);
    void PlaySoundEffect(Sfx effect) { PlaySoundEffect(static_cast<int>(effect)); }
    void PlaySoundBtn();
    void SaveTime();
    void SaveTime(float time);
    float TimeMusic() const;
    float TotalMusic() const;
    void checkSyncTay(std::int32_t idmusic);

    // The catalog entry at `index`, or null (with an error line) when there is none.
    Song* song(std::int32_t index);
    // The song's clip, loading its built-in audio on first use; null when it has none yet.
    std::shared_ptr<sb::AudioClip> clipOf(Song& song);
    // Tweens the music volume to `target` over `seconds` of scaled time; a newer fade takes over.
    void fadeMusicVolume(float target, float seconds);
    // The volumes the player set (1 while never stored).
    static float storedMusicVolume();
    static float storedSoundVolume();
    // The click source takes the stored sound volume; music playing or fading goes to the stored
    // music volume.
    void applyStoredVolumes();
    // The last fade is still running, toward `target`.
    bool fadingTo(float target) const;
    // Fills `_clipEffect` with the built-in effects when the scene gave none.
    void loadEffects();

    static constexpr float kFadeInSeconds = 2;
    // Another catalog file for the whole process (`--catalog`); empty: the scene's.
    static inline std::string catalogFile;

private:
    sb::TweenRef fade_;
    float fadeTarget_ = -1;
};

// Registers SoundManager and the song catalog asset loader (".json" files read as a DataSong).
void registerSoundManagerComponents();

// Plays an effect through the music player, when there is one.
inline void playSfx(Sfx effect) {
    if (SoundManager* sm = SoundManager::Instance()) sm->PlaySoundEffect(effect);
}
