/*
 * Keeps one music player alive across scene loads and runs songs, effects and volumes through two
 * audio sources. awake settles which instance survives, then fills the effect list and the song
 * catalog; start silences the music until a song is asked for. PlayMusic with an index looks the
 * song up, gets its clip through clipOf, which keeps it in the catalog entry, and leaves the
 * volume to a fade. While that fade runs it owns the music volume, so applyStoredVolumes redirects
 * it instead of setting the volume directly.
 */
#include "game/frontend/sound_manager.h"

#include <algorithm>
#include "engine/base/data_folders.h"
#include "game/frontend/song_import.h"

#include <fstream>

#include "engine/assets/assets.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/util.h"
#include "game/run/run_stats.h"

void SoundManager::reflect(sb::Fields& f) {
    f.field("dataSong", dataSong);
    f.field("music", music);
    f.field("buttonClick", buttonClick);
    f.field("_clipEffect", _clipEffect);
    f.field("idOldPlaying", idOldPlaying);
    f.field("saveTime", saveTime);
    f.field("oderMusicRemoteConfig", oderMusicRemoteConfig);
    f.field("idOderMusic", idOderMusic);
}

// The names bind to the overloads without an index, so "PlayMusic" plays whatever clip the source
// already holds, with no catalog lookup and no fade.
void SoundManager::operations(sb::Operations& ops) {
    ops.add("PlayMusic", [this] { PlayMusic(); });
    ops.add("PauseMusic", [this] { PauseMusic(); });
    ops.add("UnPauseMusic", [this] { UnPauseMusic(); });
    ops.add("StopMusic", [this] { StopMusic(); });
    ops.addInt("PlaySoundEffect", [this](int i) { PlaySoundEffect(i); });
    ops.add("PlaySoundBtn", [this] { PlaySoundBtn(); });
    ops.add("SaveTime", [this] { SaveTime(); });
    ops.addInt("checkSyncTay", [this](int i) { checkSyncTay(i); });
}

void SoundManager::awake() {
    sb::world().clock().setTargetFrameRate(60);
    sb::input().setMultiTouchEnabled(false);
    // A second player, as when a scene holding one loads again, destroys its object and returns
    // before it loads anything; the first keeps its catalog and playback.
    if (instance && instance.get() != this) {
        sb::world().destroy(gameObject());
        return;
    }
    instance = this;
    sb::world().keepAlive(transform().root().gameObject());
    loadEffects();
    if (!catalogFile.empty()) {
        try {
            auto text = sb::readFileText(catalogFile);
            if (!text) throw std::runtime_error("cannot be read (" + text.error().message + ")");
            // The pointer is replaced only after reading and parsing succeed, so a bad file leaves
            // the scene's catalog in place, and the block below loads one only if there was none.
            dataSong.ptr = std::make_shared<DataSong>(DataSong::fromJson(nlohmann::json::parse(*text)));
            dataSong.path = catalogFile;
        } catch (const std::exception& e) {
            sb::log::error("SoundManager: catalog " + catalogFile + ": " + e.what() + "; using the game's own");
        }
    }
    // The built-in catalog of the scene gains the player's imported songs; another catalog given for
    // tests or a server stays as it is.
    if (!dataSong || (catalogFile.empty() && dataSong.path == "songs/catalog.json")) {
        try {
            dataSong.ptr = loadCatalogWithImports();
            dataSong.path = "songs/catalog.json";
        } catch (const std::exception& e) {
            sb::log::error(std::string("SoundManager: no song catalog: ") + e.what());
        }
    }
}

void SoundManager::start() {
    // The rejected duplicate may still get here, and must not reset the volume of music that is
    // playing.
    if (instance.get() != this) return;
    checkSyncTay(0);
    if (music) music->setVolume(0);
    if (buttonClick) buttonClick->setVolume(storedSoundVolume());
}

float SoundManager::storedMusicVolume() {
    if (!sb::preferences().hasKey("VolumeMusic")) return 1;
    return std::clamp(PlayerPrefsController::getVolumeMusic(), 0.f, 1.f);
}

