// The hops over moving and tilted poles and the free fall to a lower roof.
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"
#include "engine/render/camera.h"
#include "engine/base/log.h"
#include "engine/tween/tween.h"
#include "game/camera/key_animation.h"
#include "game/camera/smooth_camera.h"
#include "game/level/game_manager.h"
#include "game/player/action_times.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger.h"
#include "game/core/peers.h"
#include "game/core/tag_define.h"
#include "game/run/run_stats.h"

namespace {
void landingPuff() {
    if (KeyAnimation* k = KeyAnimation::Instance()) k->Jump_Smoke2();
}

void showRing(bool on) {
    GameManager* gm = GameManager::Instance();
    if (gm && gm->vongtron) gm->vongtron->setActive(on);
}

void resume() {
    if (ControlPlayer* p = ControlPlayer::Instance()) p->ContrinueMove();
}

void fieldOfViewTo(float fov, float seconds) {
    if (SmoothCamera* cam = SmoothCamera::Instance()) cam->fieldOfViewTo(fov, seconds);
}

void showFx(const sb::Ref<sb::GameObject>& fx, bool on) {
    if (fx) fx->setActive(on);
}

double gameTime() { return sb::world().clock().time(); }
}  // namespace

// Matches the tag to one of three actions and returns false, with nothing started, for any other
// tag. startAction comes first in each branch, with the planned length of the whole action. The
// children are read by position, so their order in the trigger object matters.
bool ControlTrigger::dispatchPole(sb::GameObject& other) {
    const std::string& tag = other.tag;
    if (tag == TagDefine::cotdichuyen) {
        startAction(other, action_time::movingPoles());
        CotDiChuyenAuto(other);
    } else if (tag == TagDefine::nhaynghieng) {
        startAction(other, action_time::tiltedPoles());
        NhayNghieng(other);
    } else if (tag == TagDefine::roitudo) {
        startAction(other, action_time::freeFall());
        // Child 0 is the edge to run to, child 1 the landing point and child 2 the end of the
        // roll.
        RoiTuDo(other.transform().child(0), other.transform().child(1), other.transform().child(2));
    } else {
        return false;
    }
    return true;
}

// Landing on a pole: when nothing is under the runner the fall starts and the action ends there.
bool ControlTrigger::landOnPole(const std::string& nameObstacle, const char* parameter, sb::Transform& pole) {
    // The ground check decides the landing, not the pole that was aimed at. On a miss the action
    // clock and the animation parameter are cleared before the fall starts, and false tells the
    // caller to start no further hop.
    if (!raycast()) {
        actionClock_ = -1;
        setInt(parameter, 0);
        NgaTrenCao(nameObstacle);
        return false;
    }
    landingPuff();
    // A pole without a child has nothing to animate but still counts as a landing.
    if (pole.childCount() == 0) return true;
    sb::GameObject& top = pole.child(0).gameObject();
    temp = &top;
    if (auto* anim = top.getComponent<sb::Animator>()) anim->play("cotdichuyen", -1, 0.f);
    return true;
}

void ControlTrigger::CotDiChuyenAuto(sb::GameObject& platform) {
    runstats::countAction("CotDiChuyenAuto");
    dustAtBody();
    showRing(false);
    setInt("jumpcotdichuyen", 1);
    // Kept only to log how long the whole crossing took.
    poleStart_ = gameTime();
    sb::log::info("time CotDiChuyen = " + std::to_string(poleStart_));
    sb::Transform& t = platform.transform();
    CotDiChuyen3(t.child(0), t.child(1), t.child(2), t.child(3));
}

// Chains four hops, each started from the completion of the one before: three poles with a ground
// check, then the end point. The parameter runs 1, 2, 3, 4 with the hops and returns to 0 on the
// last landing. A failed check breaks the chain, and landOnPole has then already reset the state.
void ControlTrigger::CotDiChuyen3(sb::Transform& pos1, sb::Transform& pos2, sb::Transform& pos3, sb::Transform& posEnd) {
    showRing(false);
    setInt("jumpcotdichuyen", 1);
    // The callbacks outlive this call, so they hold Refs and can stop if a pole has been removed
    // in the meantime.
    sb::Ref<sb::Transform> p1 = &pos1, p2 = &pos2, p3 = &pos3, pe = &posEnd;
    // The target is read when a hop begins, not when the chain is set up, so a pole that has moved
    // since then is aimed at where it now stands.
    auto hop = [this](const sb::Ref<sb::Transform>& to, float seconds) {
        return sb::tween::jump(transform(), runnerTarget(to->position()), 0.2f, 1, onBeat(seconds));
    };
    hop(p1, action_time::kPoleHop).ease(sb::Ease::Linear).onComplete([=, this] {
        if (!p1 || !landOnPole("CotDiChuyen", "jumpcotdichuyen", *p1)) return;
        setInt("jumpcotdichuyen", 2);
        hop(p2, action_time::kPoleHop).ease(sb::Ease::Linear).onComplete([=, this] {
            // Checked apart from the landing, so the ring returns even when the runner misses this
            // pole.
            if (!p2) return;
            // The ring comes back from the second pole on; forward motion waits for the last landing, so
            // that it never fights the hops.
            showRing(true);
            if (!landOnPole("CotDiChuyen", "jumpcotdichuyen", *p2)) return;
            setInt("jumpcotdichuyen", 3);
            hop(p3, action_time::kPoleHop).ease(sb::Ease::Linear).onComplete([=, this] {
                if (!p3 || !landOnPole("CotDiChuyen", "jumpcotdichuyen", *p3)) return;
                setInt("jumpcotdichuyen", 4);
                // The end point gets no ground check: this hop always finishes the action and lets
                // the run go on.
                hop(pe, action_time::kPoleLastHop).ease(curveJump).onComplete([this] {
                    landingPuff();
                    actionClock_ = -1;
                    setInt("jumpcotdichuyen", 0);
                    showRing(true);
                    resume();
                    sb::log::info("time CotDiChuyen = " + std::to_string(gameTime() - poleStart_));
                });
            });
        });
    });
}

