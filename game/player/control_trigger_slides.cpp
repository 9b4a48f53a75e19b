// The runner's slides, wall run and skateboard.
#include "game/player/control_trigger.h"

#include <algorithm>
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/base/log.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "game/core/player_prefs_controller.h"
#include "game/player/action_times.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger_detail.h"
#include "game/core/peers.h"
#include "game/core/tag_define.h"
#include "game/run/run_stats.h"
#include "game/props/meter_controller.h"

using namespace control_trigger_detail;

namespace {
ControlPlayer* runner() { return ControlPlayer::Instance(); }

// Sets how far the runner may go to each side. Slides that narrow the limits must put them back
// when they end, since nothing here restores them.
void setLimits(float minX, float maxX) {
    if (ControlPlayer* p = runner()) {
        p->minX = minX;
        p->maxX = maxX;
    }
}

void show(const sb::Ref<sb::GameObject>& go, bool on) {
    if (go) go->setActive(on);
}
}  // namespace

// ---- dispatch ----

bool ControlTrigger::dispatchSlide(sb::GameObject& other) {
    const std::string& tag = other.tag;
    if (tag == TagDefine::TruotMang || tag == TagDefine::TruotDai) {
        peers::TargetInfo st = peers::setTargetOf(other);
        const bool narrow = tag == TagDefine::TruotMang;
        // In hand-sync the slide is a single move to targetEnd, so timeJump is the whole action.
        // Otherwise a lead-in to targetStart comes first, and the action time is worked out by a
        // helper from action_time. The two overloads of each slide match these two cases.
        if (isHandSync()) {
            startAction(other, st.timeJump);
            if (narrow) ActionTruotMang(st.targetEnd, st.timeJump);
            else ActionTruotDai(st.targetEnd, st.timeJump);
        } else {
            startAction(other, narrow ? action_time::narrowSlide(st.timeJump) : action_time::longSlide(st.timeJump));
            if (narrow) ActionTruotMang(st.targetStart, st.targetEnd, st.timeJump);
            else ActionTruotDai(st.targetStart, st.targetEnd, st.timeJump);
        }
    } else if (tag == TagDefine::slide) {
        startAction(other, action_time::kSlide);
        Slide(childPos(other, 0));
    } else if (tag == TagDefine::chaytrentuong) {
        startAction(other, action_time::wallRun());
        ChayTrenTuong(childPos(other, 0), childPos(other, 1), childPos(other, 2));
    } else if (tag == TagDefine::truotvan) {
        // The board pickup: the run goes on, on the board.
        if (targetStar) pooled(fxnamChamandTuiSao, targetStar->position());
        // No action is started for the pickup: the board changes the runner's state and look while
        // the run continues.
        ActionTruotVan();
        peers::showSkateboardEffect();
        other.transform().child(0).gameObject().setActive(false);
    } else if (tag == TagDefine::truottangtoc) {
        // The ramp stops the run itself, once its path is set.
        beginOnBeat(other, action_time::ramp(isHandSync()));
        TruotVanJump(other);
    } else {
        return false;
    }
    return true;
}

// ---- slides ----

void ControlTrigger::Slide(const sb::Vec3& posEnd) {
    runstats::countAction("Slide");
    // Remembered for the callback: if the board runs out during the slide, the parameter that was
    // set at the start is still the one reset.
    const bool board = isTruotvan;
    setInt(board ? "truotvan" : "slide", board ? 4 : 1);
    sb::tween::moveZ(transform(), posEnd.z, onBeat(action_time::kSlide))
        .ease(sb::Ease::Linear)
        .onComplete([this, board] {
            if (board) setInt("truotvan", 0);
            endAction();
        });
    // The slide pose ends on its own timer, while the action ends with the move above.
    invoke("delaySlide", action_time::kSlideDown);
}

// Started by name from Slide(), so the string there must change with this name.
void ControlTrigger::delaySlide() { setInt("slide", 0); }

// Started by name from the lead-in form of ActionTruotMang, to switch the pose shortly before the
// slide ends.
void ControlTrigger::tesst() { setInt("truotmang", 2); }