float SoundManager::storedSoundVolume() {
    if (!sb::preferences().hasKey("VolumeSound")) return 1;
    return std::clamp(PlayerPrefsController::getVolumeSound(), 0.f, 1.f);
}

void SoundManager::applyStoredVolumes() {
    if (buttonClick) buttonClick->setVolume(storedSoundVolume());
    if (!music) return;
    const float v = storedMusicVolume();
    // A running fade would overwrite a volume set directly, so it is replaced by one toward the
    // new value. Music that is neither fading nor playing is left alone, since PlayMusic reads the
    // stored volume itself.
    if (fade_.active()) fadeMusicVolume(v, kFadeInSeconds);
    else if (music->isPlaying()) music->setVolume(v);
}

Song* SoundManager::song(std::int32_t index) {
    if (!dataSong || index < 0 || index >= static_cast<std::int32_t>(dataSong->songs.size())) {
        sb::log::error("SoundManager: no song " + std::to_string(index) + " in the catalog");
        return nullptr;
    }
    // This points into the catalog itself, so a clip that clipOf stores through it is found again
    // on the next call.
    return &dataSong->songs[static_cast<std::size_t>(index)];
}

// Tries the asset path first, then the file in the player's music folder. A failed load is logged
// and leaves Audio_Song null, so the next call tries again.
std::shared_ptr<sb::AudioClip> SoundManager::clipOf(Song& s) {
    if (!s.Audio_Song && !s.Audio_Song_Path.empty()) {
        try {
            s.Audio_Song = sb::AudioClip::load(sb::Assets::resolve(s.Audio_Song_Path));
        } catch (const std::exception& e) {
            sb::log::error("SoundManager: song " + std::to_string(s.Id_Song) + ": " + e.what());
        }
    }
    if (!s.Audio_Song && !s.Audio_Song_File.empty()) {
        // The name comes from catalog data, so it is joined through a check that can refuse it
        // rather than appended to the folder.
        if (auto file = sb::joinInside(UserCatalog::musicDir(), s.Audio_Song_File)) {
            try {
                s.Audio_Song = sb::AudioClip::load(*file);
            } catch (const std::exception& e) {
                sb::log::error("SoundManager: song " + std::to_string(s.Id_Song) + ": " + e.what());
            }
        } else {
            sb::log::error("SoundManager: song " + std::to_string(s.Id_Song) + ": refusing the file name '" +
                           s.Audio_Song_File + "'");
        }
    }
    return s.Audio_Song;
}

void SoundManager::PlayMusic(std::int32_t index, bool loop, bool checkListSong) {
    // With checkListSong set, asking for the song last started changes nothing, so a list can
    // select the same entry again without restarting it.
    if (index == idOldPlaying && checkListSong) return;
    Song* s = song(index);
    if (!s || !music) return;
    // Silence comes before the clip changes, so the new song is not heard at the old volume and
    // the fade below starts from 0.
    music->setVolume(0);
    idOldPlaying = index;
    auto clip = clipOf(*s);
    if (!clip) sb::log::warning("SoundManager: song " + std::to_string(index) + " has no audio yet");
    music->setClip(clip);
    // The start position is set after setClip so that it applies to the new song; other songs get
    // no seek here.
    if (s->Enable_Time == 1) music->setTime(s->Time_Start);
    // The fade ends at the player's music volume, so a song started after the slider moved keeps it.
    fadeMusicVolume(storedMusicVolume(), kFadeInSeconds);
    music->play();
    music->setLoop(loop);
}

void SoundManager::PlayMusic() {
    if (music) music->play();
}

void SoundManager::PauseMusic() {
    if (music) music->pause();
}

void SoundManager::UnPauseMusic() {
    if (music) music->unPause();
}

void SoundManager::StopMusic() {
    if (music) music->stop();
}

void SoundManager::StopMusic(bool isPause) {
    if (isPause) PauseMusic();
    else StopMusic();
}

void SoundManager::SetMusicClip(std::shared_ptr<sb::AudioClip> clip, bool isPlay) {
    if (!music) return;
    music->setClip(std::move(clip));
    if (isPlay) music->play();
}

