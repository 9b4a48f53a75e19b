/*
 * Drives the runner: update() advances the whole object along its forward axis, and lateUpdate()
 * steers the body sideways under it. Starting, stopping and continuing only set flags and timing
 * state, which the next forward step consumes. That state has two parts: a catch-up that repays
 * time lost after an action, and a beat grid that maps z to game time. Both steps do nothing until
 * the runner is live, and the forward one also needs the run flag.
 */
#include "game/player/control_player.h"

#include <string>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/anim/animator.h"
#include "engine/base/log.h"
#include "engine/services/remote_config.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/util.h"
#include "game/player/control_trigger.h"
#include "game/economy/character_catalog.h"
#include "game/player/figure_animator.h"
#include "game/player/skin.h"

namespace {
constexpr float kBodyTurnSeconds = 0.3f;
constexpr float kBodyMoveSeconds = 0.3f;
constexpr float kDragPixelGain = 0.005f;  // world units per pixel of drag at gain 1
// Because it is added per step, the time taken to reach top speed depends on the frame rate.
constexpr float kSyncSpeedStep = 0.03f;   // per frame, not per second
constexpr double kMaxCatchUp = 0.1;       // seconds; more than that is no frame rounding
}  // namespace

void ControlPlayer::reflect(sb::Fields& f) {
    f.field("Player", Player);
    f.field("skinnedMeshRendererPlayer", skinnedMeshRendererPlayer);
    reflectDataCharacter(f, "dataCharacter", dataCharacter);
    f.field("_isLive", _isLive);
    f.field("_speed_sync_tay", _speed_sync_tay);
    f.field("isRun", isRun);
    f.field("speed", speed);
    f.field("deltaTime", deltaTime);
    f.field("_lockMove", _lockMove);
    f.field("RotateZ", RotateZ);
    f.field("speedMoveX", speedMoveX);
    f.field("variableJoystick", variableJoystick);
    f.field("moveSmoke", moveSmoke);
    f.field("minX", minX);
    f.field("maxX", maxX);
    f.field("control", control);
    f.field("tayCam", tayCam);
    f.field("duDay", duDay);
    f.field("distanceMoveX", distanceMoveX);
    f.field("defaultValues", defaultValues);
    f.field("_moveMaxX", _moveMaxX);
    f.field("_sensivity", _sensivity);
    f.field("_startPlayerPos", _startPlayerPos);
}

void ControlPlayer::operations(sb::Operations& ops) {
    ops.add("StartGame", [this] { StartGame(); });
    ops.add("StartMove", [this] { StartMove(); });
    ops.add("StopMove", [this] { StopMove(); });
    ops.add("ContrinueMove", [this] { ContrinueMove(); });
    ops.addFloat("Movement", [this](float d) { Movement(d); });
}

void ControlPlayer::start() {
    isMouseDown = false;
    RotateZ = 0;
    // Guards the division: with zero sensitivity, Movement() ignores the distance and holds the
    // body at the start x.
    _swipeScale = _sensivity != 0 ? _moveMaxX / _sensivity : 0;
    int skin = PlayerPrefsController::SkinSelect();
    sb::log::info("change skin= " + std::to_string(skin));
    // A catalog assigned to the component wins; the shared one only fills the gap.
    if (!dataCharacter) dataCharacter.ptr = economy::characterCatalog();
    dressSkin(skinnedMeshRendererPlayer.get(), dataCharacter, skin);
    // The runner figure wears the selected character.
    if (auto* figure = gameObject().getComponentInChildren<FigureAnimator>(true)) {
        auto* wear = figure->gameObject().getComponent<WearCharacter>();
        if (!wear) wear = &figure->gameObject().addComponent<WearCharacter>();
        wear->dataCharacter = dataCharacter;
        wear->wear(skin);
    }
    sb::remoteConfig().setDefault("Remote_Speed_Move", std::to_string(defaultValues));
    // Overwrites whatever gain was loaded into the field, so the starting drag gain is set through
    // defaultValues.
    distanceMoveX = defaultValues;
    // Hand-sync starts from rest and is sped up by forwardStep(); normal mode runs at 1 from the
    // first step.
    speed = Util::checkEnableSync ? 0.f : 1.f;
}

void ControlPlayer::StartGame() {
    sb::log::info("MusicPlay StartGame");
    // The trigger saves the checkpoint position and starts the run animation before the runner can
    // move.
    if (ControlTrigger* trigger = ControlTrigger::Instance()) trigger->StartGame();
    StartMove();
    _isLive = true;
    if (moveSmoke) moveSmoke->setActive(true);
}

