#pragma once
// What the subsystems of the gameplay scene ask of each other (the runner of the run driver, interface,
// camera, music and police; the run driver of the interface and the character catalog), in one place.
// Each call goes to that subsystem's single instance; when the scene has none (unit tests that build
// only the runner or only the level) the call does nothing and says so once per world on the log.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"

class ControlPlayer;
class SetTarget;

namespace peers {

// ---- run driver ----
void endGame(bool isWin);
void resetPlatform();
void setInfoContinue(sb::GameObject& platform, const sb::Vec3& pos, float timeMusic);
int countLefrigh();  // the level builder's star counter, 0 without one
void spawnMapPlatform();

// ---- in-game interface ----
void addScore(int scoreAdd, bool x2);
void setNameObstacle(const std::string& name);
void showSkateboardEffect();
// The skateboard ramp's camera sequence.
void rampCamera();
// Seconds of running from the runner's z to the end of the run of `chain` pieces ahead of it (plain
// platforms between them count in; any other piece ends the chain); none when no such piece lies ahead.
std::optional<float> secondsToChainEnd(const std::vector<int>& chain, float runnerZ);
// The parent of the runner's animated model (leaned back in the hand-sync long slide).
sb::Transform* modelParent();
void showItemChar(int indexChar, const std::string& word);
// The results fill: `st` null for the progress reached, "PreVictory" for a win.
void loadPersenFill(const char* st);
void preGameOver();
void onOffFog();
void showCanvasReplay(int id, bool check);
void gameOver();

// ---- camera and time ----
void setCamFollow(bool on);
void showSpeedLines(bool on);
void camDefault();
void camWin(sb::Transform& runner);
void camDie();
void shake();
void shakeMax();
void slowNoAudio(float realSeconds, float timeScale);

// ---- music ----
float musicTime();
void saveMusicTime();
void setMusicTime(float seconds);

// ---- trigger components of the level pieces ----
struct TargetInfo {
    sb::Vec3 targetStart{0};
    sb::Vec3 targetEnd{0};
    sb::Vec3 targetLon{0};
    float highJump = 0;
    float timeJump = 0;
};
// World positions of the anchors of the trigger's SetTarget (zero for anchors not set).
TargetInfo setTargetOf(sb::GameObject& trigger);
SetTarget* setTargetComponent(sb::GameObject& trigger);
int idAnimOf(sb::GameObject& trigger);
void offObject(sb::GameObject& trigger);

// ---- character catalog ----
// Characters in the runner's catalog, and the Target_Song of one (nullopt when unknown).
int characterCount(const ControlPlayer* player);
std::optional<int> targetSong(const ControlPlayer* player, int index);

// ---- police ----
// The chase manager on the trigger (hand-sync or normal) starts its police runners.
void activeCop(sb::GameObject& trigger, bool handSync);

}  // namespace peers
