// The run driver half of GameManager: start, each frame, checkpoint, continue, loss and win.
#include <algorithm>
#include <string>

#include "engine/core/world.h"
#include "engine/render/height_fog.h"
#include "engine/render/material.h"
#include "engine/render/sprite_renderer.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "game/core/peers.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/util.h"
#include "game/frontend/sound_manager.h"
#include "game/level/game_manager.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger.h"
#include "game/player/trigger_continue.h"
#include "game/props/meter_controller.h"
#include "game/services/send_event_analytics.h"

namespace {
constexpr float kFadeOutSeconds = 2;
constexpr float kWinResultsDelay = 3.5f;
}  // namespace

ControlPlayer* GameManager::runner() const {
    if (ControlPlayer* p = controlPlayer.get()) return p;
    return ControlPlayer::Instance();
}

float GameManager::musicDelay(std::int32_t idSong) {
    if (idSong == 0 || idSong == 1) return 0.2f;
    if (idSong == 2 || idSong == 3) return 0.1f;
    return 0;
}

sb::Routine GameManager::startMusicAfter(float seconds, bool resume) {
    co_await sb::WaitForSeconds{seconds};
    musicPending_ = false;
    musicStart_ = 0;
    playMusic(resume);
}

void GameManager::playMusic(bool resume) {
    SoundManager* sound = SoundManager::Instance();
    if (!sound) return;
    if (resume) {
        sound->PlayMusic();
        return;
    }
    sound->PlayMusic(PlayerPrefsController::MusicPlay(), false, false);
    musicStarted_ = true;
}

void GameManager::scheduleMusic(float seconds, bool resume) {
    cancelMusicStart();
    if (seconds <= 0) {
        playMusic(resume);
        return;
    }
    musicPending_ = true;
    musicDueAt_ = sb::world().clock().time() + seconds;
    musicStart_ = sb::startRoutine(*this, startMusicAfter(seconds, resume));
}

void GameManager::cancelMusicStart() {
    if (musicStart_) sb::stopRoutine(musicStart_);
    musicStart_ = 0;
    musicPending_ = false;
}

float GameManager::runMusicTime() const {
    if (musicPending_)
        return beatOrigin(song) - static_cast<float>(std::max(0.0, musicDueAt_ - sb::world().clock().time()));
    return musicTime();
}

void GameManager::StartGame() {
    sb::log::info("MusicPlay StartGame");
    if (ControlPlayer* p = ControlPlayer::Instance()) p->StartGame();
    else sb::log::warning("GameManager: no runner to start");
    scheduleMusic(musicDelay(song.Id_Song), false);
    // The start is the first checkpoint: a continue before any other restarts the song as this did,
    // at the section start after the start delay, so the landings after it stay on the beat.
    if (ControlTrigger* trigger = ControlTrigger::Instance()) trigger->timeMusic = runMusicTime();
    const auto args = SendEventAnalytics::of(song);
    SendEventAnalytics::SendEvent_SongStart(args.SongId, args.SongName, args.SongType, args.Level, args.Unlock, "Songlist");
}

void GameManager::runFrame() {
    SpawnFollowBeat();
    SoundManager* sound = SoundManager::Instance();
    // One fade to silence over the last 2 s: restarting it every frame from the volume reached would
    // only approach 0 and still be heard at the end.
    if (sound && sound->music && sound->TimeMusic() >= timeLength - kFadeOutSeconds && !sound->fadingTo(0) &&
        sound->music->volume() > 0)
        sound->fadeMusicVolume(0, kFadeOutSeconds);
    ControlPlayer* p = runner();
    if (p && p->_isLive && heightFog && posPlayer) heightFog->baseline = posPlayer->position().y - 2.5f;
}

void GameManager::setInfoContinue(sb::GameObject& checkpoint, const sb::Vec3& pos, float /*timeMusic*/) {
    platform = &checkpoint;
    posContinue = pos;
    if (ControlTrigger* trigger = ControlTrigger::Instance()) trigger->SaveContinue(pos);
}

void GameManager::ResetPlatform() {
    if (!Util::checkEnableSync && platform) {
        if (auto* checkpoint = platform->getComponent<TriggerContinue>()) checkpoint->reloadPlatform();
    }
    sb::log::info("ResetPlatform");
}

