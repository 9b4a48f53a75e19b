/*
 * Forwards the runner's calls to the level, interface, camera, time, music and police code, so the
 * runner can also work in scenes that lack some of them. Each optional subsystem is tested twice:
 * its header at compile time and its instance at run time. If either is missing, most calls do
 * nothing except leave a single warning, and queries return a neutral value. The trigger helpers
 * at the end read components on the touched object instead.
 */
#include "game/player/peers.h"

#include <set>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/services/log.h"
#include "game/frontend/sound_manager.h"
#include "game/level/set_id_anim.h"
#include "game/level/set_target.h"

#if __has_include("game/level/game_manager.h")
#include "game/level/game_manager.h"
// Set only if the header exists. Without it the code using the type is left out of the build and
// the function goes straight to its fallback.
#define SB_HAVE_GAME_MANAGER 1
#endif
#if __has_include("game/level/map_manager.h")
#include "game/level/map_manager.h"
#define SB_HAVE_MAP_MANAGER 1
#endif
#if __has_include("game/ui/ui_game_play_controller.h")
#include "game/ui/ui_game_play_controller.h"
#define SB_HAVE_UI 1
#endif
#if __has_include("game/camera/smooth_camera.h")
#include "game/camera/smooth_camera.h"
#define SB_HAVE_SMOOTH_CAMERA 1
#endif
#if __has_include("game/camera/camera_shake.h")
#include "game/camera/camera_shake.h"
#define SB_HAVE_CAMERA_SHAKE 1
#endif
#if __has_include("game/camera/slow_motion.h")
#include "game/camera/slow_motion.h"
#define SB_HAVE_SLOW_MOTION 1
#endif

namespace peers {
namespace {
// Says once per world and missing subsystem that a call went nowhere (scenes built only of the runner).
struct AbsentNotes {
    explicit AbsentNotes(sb::World&) {}
    // Keyed by the exact text, so EndGame and ResetPlatform each get their own warning although
    // both belong to GameManager.
    std::set<std::string> said;
};
void absent(const char* who) {
    // insert reports true only for a new name, so a call repeated every frame logs once.
    if (sb::world().ext<AbsentNotes>().said.insert(who).second)
        sb::log::warning(std::string("no ") + who + " in the scene: its calls are skipped");
}
}  // namespace

// ---- run driver ----

// The run flow's operations are called when the level builder has them.
template <class G>
bool endGameOn(G* gm, bool isWin) {
    // The requires test depends on G, so if the class has no such operation the branch is
    // discarded and not compiled. That works only inside a template, which is why these helpers
    // are templates.
    if constexpr (requires { gm->EndGame(isWin); }) {
        if (gm) gm->EndGame(isWin);
        // False means that nobody handled the call, either because the instance is null or the
        // operation is missing; the caller then reports it as absent.
        return gm != nullptr;
    }
    return false;
}
template <class G>
bool resetPlatformOn(G* gm) {
    if constexpr (requires { gm->ResetPlatform(); }) {
        if (gm) gm->ResetPlatform();
        return gm != nullptr;
    }
    return false;
}
template <class G>
bool setInfoContinueOn(G* gm, sb::GameObject& platform, const sb::Vec3& pos, float timeMusic) {
    // The argument types take part in the test too: an operation of the same name that cannot take
    // these arguments counts as missing.
    if constexpr (requires { gm->setInfoContinue(platform, pos, timeMusic); }) {
        if (gm) gm->setInfoContinue(platform, pos, timeMusic);
        return gm != nullptr;
    }
    return false;
}

void endGame(bool isWin) {
#ifdef SB_HAVE_GAME_MANAGER
    // Returning on success keeps the warning below for the unhandled case.
    if (endGameOn(GameManager::Instance(), isWin)) return;
#endif
    (void)isWin;
    absent("GameManager.EndGame");
}

void resetPlatform() {
#ifdef SB_HAVE_GAME_MANAGER
    if (resetPlatformOn(GameManager::Instance())) return;
#endif
    absent("GameManager.ResetPlatform");
}

void setInfoContinue(sb::GameObject& platform, const sb::Vec3& pos, float timeMusic) {
#ifdef SB_HAVE_GAME_MANAGER
    if (setInfoContinueOn(GameManager::Instance(), platform, pos, timeMusic)) return;
#endif
    (void)platform, (void)pos, (void)timeMusic;
    absent("GameManager.setInfoContinue");
}

int countLefrigh() {
#ifdef SB_HAVE_GAME_MANAGER
    // A missing manager gives 0 without any warning, unlike most calls here.
    if (GameManager* gm = GameManager::Instance()) return gm->count_lefrigh;
#endif
    return 0;
}

void spawnMapPlatform() {
#ifdef SB_HAVE_MAP_MANAGER
    // Returning the void call ends the function here, so the warning is reached only without an
    // instance. The same form is used in the functions below.
    if (MapManager* mm = MapManager::Instance()) return mm->SpawnPlatform();
#endif
    absent("MapManager");
}

// ---- in-game interface ----

void addScore(int scoreAdd, bool x2) {
#ifdef SB_HAVE_UI
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) return ui->AddScore(scoreAdd, x2);
#endif
    (void)scoreAdd, (void)x2;
    absent("UIGamePlayController");
}

void setNameObstacle(const std::string& name) {
#ifdef SB_HAVE_UI
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) {
        ui->nameObstacle = name;
        return;
    }