// Each hop keeps the runner's own x: the body's steering offset rides on top of it, so the player
// picks the side of every pole and the ground check decides whether a pole is there.
void ControlTrigger::NhayNghieng(sb::GameObject& target) {
    runstats::countAction("NhayNghieng");
    setInt("nhaynghieng", 1);
    sb::Ref<sb::GameObject> trigger = &target;
    // Only z is moved, so the run-up leaves the runner's sideways place and height alone.
    sb::tween::moveZ(transform(), childPosOf(target, 0).z, onBeat(action_time::kTiltRunUp)).ease(sb::Ease::Linear).onComplete([this, trigger] {
        if (!trigger) return;
        dustAtBody();
        tiltHop(trigger, 1);
    });
}

// The hop onto pole k (1 to 4) or, for k = 5, onto the landing.
void ControlTrigger::tiltHop(sb::Ref<sb::GameObject> trigger, int k) {
    sb::Transform& to = trigger->transform().child(k);
    // The poles go through runnerTarget, while the final landing uses the child's exact position.
    postarget = k == 5 ? to.position() : runnerTarget(to.position());
    const float seconds = k == 1 ? action_time::kTiltFirstHop : action_time::kTiltHop;
    sb::tween::jump(transform(), postarget, 0.2f, 1, onBeat(seconds)).ease(sb::Ease::Linear).onComplete([this, trigger, k] {
        if (!trigger) return;
        if (k == 5) {
            landingPuff();
            actionClock_ = -1;
            setInt("nhaynghieng", 0);
            resume();
            return;
        }
        if (!landOnPole("NhayNghieng", "nhaynghieng", trigger->transform().child(k))) return;
        // The parameter names the next hop: landing on poles 1, 2 and 3 sets 2, 3 and 4. Pole 4
        // sets 6, so 5 is never used.
        setInt("nhaynghieng", k < 4 ? k + 1 : 6);
        // The chain ends because k = 5 returns above without asking for another hop.
        tiltHop(trigger, k + 1);
    });
}

// Three moves in a row: along z to the edge, a jump down to posEnd, and a roll along z to posLon.
// The parameter is 1 until the landing, 2 during the roll and 0 after it. The field of view
// narrows to 50 for the fall and goes to 80 on landing.
void ControlTrigger::RoiTuDo(sb::Transform& posLayDa, sb::Transform& posEnd, sb::Transform& posLon) {
    runstats::countAction("RoiTuDo");
    setInt("roitudo", 1);
    // posLayDa needs no Ref, as its position is read before this call returns; the other two are
    // read in later callbacks.
    sb::Ref<sb::Transform> end = &posEnd, lon = &posLon;
    sb::tween::moveZ(transform(), posLayDa.position().z, onBeat(action_time::kFallEdge)).ease(sb::Ease::Linear).onComplete([=, this] {
        if (!end || !lon) return;
        fieldOfViewTo(50, 0.3f);
        showFx(fxroiTudo, true);
        dustAtBody();
        sb::tween::jump(transform(), end->position(), 3.f, 1, onBeat(action_time::kFall)).ease(sb::Ease::Linear).onComplete([=, this] {
            if (!lon) return;
            showFx(fxroiTudo, false);
            setInt("roitudo", 2);
            peers::shake();
            fieldOfViewTo(80, 0.3f);
            sb::tween::moveZ(transform(), lon->position().z, onBeat(action_time::kFallRoll)).ease(sb::Ease::Linear).onComplete([this] {
                // The action is closed before resume(), so the run does not restart with the clock
                // still set.
                actionClock_ = -1;
                setInt("roitudo", 0);
                if (KeyAnimation* k = KeyAnimation::Instance()) k->Cambt();
                resume();
            });
        });
    });
}