// Waits time - kSlideGetUp + kSlideSettle in all, then clears the parameter. It runs beside the
// slide's moves and neither waits for them nor ends the action.
sb::Routine ControlTrigger::delayCheck(float time) {
    co_await sb::WaitForSeconds{static_cast<double>(time - action_time::kSlideGetUp)};
    co_await sb::WaitForSeconds{static_cast<double>(action_time::kSlideSettle)};
    setInt("truotmang", 0);
}

// The form with a lead-in: the runner first moves to targetStart, then slides to target over
// `time`. The side limits are narrowed from the lead-in on and widened again only when the second
// move completes.
void ControlTrigger::ActionTruotMang(const sb::Vec3& targetStart, const sb::Vec3& target, float time) {
    runstats::countAction("ActionTruotMang");
    setInt("truotmang", 1);
    sb::startRoutine(*this, delayCheck(time));
    setLimits(-0.25f, 0.25f);
    // Counted from the start of the lead-in, not from the start of the slide proper.
    invoke("tesst", time - action_time::kSlideGetUp);
    sb::tween::move(transform(), runnerTarget(targetStart), onBeat(action_time::kNarrowSlideIn))
        .ease(sb::Ease::Linear)
        .onComplete([this, target, time] {
            // target is a copy taken by the lambda, as the reference passed in may no longer be
            // valid when the lead-in completes.
            sb::tween::move(transform(), runnerTarget(target), onBeat(time)).ease(sb::Ease::Linear).onComplete([this] {
                setLimits(-0.35f, 0.35f);
                setInt("truotmang", 0);
                endAction();
            });
        });
}

// The hand-sync form, with no lead-in: one move covers the whole slide, and pose 2 is set on
// arrival instead of by tesst().
void ControlTrigger::ActionTruotMang(const sb::Vec3& target, float time) {
    runstats::countAction("ActionTruotMang");
    setInt("truotmang", 1);
    sb::startRoutine(*this, delayCheck(time));
    setLimits(-0.25f, 0.25f);
    sb::tween::move(transform(), runnerTarget(target), onBeat(time)).ease(sb::Ease::Linear).onComplete([this] {
        setLimits(-0.35f, 0.35f);
        setInt("truotmang", 2);
        // Out of the gap the run goes on (nothing else would start it again).
        endAction();
    });
}

// Has the same two moves as the narrow slide with a lead-in, but `started` is carried through both
// callbacks so that the log shows the real length, lead-in included.
void ControlTrigger::ActionTruotDai(const sb::Vec3& targetStart, const sb::Vec3& target, float time) {
    runstats::countAction("ActionTruotDai");
    const double started = sb::world().clock().time();
    sb::log::info("Time ActionTruotDai:  " + std::to_string(started));
    setInt("truotdai", 1);
    sb::startRoutine(*this, delayCheck(time));
    // Only the right limit is narrowed; minX stays as it was, so only maxX has to be restored.
    if (ControlPlayer* p = runner()) p->maxX = 0.3f;
    sb::tween::move(transform(), runnerTarget(targetStart), onBeat(action_time::kLongSlideIn))
        .ease(sb::Ease::Linear)
        .onComplete([this, target, time, started] {
            sb::tween::move(transform(), runnerTarget(target), onBeat(time))
                .ease(sb::Ease::Linear)
                .onComplete([this, started] {
                    if (ControlPlayer* p = runner()) p->maxX = 0.35f;
                    setInt("truotdai", 2);
                    endAction();
                    sb::log::info("Time ActionTruotDai:  " + std::to_string(sb::world().clock().time() - started));
                });
        });
}

