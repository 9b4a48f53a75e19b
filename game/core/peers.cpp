/*
 * Routes calls between the run driver, interface, camera, music and level triggers, so that
 * callers need none of those classes' headers. The scene-wide functions look the single instance
 * up afresh on every call and keep no pointer, since the holder can vanish with its scene. A
 * command that finds no instance usually notes it through `absent`, while queries fall back to a
 * neutral value such as 0 or nullopt. The trigger functions instead read components off the object
 * they are given and log an error where a required one is missing.
 */
#include "game/core/peers.h"

#include <algorithm>
#include <set>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/base/log.h"
#include "game/camera/camera_shake.h"
#include "game/camera/slow_motion.h"
#include "game/camera/smooth_camera.h"
#include "game/economy/data_character.h"
#include "game/frontend/sound_manager.h"
#include "game/level/game_manager.h"
#include "game/level/map_manager.h"
#include "game/level/set_id_anim.h"
#include "game/level/set_target.h"
#include "game/player/control_player.h"
#include "game/player/skin.h"
#include "game/ui/ui_game_play_controller.h"

namespace peers {
namespace {
// Says once per world and missing subsystem that a call went nowhere (scenes built only of the runner).
struct AbsentNotes {
    explicit AbsentNotes(sb::World&) {}
    std::set<std::string> said;
};
void absent(const char* who) {
    // `insert` reports true only for a text not seen before, so the text decides what counts as a
    // repeat: "GameManager.EndGame" and "GameManager.ResetPlatform" get a warning each, while the
    // interface functions share "UIGamePlayController" and get one between them.
    if (sb::world().ext<AbsentNotes>().said.insert(who).second)
        sb::log::warning(std::string("no ") + who + " in the scene: its calls are skipped");
}
}  // namespace

// ---- run driver ----

void endGame(bool isWin) {
    // Returning the void call leaves before the note below; many functions here have the same
    // shape.
    if (GameManager* gm = GameManager::Instance()) return gm->EndGame(isWin);
    absent("GameManager.EndGame");
}

void resetPlatform() {
    if (GameManager* gm = GameManager::Instance()) return gm->ResetPlatform();
    absent("GameManager.ResetPlatform");
}

void setInfoContinue(sb::GameObject& platform, const sb::Vec3& pos, float timeMusic) {
    if (GameManager* gm = GameManager::Instance()) return gm->setInfoContinue(platform, pos, timeMusic);
    absent("GameManager.setInfoContinue");
}

int countLefrigh() {
    if (GameManager* gm = GameManager::Instance()) return gm->count_lefrigh;
    return 0;
}

void spawnMapPlatform() {
    if (MapManager* mm = MapManager::Instance()) return mm->SpawnPlatform();
    absent("MapManager");
}

// ---- in-game interface ----

void addScore(int scoreAdd, bool x2) {
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) return ui->AddScore(scoreAdd, x2);
    absent("UIGamePlayController");
}

void setNameObstacle(const std::string& name) {
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) {
        ui->nameObstacle = name;
        return;
    }
    absent("UIGamePlayController");
}

// Without a camera this warns on every call, as it does not pass through `absent`.
void rampCamera() {
    if (SmoothCamera* cam = SmoothCamera::Instance()) cam->changeCameraTruotVanTangToc();
    else sb::log::warning("ramp: no SmoothCamera");
}

// Walks the placed pieces in list order, which must be the order along z for the result to hold.
// Example: the runner is at z 10 with speed 5 and the chain is {7}. Piece 7 from 0 to 20 gives 2
// s, a plain piece (id 0) from 20 to 30 changes nothing, piece 7 from 30 to 40 gives 6 s, and a
// piece 3 after it stops the walk with 6 s.
std::optional<float> secondsToChainEnd(const std::vector<int>& chain, float runnerZ) {
    GameManager* gm = GameManager::Instance();
    if (!gm) return std::nullopt;
    // A runner that stands still would divide by zero below, so a speed of 0 or less counts as 1
    // unit per second.
    const float speed = gm->runnerSpeed() > 0 ? gm->runnerSpeed() : 1.f;
    std::optional<float> end;
    bool started = false;
    for (const PlacedPiece& p : gm->placedPieces) {
        // Only pieces that end at or behind the runner are skipped; the one under the runner still
        // counts.
        if (p.z + p.length <= runnerZ) continue;
        const bool inChain = std::find(chain.begin(), chain.end(), p.idPlatform) != chain.end();
        if (inChain) {
            started = true;
            // Overwritten by each further chain piece, so the last one sets the result. Plain
            // pieces trailing the chain add no time, and other pieces before its start are passed
            // over.
            end = (p.z + p.length - runnerZ) / speed;
        } else if (started && p.idPlatform != 0) {
            break;  // the chain is over: another piece follows
        }
    }
    return end;
}

sb::Transform* modelParent() {
    GameManager* gm = GameManager::Instance();
    // Gives null, with no log, when the manager or its player is not there, so callers must test
    // the result.
    return gm && gm->Player ? gm->Player->parent() : nullptr;
}

void showSkateboardEffect() {
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) {
        // A controller with no such effect object is accepted silently; the note is for a missing
        // controller only.
        if (ui->fxVanTruot) ui->fxVanTruot->setActive(true);
        return;
    }
    absent("UIGamePlayController");
}

void showItemChar(int indexChar, const std::string& word) {
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) return ui->showItemChar(indexChar, word);
    absent("UIGamePlayController");
}

void loadPersenFill(const char* st) {
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) return ui->LoadPersenFill(st);
    absent("UIGamePlayController");
}