// A fresh start drops any pending action timing and the old grid, and the next forward step lays a
// new one. ContrinueMove() leaves the grid in place instead.
void ControlPlayer::StartMove() {
    isRun = true;
    onBeatResume_ = -1;
    catchUp_ = 0;
    gridDue_ = true;
    gridTime_ = -1;
    if (moveSmoke) moveSmoke->setActive(true);
}

void ControlPlayer::StopMove() {
    isRun = false;
    onBeatResume_ = -1;
    // Must be saved before catchUp_ is cleared below: an action that starts in the frame the last
    // one ended still needs it to work out where the runner should be.
    stoppedCatchUp_ = catchUp_;
    stoppedAt_ = sb::world().clock().time();
    catchUp_ = 0;
    if (moveSmoke) moveSmoke->setActive(false);
}

double ControlPlayer::catchUpStoppedNow() const {
    // The exact comparison is intended: the dropped catch-up counts only while the clock still
    // shows the time of the stop.
    return stoppedAt_ == sb::world().clock().time() ? stoppedCatchUp_ : 0.0;
}

void ControlPlayer::ContrinueMove() {
    isRun = true;
    if (onBeatResume_ >= 0) {
        double late = sb::world().clock().time() - onBeatResume_;
        // If the action should have ended at 10.000 s and the clock shows 10.012, the next step
        // runs 0.012 s extra. An early end, or a delay of 0.1 s or more, adds nothing.
        catchUp_ = late > 0 && late < kMaxCatchUp ? late : 0;
        onBeatResume_ = -1;
    }
    // Each continue in hand-sync drops back to 0.9, from where forwardStep() climbs to
    // _speed_sync_tay again.
    if (Util::checkEnableSync) speed = 0.9f;
    if (moveSmoke) moveSmoke->setActive(true);
}

// Places the body directly from a total swipe distance, without a tween, and clamps it to
// _moveMaxX on both sides rather than to minX and maxX.
void ControlPlayer::Movement(float distance) {
    float c = _swipeScale * distance + _startPlayerPos.x;
    if (c > _moveMaxX) c = _moveMaxX;
    if (c < -_moveMaxX) c = -_moveMaxX;
    Player->setLocalPosition({c, 0, 0});
}

void ControlPlayer::update() { forwardStep(sb::world().clock().deltaTimeD()); }

void ControlPlayer::forwardStep(double dt) {
    if (!_isLive || !isRun) return;
    if (Util::checkEnableSync && speed < _speed_sync_tay) speed += kSyncSpeedStep;
    sb::Transform& t = transform();
    const sb::Vec3 now = t.position();
    // If the transform no longer holds what the last step wrote, something else moved the runner,
    // so the double-precision sum restarts from there. Otherwise the sum goes on and float
    // rounding does not build up.
    if (!runValid_ || now != runWritten_) runPos_ = glm::dvec3(now);
    double run = dt + catchUp_;
    // Cleared once taken, so the catch-up is run in one step only.
    catchUp_ = 0;
    // deltaTime here is the member added to the speed, not the frame time; that one is dt.
    const double v = static_cast<double>(speed + deltaTime);
    runPos_ += glm::dvec3(t.forward()) * (v * run);
    t.setPosition(sb::Vec3(runPos_));
    // Read back rather than copied from runPos_, so the comparison in the next step sees exactly
    // what the transform returns.
    runWritten_ = t.position();
    runValid_ = true;
    const sb::Clock& clock = sb::world().clock();
    const double at = clock.time();
    lastStepFrame_ = clock.frameCount();
    lastStepSeconds_ = run;
    // The first step of a run is on its beats, as is every step after it (a late action end is made
    // up by its catch-up): the grid is laid there, and again only if the speed changes.
    if (!Util::checkEnableSync && v > 0 && (gridDue_ || v != gridSpeed_)) {
        gridDue_ = false;
        gridSpeed_ = v;
        // Pairs the position after this step with the current clock time, so both belong to the
        // same moment.
        regrid(at, runPos_.z);
    }
}

// Extends the grid line in both directions: if it passes z 10 at 5 s with speed 2, z 13 is due at
// 6.5 s.
double ControlPlayer::gridTimeAt(double z) const {
    if (gridTime_ < 0 || gridSpeed_ <= 0 || Util::checkEnableSync) return -1;
    return gridTime_ + (z - gridZ_) / gridSpeed_;
}

// Shifts the grid only; its speed stays as forwardStep() last set it.
void ControlPlayer::regrid(double time, double z) {
    gridTime_ = time;
    gridZ_ = z;
}

void ControlPlayer::lateUpdate() {
    if (!_isLive) return;
    if (control == Control::joystick) joystickSteering();
    else dragSteering();
}

void ControlPlayer::rotateBody(const sb::Vec3& euler) { sb::tween::localRotate(*Player, euler, kBodyTurnSeconds); }

void ControlPlayer::straightenBody() { rotateBody({0, 0, RotateZ}); }