#endif
    (void)name;
    absent("UIGamePlayController");
}

void showSkateboardEffect() {
#ifdef SB_HAVE_UI
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) {
        // The effect object is optional: with the interface present but the effect unset, nothing
        // happens and nothing is reported.
        if (ui->fxVanTruot) ui->fxVanTruot->setActive(true);
        return;
    }
#endif
    absent("UIGamePlayController");
}

void showItemChar(int indexChar, const std::string& word) {
#ifdef SB_HAVE_UI
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) return ui->showItemChar(indexChar, word);
#endif
    (void)indexChar, (void)word;
    absent("UIGamePlayController");
}

// ---- camera and time ----

void setCamFollow(bool on) {
#ifdef SB_HAVE_SMOOTH_CAMERA
    if (SmoothCamera* cam = SmoothCamera::Instance()) {
        cam->camFollow = on;
        return;
    }
#endif
    (void)on;
    absent("SmoothCamera");
}

void showSpeedLines(bool on) {
#ifdef SB_HAVE_SMOOTH_CAMERA
    if (SmoothCamera* cam = SmoothCamera::Instance()) {
        // As with the skateboard effect, an unset effect object is passed over silently.
        if (cam->fxSpeed) cam->fxSpeed->setActive(on);
        return;
    }
#endif
    (void)on;
    absent("SmoothCamera");
}

void camDefault() {
#ifdef SB_HAVE_SMOOTH_CAMERA
    if (SmoothCamera* cam = SmoothCamera::Instance()) return cam->CamDefault();
#endif
    absent("SmoothCamera");
}

void camWin(sb::Transform& runner) {
#ifdef SB_HAVE_SMOOTH_CAMERA
    if (SmoothCamera* cam = SmoothCamera::Instance()) return cam->CamWin(runner);
#endif
    (void)runner;
    absent("SmoothCamera");
}

void shake() {
#ifdef SB_HAVE_CAMERA_SHAKE
    if (CameraShake* s = CameraShake::Instance()) return s->Shake();
#endif
    absent("CameraShake");
}

void shakeMax() {
#ifdef SB_HAVE_CAMERA_SHAKE
    if (CameraShake* s = CameraShake::Instance()) return s->ShakeMax();
#endif
    absent("CameraShake");
}

void slowNoAudio(float realSeconds, float timeScale) {
#ifdef SB_HAVE_SLOW_MOTION
    if (SlowMotion* s = SlowMotion::Instance()) return s->SlowNoAudio(realSeconds, timeScale);
#endif
    (void)realSeconds, (void)timeScale;
    absent("SlowMotion");
}

// ---- music ----

float musicTime() {
    if (SoundManager* sm = SoundManager::Instance()) return sm->TimeMusic();
    absent("SoundManager");
    // Without a music player time stands at 0, so callers get a usable number and must not take it
    // as proof that a song has just begun.
    return 0;
}

void saveMusicTime() {
    if (SoundManager* sm = SoundManager::Instance()) return sm->SaveTime();
    absent("SoundManager");
}

void setMusicTime(float seconds) {
    SoundManager* sm = SoundManager::Instance();
    // Needs the manager and its audio source; a manager without a source is reported the same way
    // as no manager.
    if (sm && sm->music) return sm->music->setTime(seconds);
    absent("SoundManager");
}

// ---- trigger components ----

TargetInfo setTargetOf(sb::GameObject& trigger) {
    // Targets that are not set leave their fields at the defaults, and so does a missing
    // SetTarget, which is also logged. The positions are read now, so the result does not follow
    // targets that move later.
    TargetInfo out;
    SetTarget* st = trigger.getComponent<SetTarget>();
    if (!st) {
        sb::log::error("trigger '" + trigger.name + "' (" + trigger.tag + ") has no SetTarget");
        return out;
    }
    if (st->targetStart) out.targetStart = st->targetStart->position();
    if (st->targetEnd) out.targetEnd = st->targetEnd->position();
    if (st->targetLon) out.targetLon = st->targetLon->position();
    out.highJump = st->highJump;
    out.timeJump = st->timeJump;
    return out;
}

// Gives the component itself, or null without logging, for callers that can do without it.
SetTarget* setTargetComponent(sb::GameObject& trigger) { return trigger.getComponent<SetTarget>(); }

int idAnimOf(sb::GameObject& trigger) {
    if (SetIdAnim* id = trigger.getComponent<SetIdAnim>()) return id->idAnim;
    sb::log::error("trigger '" + trigger.name + "' (" + trigger.tag + ") has no SetIdAnim");
    // Falls back to id 1 after logging, so the caller still has an animation id to work with.
    return 1;
}

void offObject(sb::GameObject& trigger) {
    // A trigger without SetTarget is left as it is; here that is not an error.
    if (SetTarget* st = trigger.getComponent<SetTarget>()) st->OffObject();
}

// ---- police ----

void activeCop(sb::GameObject& trigger, bool handSync) {
    // The component is found and called by its type name, so no police header is needed here. The
    // strings must match the registered names exactly, or the lookup fails and only an error is
    // logged.
    const char* type = handSync ? "ManagerCop1" : "ManagerCop";
    sb::Component* manager = trigger.getComponentByTypeName(type);
    if (!manager) {
        sb::log::error(std::string(type) + ".ActiveCop is not implemented yet (trigger '" + trigger.name + "')");
        return;
    }
    manager->call("ActiveCop");
}

}  // namespace peers