void GameManager::Continue() {
    sb::log::info("Continue");
    if (ControlPlayer* p = ControlPlayer::Instance()) {
        p->StartGame();
        p->StartMove();
        p->_lockMove = false;
    }
    // The rewind put the music at the checkpoint's time. A checkpoint from before the music started
    // (the run's start) waits as the start did, with the music at the section start.
    const float origin = beatOrigin(song);
    const ControlTrigger* trigger = ControlTrigger::Instance();
    const float at = trigger ? trigger->timeMusic : origin;
    SoundManager* sound = SoundManager::Instance();
    if (at < origin - 1e-4f) {
        // Lost before the song was played at all: it starts afresh, as at the first touch.
        if (musicStarted_ && sound && sound->music) sound->music->setTime(origin);
        scheduleMusic(origin - at, musicStarted_);
    } else {
        scheduleMusic(0, true);
    }
}

void GameManager::EndGame(bool isWin) {
    cancelMusicStart();  // a loss during the start delay keeps the music silent
    if (ControlPlayer* p = ControlPlayer::Instance()) {
        p->StopMove();
        p->_isLive = false;
    }
    if (ControlTrigger* trigger = ControlTrigger::Instance(); trigger && trigger->meterController)
        trigger->meterController->offItem();
    Util::itemCharShow.assign(20, 0);
    if (!isWin) {
        peers::loadPersenFill(nullptr);
        peers::preGameOver();
        if (SoundManager* sound = SoundManager::Instance()) sound->PauseMusic();
        return;
    }
    peers::loadPersenFill("PreVictory");
    invoke("delayWin", kWinResultsDelay);
    // The white flash: the screen overlay under the main camera. A flash, not a white-out: it clears
    // again so the celebration and the fly-around are seen.
    if (sb::GameObject* cam = sb::world().findWithTag("MainCamera"); cam && cam->transform().childCount() > 1) {
        sb::GameObject& overlay = cam->transform().child(1).gameObject();
        overlay.setActive(true);
        if (auto* sprite = overlay.getComponent<sb::SpriteRenderer>()) {
            auto get = [sprite] { return sprite->color; };
            auto set = [sprite](const sb::Color& c) { sprite->color = c; };
            sb::Ref<sb::GameObject> flash = &overlay;
            sb::tween::to(*sprite, "color", get, set, sb::Color{1, 1, 1, 0.75f}, 0.12f).onComplete([sprite, get, set, flash] {
                if (!flash) return;
                sb::tween::to(*sprite, "color", get, set, sb::Color{1, 1, 1, 0}, 0.45f).onComplete([flash] {
                    if (flash) flash->setActive(false);
                });
            });
        }
    }
    peers::onOffFog();
    peers::slowNoAudio(1, 0.5f);
}

void GameManager::delayWin() {
    if (sb::preferences().hasKey("show_tutorial_free")) {
        PlayerPrefsController::addMusicComplete();
        ControlPlayer* p = runner();
        const int skin = PlayerPrefsController::Skin();
        if (skin < peers::characterCount(p)) {
            const auto target = peers::targetSong(p, skin);
            if (target && *target == PlayerPrefsController::numberMusicComplete()) peers::showCanvasReplay(0, true);
        }
        if (unlockSkin) unlockSkin->call("checkUnlock");
    }
    peers::gameOver();
}

void GameManager::Replay() { sb::world().loadScene(0); }

float GameManager::DeltaTimeFail() {
    const float next = idBeat >= 0 && idBeat < static_cast<std::int32_t>(arrayBeatFilter.size())
                           ? arrayBeatFilter[static_cast<std::size_t>(idBeat)]
                           : 0.f;
    SoundManager* sound = SoundManager::Instance();
    timeFail = next - (sound ? sound->TimeMusic() : 0.f);
    return timeFail;
}

void GameManager::ChangeTexturePlayer() {
    if (Mat_Player && idMaterial >= 0 && idMaterial < static_cast<std::int32_t>(Matplayer.size()) &&
        Matplayer[static_cast<std::size_t>(idMaterial)])
        Mat_Player->mainTexture = Matplayer[static_cast<std::size_t>(idMaterial)];
    idMaterial = idMaterial >= 2 ? 0 : idMaterial + 1;
}

void GameManager::TurnOnStar() {
    if (!parentBeat || countStar >= parentBeat->childCount()) return;
    parentBeat->child(countStar).gameObject().setActive(true);
    ++countStar;
}