// The hand-sync form: one move, during which the model's parent leans 22 degrees about x. The lean
// is timed apart from the move and is undone on arrival.
void ControlTrigger::ActionTruotDai(const sb::Vec3& target, float time) {
    runstats::countAction("ActionTruotDai");
    sb::Transform* lean = peers::modelParent();
    if (lean) sb::tween::localRotate(*lean, {22, 0, 0}, action_time::kLongSlideLean);
    setInt("truotdai", 1);
    sb::startRoutine(*this, delayCheck(time));
    if (ControlPlayer* p = runner()) p->maxX = 0.3f;
    sb::tween::move(transform(), runnerTarget(target), onBeat(time)).ease(sb::Ease::Linear).onComplete([this] {
        // Looked up again rather than captured, so a model parent that has gone in the meantime is
        // not touched.
        if (sb::Transform* l = peers::modelParent()) sb::tween::localRotate(*l, {0, 0, 0}, action_time::kLongSlideLean);
        if (ControlPlayer* p = runner()) p->maxX = 0.35f;
        setInt("truotdai", 2);
        endAction();
    });
}

// ---- wall run ----

void ControlTrigger::ChayTrenTuong(const sb::Vec3& posEndJump, const sb::Vec3& posEndRun, const sb::Vec3& posEnd) {
    // Three moves in a row: onto the wall, along it, and down to posEnd. They use the exact
    // points, not runnerTarget, so the runner's own sideways place plays no part in the path.
    runstats::countAction("ChayTrenTuong");
    setInt("startrunonwall", 1);
    // Steering is locked from here until the runner leaves the wall, or it could push the body off
    // the centre set below.
    if (ControlPlayer* p = runner()) p->_lockMove = true;
    // The body carries its own sideways offset from the runner; without this it would run beside
    // the wall path by that much.
    sb::tween::localMoveX(body(), 0, action_time::kWallRunCentre).ease(sb::Ease::Linear);
    sb::tween::move(transform(), posEndJump, onBeat(action_time::kWallRunOn))
        .ease(sb::Ease::Linear)
        .onComplete([this, posEndRun, posEnd] {
            setInt("startrunonwall", 0);
            sb::tween::move(transform(), posEndRun, onBeat(action_time::kWallRunAlong))
                .ease(sb::Ease::Linear)
                .onComplete([this, posEnd] {
                    play("EndRunOnWall");
                    // Steering is free on the way down, so the runner can line up with a star at the
                    // landing; the body was put in the middle for the wall.
                    if (ControlPlayer* p = runner()) p->_lockMove = false;
                    sb::tween::move(transform(), posEnd, onBeat(action_time::kWallRunOff))
                        .ease(sb::Ease::Linear)
                        .onComplete([this] {
                            // Back on the ground the run goes on (a wall run in a level would
                            // otherwise end the run standing).
                            endAction();
                        });
                });
        });
}

// ---- skateboard ----

void ControlTrigger::ActionTruotVan() {
    // Puts the runner on the board and starts its timer. What is switched on here is undone in
    // delayTruotVan(), so a new effect or setting needs its counterpart there.
    runstats::countAction("ActionTruotVan");
    show(fxSpeedRun, true);
    isTruotvan = true;
    show(fxFire1, true);
    show(fxFire2, true);
    play("TruotVan");
    show(objectVan, true);
    if (ControlPlayer* p = runner()) p->_speed_sync_tay = 2.f;
    // The board lasts what its meter shows, and at least to the end of the board chain ahead (its
    // pieces are timed as the board plays them).
    const float level = static_cast<float>(PlayerPrefsController::getItemUpgrade(2));
    // The longer of two times wins. At level 2 with the chain ending in 20 s, the board lasts 22
    // s, unless 2 + kBoardExtra is more. With no chain ahead, only the second sum counts.
    float seconds = level + action_time::kBoardExtra;
    if (auto toEnd = peers::secondsToChainEnd(kBoardChain, transform().position().z))
        seconds = std::max(seconds, *toEnd + level);
    if (meterController) meterController->setItem(2, seconds);
    // A second board taken while riding restarts the time; the old timer would otherwise take the
    // new board away early.
    if (boardRoutine_) sb::stopRoutine(boardRoutine_);
    boardRoutine_ = sb::startRoutine(*this, delayTruotVan(seconds));
}