void ControlPlayer::setDuday(int value) {
    ControlTrigger* trigger = ControlTrigger::Instance();
    if (trigger && trigger->_anim) trigger->_anim->setInteger("duday", value);
}

// Works on the finger's movement since the last frame, not since the touch began, as lastPos
// follows the finger. The body is tweened to its current x plus that movement, clamped to the
// limits.
void ControlPlayer::dragSteering() {
    const sb::InputFrame& p = sb::input().frame();
    const sb::Vec3 finger(p.position, 0.f);
    if (p.down && !isMouseDown) {
        lastPos = finger;
        isMouseDown = true;
    } else if (p.held && isMouseDown) {
        mousePos = finger;
        if (mousePos == lastPos) {
            straightenBody();
        } else {
            // At gain 1, a move of 40 pixels asks for 0.2 world units.
            distanceX = distanceMoveX * (mousePos.x - lastPos.x) * kDragPixelGain;
            float bodyX = Player->position().x;
            float target = bodyX + distanceX;
            if (target > maxX) target = maxX;
            else if (target < minX) target = minX;
            // The lock blocks only the body's movement and turn; the rope swing below still
            // answers the finger.
            if (!_lockMove) {
                sb::tween::moveX(*Player, target, kBodyMoveSeconds);
                if (target > bodyX) rotateBody({0, 5, RotateZ});
                else if (target < bodyX) rotateBody({0, -5, RotateZ});
            }
            if (duDay) {
                // The two flags act as latches, so the animation and handle tween start once per
                // change of direction and not on every frame of a drag.
                if (mousePos.x > lastPos.x && !blduDayPhai) {
                    blduDayTrai = false;
                    blduDayPhai = true;
                    setDuday(4);
                    if (tayCam) sb::tween::rotate(*tayCam, {0, 0, 40}, 0.25f).ease(sb::Ease::Linear);
                }
                if (mousePos.x - lastPos.x < -0.2f && !blduDayTrai) {
                    blduDayTrai = true;
                    blduDayPhai = false;
                    setDuday(3);
                    if (tayCam) sb::tween::rotate(*tayCam, {0, 0, -40}, 0.25f).ease(sb::Ease::Linear);
                }
            } else {
                blduDayTrai = false;
                blduDayPhai = false;
            }
            lastPos = mousePos;
        }
    }
    // Tested apart from the branches above, so a touch that begins and ends within one frame is
    // still released.
    if (p.up) {
        straightenBody();
        isMouseDown = false;
        if (duDay) {
            blduDayTrai = false;
            blduDayPhai = false;
            setDuday(2);
            if (tayCam) sb::tween::rotate(*tayCam, {0, 0, 0}, 0.35f).ease(sb::Ease::Linear);
        }
    }
    if (_lockMove) {
        // A drag that goes on while locked continues from the finger's place once unlocked.
        lastPos = finger;
        distanceX = 0;
    }
}

void ControlPlayer::joystickSteering() {
    const sb::InputFrame& p = sb::input().frame();
    if (p.down) temp = p.position;
    if (p.held) {
        if (!_lockMove) {
            current = p.position;
            // The stick is read only in frames where the finger moved; a finger held still
            // recentres it and straightens the body.
            if (current != temp) {
                float h = variableJoystick ? variableJoystick->horizontal() : 0.f;
                sb::Vec3 v(h, 0, 0);
                float bodyX = Player->position().x;
                if (h > 0) {
                    rotateBody({0, 5, RotateZ});
                    // Only the outward push is cancelled at a limit, so the body can still steer
                    // back in.
                    if (bodyX >= maxX) v = sb::Vec3(0);
                } else if (h < 0) {
                    rotateBody({0, -5, RotateZ});
                    if (bodyX <= minX) v = sb::Vec3(0);
                }
                Player->translate(v * speedMoveX * sb::world().clock().deltaTime());
                // Keeps the x that the translation gave and discards any y or z, so the body stays
                // level with the runner.
                Player->setLocalPosition({Player->localPosition().x, 0, 0});
                temp = current;
            } else {
                if (variableJoystick) variableJoystick->recenter();
                straightenBody();
            }
        }
    } else {
        straightenBody();
    }
    // Sets the angles at once on release instead of easing them over the turn time.
    if (p.up) Player->setLocalEulerAngles({0, 0, RotateZ});
}

bool ControlPlayer::useJoystick() {
    if (!variableJoystick) {
        sb::log::warning("steering: the scene has no on-screen joystick; dragging");
        return false;
    }
    // Reached only when a stick exists, so drag steering stays in force otherwise.
    control = Control::joystick;
    // Activates the root of the stick's hierarchy, since a hidden ancestor would keep the stick
    // hidden too.
    variableJoystick->transform().root().gameObject().setActive(true);
    return true;
}