void SoundManager::loadEffects() {
    // A list supplied by the scene is kept whole, so its length may differ from kSfxNames.
    if (!_clipEffect.empty()) return;
    for (const char* name : kSfxNames) {
        sb::AssetRef<sb::AudioClip> clip;
        clip.path = std::string("audio/sfx/") + name + ".wav";
        try {
            clip.ptr = sb::AudioClip::load(sb::Assets::resolve(clip.path));
        } catch (const std::exception& e) {
            sb::log::error(std::string("SoundManager: effect \"") + name + "\": " + e.what());
        }
        // A failed effect still takes its slot, because the index is the Sfx value: if "star" (2)
        // cannot load, "bag" must stay at 3. PlaySoundEffect skips the empty slot.
        _clipEffect.push_back(std::move(clip));
    }
}

void SoundManager::PlaySoundEffect(int index) {
    if (!buttonClick || index < 0 || index >= static_cast<int>(_clipEffect.size())) return;
    const auto& clip = _clipEffect[static_cast<std::size_t>(index)];
    if (!clip) return;
    buttonClick->playOneShot(clip.ptr, 1);  // the source holds the stored sound volume
    // A scene's list can be longer than the 12 names; index 12 would then play without being
    // counted.
    if (index < static_cast<int>(std::size(kSfxNames))) runstats::countSound(kSfxNames[index]);
}

void SoundManager::PlaySoundBtn() {
    if (buttonClick && buttonClick->clip()) {
        buttonClick->playOneShot(buttonClick->clip().ptr, 1);
        runstats::countSound("click");
    } else {
        // This path counts the click inside PlaySoundEffect, so one press is counted once on
        // either branch.
        PlaySoundEffect(Sfx::Click);
    }
}

void SoundManager::SaveTime() { saveTime = TimeMusic(); }

// Despite sharing a name with the overload above, this one moves the music to `time` and leaves
// saveTime unchanged.
void SoundManager::SaveTime(float time) {
    if (music) music->setTime(time);
}

float SoundManager::TimeMusic() const { return music ? static_cast<float>(music->time()) : 0.f; }

// The result is 0 without a source or a clip, so check it before dividing by it.
float SoundManager::TotalMusic() const {
    return music && music->clip() ? static_cast<float>(music->clip()->length()) : 0.f;
}

// Sets a flag shared through Util, so the last call decides the mode. Index 4 and above turns it
// off without reading the preference; up to 3, it is on while getPlaySyncHand is false.
void SoundManager::checkSyncTay(std::int32_t idmusic) {
    Util::checkEnableSync = idmusic <= 3 && !PlayerPrefsController::getPlaySyncHand(idmusic);
}

void SoundManager::fadeMusicVolume(float target, float seconds) {
    if (!music) return;
    sb::AudioSource* source = music.get();
    fade_ = sb::tween::to(
        *source, "volume", [source] { return source->volume(); }, [source](float v) { source->setVolume(v); }, target,
        seconds);
    fadeTarget_ = target;
}

// Exact comparison works because fadeTarget_ holds the very value passed to fadeMusicVolume. Once
// the fade ends this is false, even though the volume has reached the target.
bool SoundManager::fadingTo(float target) const { return fade_.active() && fadeTarget_ == target; }

void registerSoundManagerComponents() {
    sb::ComponentRegistry::add<SoundManager>();
    // The check keeps a repeated call from adding a second loader for the same type.
    if (!sb::Assets::hasLoader(std::type_index(typeid(DataSong))))
        sb::Assets::addLoader<DataSong>([](const std::filesystem::path& file, const std::string& path) {
            auto text = sb::readFileText(file);
            if (!text)
                throw sb::AssetError(path + ": cannot be read from the data folder " + sb::assetsDir().string() + " (" +
                                     sb::assetsDirOrigin() + ")");
            try {
                return std::make_shared<DataSong>(DataSong::fromJson(nlohmann::json::parse(*text)));
            } catch (const std::exception& e) {
                // Parse errors are rethrown as AssetError with the asset path in front, so both
                // kinds of failure reach the caller as one type that names the file.
                throw sb::AssetError(path + ": " + e.what());
            }
        });
}