sb::Routine ControlTrigger::delayTruotVan(float seconds) {
    co_await sb::WaitForSeconds{static_cast<double>(seconds)};
    // Cleared before the early exit below, so a later pickup does not try to stop a routine that
    // has already ended.
    boardRoutine_ = 0;
    // If the ride was ended elsewhere, the runner's look and speed are left as they are now.
    if (!isTruotvan) co_return;
    isTruotvan = false;
    show(fxFire1, false);
    show(fxFire2, false);
    play("Run");
    show(objectVan, false);
    show(fxSpeedRun, false);
    // Back from the board's 2.0 to the speed on foot.
    if (ControlPlayer* p = runner()) p->_speed_sync_tay = 1.4f;
}

// Plays the ramp as a path, a turned jump and a roll-out. The ramp needs at least eight children
// in fixed order: 0 to 5 are the path, 6 the landing and 7 the end of the roll, of which only z is
// used. All are read at the start, so later callbacks do not depend on the ramp object.
void ControlTrigger::TruotVanJump(sb::GameObject& target) {
    runstats::countAction("TruotVanJump");
    const bool sync = isHandSync();
    const float t = sync ? action_time::kRampJumpSync : action_time::kRampJump;
    peers::rampCamera();
    sb::Transform& ramp = target.transform();
    for (int i = 0; i < 6; ++i) arrayTruot[static_cast<std::size_t>(i)] = ramp.child(i).position();
    const sb::Vec3 landing = ramp.child(6).position();
    const float rollEnd = ramp.child(7).position().z;
    setInt("truotvan", 2);
    if (ControlPlayer* p = runner()) {
        // The run must stand still here, or its forward motion would add to the path. The resume
        // time has to be set after this call: with the clock at 30 and a ramp of 4, it is 34.
        p->StopMove();
        // StopMove forgets when the action should end; the run must still go on on the beat.
        if (actionClock_ >= 0) p->resumeOnBeatAt(actionClock_ + action_time::ramp(sync));
    }
    // Tips the runner by 50 degrees while the path below carries it up the ramp.
    sb::tween::rotate(transform(), {-50, 0, 0}, action_time::kRampPath).ease(sb::Ease::Linear);
    sb::tween::PathOptions path;
    path.type = sb::PathType::CatmullRom;
    path.resolution = 10;
    path.lockRotation = sb::Axis::X;
    sb::tween::localPath(transform(), arrayTruot, onBeat(action_time::kRampPath), path)
        .ease(sb::Ease::Linear)
        .onComplete([this, t, landing, rollEnd, sync] {
            // The trick turns the runner 95 degrees about y, and the speed effect below is turned
            // by -95 to offset it.
            sb::tween::rotate(transform(), {0, 95, 0}, action_time::kRampTrick).ease(sb::Ease::Linear);
            if (fxSpeedRun)
                sb::tween::localRotate(fxSpeedRun->transform(), {180, -95, 0}, action_time::kRampTrick).ease(sb::Ease::Linear);
            sb::tween::jump(transform(), landing, 2.f, 1, onBeat(t))
                .ease(sb::Ease::Linear)
                .onComplete([this, rollEnd, sync] {
                    // The board's timer runs from the pickup (see ActionTruotVan).
                    setInt("truotvan", 0);
                    // Undoes both the ramp's tilt and the trick's turn before the roll-out.
                    transform().setEulerAngles({0, 0, 0});
                    // Steering during the turned trick moves the body along the runner's own axes; only
                    // its sideways place is kept, or the body would run on ahead of (or behind) the runner.
                    body().setLocalPosition({body().localPosition().x, 0, 0});
                    // Takes back the -95 turn given for the trick.
                    if (fxSpeedRun) fxSpeedRun->transform().setLocalEulerAngles({180, 0, 0});
                    // The board may have run out in the air; then its animation is not started
                    // again.
                    if (isTruotvan) play("TruotVan");
                    auto roll = sb::tween::moveZ(transform(), rollEnd, onBeat(action_time::kRollOut)).ease(sb::Ease::Linear);
                    if (sync) {
                        // In hand-sync the action ends at the landing, while the roll-out is still
                        // playing.
                        endAction();
                    } else {
                        // In a beat-built level the run goes on as the roll-out ends, so the two do not
                        // both move the runner and the landing after it stays on its beat.
                        roll.onComplete([this] { endAction(); });
                    }
                });
        });
}