void preGameOver() {
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) return ui->PreGameOver();
    absent("UIGamePlayController");
}

void onOffFog() {
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) return ui->OnOffFog();
    absent("UIGamePlayController");
}

void showCanvasReplay(int id, bool check) {
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) return ui->showCanvasReplay(id, check);
    absent("UIGamePlayController");
}

void gameOver() {
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) return ui->GameOver();
    absent("UIGamePlayController");
}

// ---- camera and time ----

void setCamFollow(bool on) {
    if (SmoothCamera* cam = SmoothCamera::Instance()) {
        cam->camFollow = on;
        return;
    }
    absent("SmoothCamera");
}

void showSpeedLines(bool on) {
    if (SmoothCamera* cam = SmoothCamera::Instance()) {
        if (cam->fxSpeed) cam->fxSpeed->setActive(on);
        return;
    }
    absent("SmoothCamera");
}

void camDefault() {
    if (SmoothCamera* cam = SmoothCamera::Instance()) return cam->CamDefault();
    absent("SmoothCamera");
}

void camWin(sb::Transform& runner) {
    if (SmoothCamera* cam = SmoothCamera::Instance()) return cam->CamWin(runner);
    absent("SmoothCamera");
}

void camDie() {
    if (SmoothCamera* cam = SmoothCamera::Instance()) return cam->CamDie();
    absent("SmoothCamera");
}

void shake() {
    if (CameraShake* s = CameraShake::Instance()) return s->Shake();
    absent("CameraShake");
}

void shakeMax() {
    if (CameraShake* s = CameraShake::Instance()) return s->ShakeMax();
    absent("CameraShake");
}

void slowNoAudio(float realSeconds, float timeScale) {
    if (SlowMotion* s = SlowMotion::Instance()) return s->SlowNoAudio(realSeconds, timeScale);
    absent("SlowMotion");
}

// ---- music ----

float musicTime() {
    // The run's own timeline: a checkpoint passed while the music waits to start reads before its start.
    if (GameManager* gm = GameManager::Instance()) return gm->runMusicTime();
    // The sound manager's time stands in only when there is no run driver.
    if (SoundManager* sm = SoundManager::Instance()) return sm->TimeMusic();
    absent("SoundManager");
    return 0;
}

void saveMusicTime() {
    if (SoundManager* sm = SoundManager::Instance()) return sm->SaveTime();
    absent("SoundManager");
}

void setMusicTime(float seconds) {
    SoundManager* sm = SoundManager::Instance();
    // A sound manager whose `music` is unset ends in the same note as no manager at all, so that
    // warning can mean either.
    if (sm && sm->music) return sm->music->setTime(seconds);
    absent("SoundManager");
}

// ---- trigger components ----

TargetInfo setTargetOf(sb::GameObject& trigger) {
    // Starts zeroed, so after the error below the caller still gets a complete struct, with all
    // positions at the origin and both jump numbers 0.
    TargetInfo out;
    SetTarget* st = trigger.getComponent<SetTarget>();
    if (!st) {
        sb::log::error("trigger '" + trigger.name + "' (" + trigger.tag + ") has no SetTarget");
        return out;
    }
    // Positions are copied at the moment of the call; an anchor that moves later is not followed.
    if (st->targetStart) out.targetStart = st->targetStart->position();
    if (st->targetEnd) out.targetEnd = st->targetEnd->position();
    if (st->targetLon) out.targetLon = st->targetLon->position();
    out.highJump = st->highJump;
    out.timeJump = st->timeJump;
    return out;
}

// Unlike `setTargetOf`, this gives null without logging when the component is not there.
SetTarget* setTargetComponent(sb::GameObject& trigger) { return trigger.getComponent<SetTarget>(); }

int idAnimOf(sb::GameObject& trigger) {
    if (SetIdAnim* id = trigger.getComponent<SetIdAnim>()) return id->idAnim;
    sb::log::error("trigger '" + trigger.name + "' (" + trigger.tag + ") has no SetIdAnim");
    // The fallback is 1, not 0, so a caller cannot tell it from a real id 1 except by the log.
    return 1;
}

void offObject(sb::GameObject& trigger) {
    // The component is optional here: a trigger without it is left as it is, with no log.
    if (SetTarget* st = trigger.getComponent<SetTarget>()) st->OffObject();
}

// ---- character catalog ----

int characterCount(const ControlPlayer* player) { return player ? ::characterCount(player->dataCharacter) : 0; }

std::optional<int> targetSong(const ControlPlayer* player, int index) {
    if (!player || !player->dataCharacter) return std::nullopt;
    const auto& characters = player->dataCharacter->characters;
    // Negative indexes must be turned away before the cast below, where -1 would become a huge
    // unsigned index.
    if (index < 0 || index >= static_cast<int>(characters.size())) return std::nullopt;
    return static_cast<int>(characters[static_cast<std::size_t>(index)].Target_Song);
}

// ---- police ----

void activeCop(sb::GameObject& trigger, bool handSync) {
    const char* type = handSync ? "ManagerCop1" : "ManagerCop";
    // The manager is found by the text of its type name, and its method below is called by name
    // too. The compiler checks neither, so renaming one of them means changing the text here as
    // well.
    sb::Component* manager = trigger.getComponentByTypeName(type);
    if (!manager) {
        // A piece fault: the chase trigger lacks the manager of this mode.
        sb::log::error("police trigger '" + trigger.name + "' has no " + type + "; no chase");
        return;
    }
    manager->call("ActiveCop");
}

}  // namespace peers
