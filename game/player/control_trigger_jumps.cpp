// The runner's jumps: the plain jumps between platforms, and the long jumps, hurdles, trampolines,
// window jump and wall climb.
#include "game/player/control_trigger.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/anim/animator.h"
#include "engine/render/camera.h"
#include "engine/core/world.h"
#include "engine/base/log.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "game/player/action_times.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger_detail.h"
#include "game/core/peers.h"
#include "game/core/tag_define.h"
#include "game/run/run_stats.h"
#include "game/frontend/sound_manager.h"
#include "game/camera/landing_feel.h"

using namespace control_trigger_detail;

// A jump came down: its sound, and the dust and the camera's weight (drawn only).
void ControlTrigger::touchDown() {
    playSfx(Sfx::Land);
    if (LandingFeel* feel = LandingFeel::Instance()) feel->landed(body().position());
}

// ---- dispatch ----

bool ControlTrigger::dispatchJump(sb::GameObject& other) {
    const std::string& tag = other.tag;
    if (tag == TagDefine::NhayLonNguoi) {
        startAction(other, isTruotvan ? action_time::kJumpBoard : action_time::kJump);
        Jump(childPos(other, 0));
    } else if (tag == TagDefine::jumpBuildings) {
        startAction(other, action_time::kJumpBuildings + action_time::kRollOut);
        JumpBuildings(childPos(other, 0), childPos(other, 1));
    } else if (tag == TagDefine::jumpxuongthap) {
        startAction(other, action_time::kJumpDown + action_time::kRollOut);
        JumpXuongThap(childPos(other, 0), childPos(other, 1), peers::setTargetOf(other).highJump);
    } else {
        return false;
    }
    return true;
}

// Hurdles, long jumps and trampolines play the level's animation variant in normal mode, and the
// next of 1, 2, 3 in hand-sync.
bool ControlTrigger::dispatchObstacleJump(sb::GameObject& other) {
    const std::string& tag = other.tag;
    if (tag == TagDefine::NhayVuotRao) {
        const int v = isHandSync() ? idVuotRao : peers::idAnimOf(other);
        startAction(other, action_time::hurdle(v));
        if (isHandSync()) AnimVuotRao(childPos(other, 0));
        else AnimVuotRao(childPos(other, 0), v);
    } else if (tag == TagDefine::nhayxa) {
        const int v = isHandSync() ? idNhayXa : peers::idAnimOf(other);
        startAction(other, isTruotvan ? action_time::kLongJumpBoard : action_time::longJump(v));
        if (isHandSync()) NhayXa(childPos(other, 0), childPos(other, 1), childPos(other, 2));
        else NhayXa(childPos(other, 0), childPos(other, 1), childPos(other, 2), v);
    } else if (tag == TagDefine::NhayDuTuong) {
        if (ControlPlayer* player = ControlPlayer::Instance()) player->_lockMove = true;
        startAction(other, action_time::kWallClimbResume);
        WallClimb(childPos(other, 0));
    } else if (tag == TagDefine::NhayXuongTrampoline) {
        if (isHandSync()) {
            peers::TargetInfo st = peers::setTargetOf(other);
            startAction(other, action_time::kTrampolineRunUp + action_time::kTrampolineDown);
            NhayXuongTrampoline(childPos(other, 0), st.targetEnd, st.highJump);
        } else {
            startAction(other, action_time::trampoline());
            NhayTrampoline(other);
        }
    } else if (tag == TagDefine::NhayLenTuTrampoline) {
        // Hand-sync only: the trampoline's own trigger throws the runner up; in normal mode the
        // trampoline action does it all.
        if (!isHandSync()) return false;
        peers::TargetInfo st = peers::setTargetOf(other);
        pooled(fxTrampoline, other.transform().position() + sb::Vec3(0, 1, 0));
        if (auto* anim = other.getComponent<sb::Animator>()) anim->play("nay", -1, 0.f);
        // A second collider of the runner (the hand-sync feet) touching it a frame later is the same bounce.
        onBeatTrigger_ = &other;
        NhayLenTuTrampoline(st.targetEnd, st.targetLon);
        peers::spawnMapPlatform();
        peers::offObject(other);
    } else if (tag == TagDefine::windowjump) {
        startAction(other, action_time::windowJump());
        WindowJump(childPos(other, 0), childPos(other, 1), childPos(other, 2), childPos(other, 3),
                   childPos(other, 4), childPos(other, 5));
    } else {
        return false;
    }
    return true;
}

// ---- plain jumps ----

void ControlTrigger::Jump(const sb::Vec3& posJump) {
    runstats::countAction("Jump");
    sb::Vec3 end = runnerTarget(posJump);
    if (isTruotvan) {
        setInt("truotvan", 3);
        sb::tween::jump(transform(), end, 0.7f, 1, onBeat(action_time::kJumpBoard)).ease(sb::Ease::Linear).onComplete([this, posJump] {
            pooled(fxTrampoline, posJump);
            actionClock_ = -1;
            setInt("truotvan", 0);
            if (ControlPlayer* p = ControlPlayer::Instance()) p->ContrinueMove();
        });
        return;
    }
    dustAtBody();
    setInt("jump", 1);
    sb::tween::jump(transform(), end, 0.2f, 1, onBeat(action_time::kJump))
        .ease(curveJump)
        .onComplete([this] {
            actionClock_ = -1;
            touchDown();
            setInt("jump", 0);
            if (ControlPlayer* p = ControlPlayer::Instance()) p->ContrinueMove();
        })
        .onKill([this] { setInt("jump", 0); });  // taken over by a newer move: back to Run
}

void ControlTrigger::JumpBuildings(const sb::Vec3& posJump, const sb::Vec3& posLan) {
    runstats::countAction("JumpBuildings");
    setInt("jumpBuildings", 1);
    dustAtBody();
    // A newer move (the next piece's action, reached during the roll-out) takes these tweens over:
    // their completions do not run, so the animator is let back to Run here, or it could never enter
    // the next action's state.
    auto landed = std::make_shared<bool>(false);
    sb::tween::jump(transform(), runnerTarget(posJump), 1.f, 1, onBeat(action_time::kJumpBuildings))
        .ease(sb::Ease::Linear)
        .onComplete([this, posLan, landed] {
            *landed = true;
            peers::shake();
            touchDown();
            sb::log::info("Lan Di Chuyen");
            sb::tween::moveZ(transform(), posLan.z, onBeat(action_time::kRollOut))
                .ease(sb::Ease::Linear)
                .onComplete([this] {
                    actionClock_ = -1;
                    setInt("jumpBuildings", 0);
                    if (ControlPlayer* p = ControlPlayer::Instance()) p->ContrinueMove();
                })
                .onKill([this] { setInt("jumpBuildings", 0); });
        })
        .onKill([this, landed] {
            if (!*landed) setInt("jumpBuildings", 0);
        });
}

void ControlTrigger::JumpXuongThap(const sb::Vec3& posJump, const sb::Vec3& posLan, float highJump) {
    runstats::countAction("JumpXuongThap");
    dustAtBody();
    setInt("jumpxuongthap", 1);
    sb::tween::jump(transform(), runnerTarget(posJump), highJump, 1, onBeat(action_time::kJumpDown))
        .ease(curveJump)
        .onComplete([this, posLan] {
            setInt("jumpxuongthap", 0);
            touchDown();
            // The run goes on when the roll-out ends, on the beat. The landing clip's own event
            // (ContinueMove) comes up to two frames later, as the clip started at the frame the
            // contact was seen; waiting for it would put the next landing late.
            sb::tween::moveZ(transform(), posLan.z, onBeat(action_time::kRollOut)).ease(sb::Ease::Linear).onComplete([] {
                if (ControlPlayer* p = ControlPlayer::Instance()) p->ContrinueMove();
            });
            actionClock_ = -1;
        })
        .onKill([this] { setInt("jumpxuongthap", 0); });
}

// ---- long jumps, hurdles, trampolines, window, wall ----

namespace {
// The next hand-sync variant: returns the current one and advances 1, 2, 3, 1, ...
int takeVariant(int& next) {
    int v = next >= 1 && next <= 3 ? next : 1;
    next = v == 3 ? 1 : v + 1;
    return v;
}

// A level's variant outside 1..3 would stop the runner with nothing to move it on: play variant 1.
int checkedVariant(const char* operation, int idAnim) {
    if (idAnim >= 1 && idAnim <= 3) return idAnim;
    sb::log::error(std::string("ControlTrigger.") + operation + ": animation id " + std::to_string(idAnim) +
                   " is not 1, 2 or 3; playing 1");
    return 1;
}

void resume() {
    if (ControlPlayer* p = ControlPlayer::Instance()) p->ContrinueMove();
}
}  // namespace

void ControlTrigger::endAction() {
    actionClock_ = -1;
    resume();
}

void ControlTrigger::boardLongJump(const sb::Vec3& posLan) {
    setInt("truotvan", 1);
    sb::tween::jump(transform(), posLan, 0.4f, 1, onBeat(action_time::kLongJumpBoard))
        .ease(sb::Ease::Linear)
        .onComplete([this] {
            setInt("truotvan", 0);
            endAction();
        });
}

void ControlTrigger::NhayXa(const sb::Vec3& posLayDa, const sb::Vec3& posJump, const sb::Vec3& posLan, int idAnim) {
    runstats::countAction("NhayXa");
    if (isTruotvan) {
        boardLongJump(posLan);
        return;
    }
    const int v = checkedVariant("NhayXa", idAnim);
    setInt("nhayxa", v);
    sb::tween::moveZ(transform(), posLayDa.z, onBeat(action_time::kLongJumpRunUp))
        .ease(sb::Ease::Linear)
        .onComplete([this, v, posJump, posLan] {
            dustAtBody();
            setInt("nhayxa", 0);
            sb::tween::moveZ(transform(), posJump.z, onBeat(action_time::of(action_time::kLongJump, v)))
                .ease(sb::Ease::Linear)
                .onComplete([this, v, posLan] {
                    if (v == 2) {
                        endAction();
                        return;
                    }
                    sb::tween::moveZ(transform(), posLan.z, onBeat(action_time::kLongJumpRollOut))
                        .ease(sb::Ease::Linear)
                        .onComplete([this] { endAction(); });
                });
        });
}

void ControlTrigger::NhayXa(const sb::Vec3& posLayDa, const sb::Vec3& posJump, const sb::Vec3& posLan) {
    runstats::countAction("NhayXa");
    const int v = takeVariant(idNhayXa);
    if (isTruotvan) {
        dustAtBody();
        boardLongJump(posLan);
        return;
    }
    setInt("nhayxa", v);
    sb::tween::moveZ(transform(), posLayDa.z, onBeat(action_time::kLongJumpRunUp))
        .ease(sb::Ease::Linear)
        .onComplete([this, v, posJump, posLan] {
            dustAtBody();
            setInt("nhayxa", 0);
            sb::tween::moveZ(transform(), posJump.z, onBeat(action_time::of(action_time::kLongJump, v)))
                .ease(curveJump)
                .onComplete([this, v, posLan] {
                    // The roll-out and the run go on together.
                    float roll = v == 2 ? action_time::kLongJumpRollOutSync2 : action_time::kLongJumpRollOut;
                    sb::tween::moveZ(transform(), posLan.z, roll).ease(sb::Ease::Linear);
                    endAction();
                });
        });
}

void ControlTrigger::AnimVuotRao(const sb::Vec3& target, int idAnim) {
    runstats::countAction("AnimVuotRao");
    const int v = checkedVariant("AnimVuotRao", idAnim);
    dustAtBody();
    setInt("vuotrao", v);
    sb::tween::moveZ(transform(), target.z, onBeat(action_time::hurdle(v)))
        .ease(sb::Ease::Linear)
        .onComplete([this] {
            setInt("vuotrao", 0);
            if (ControlPlayer* p = ControlPlayer::Instance()) p->_lockMove = false;
            endAction();
        });
}

void ControlTrigger::AnimVuotRao(const sb::Vec3& target) {
    runstats::countAction("AnimVuotRao");
    const int v = takeVariant(idVuotRao);
    setInt("vuotrao", v);
    dustAtBody();
    sb::tween::moveZ(transform(), target.z, onBeat(action_time::hurdle(v)))
        .ease(sb::Ease::Linear)
        .onComplete([this] {
            // The hurdle clip's last frame lets the run go on.
            actionClock_ = -1;
            setInt("vuotrao", 0);
            if (ControlPlayer* p = ControlPlayer::Instance()) p->_lockMove = false;
        });
}

void ControlTrigger::NhayTrampoline(sb::GameObject& target) {
    runstats::countAction("NhayTrampoline");
    sb::Transform& t = target.transform();
    const sb::Vec3 edge = t.child(0).position();
    const sb::Vec3 bed = t.child(1).position();
    const sb::Vec3 landing = t.child(2).position();
    const sb::Vec3 rollEnd = t.child(3).position();
    sb::Ref<sb::Animator> bounce = t.child(4).gameObject().getComponent<sb::Animator>();
    setInt("xuongtrampoline", 1);
    sb::tween::moveZ(transform(), edge.z, onBeat(action_time::kTrampolineRunUp))
        .ease(sb::Ease::Linear)
        .onComplete([this, bed, landing, rollEnd, bounce] {
            dustAtBody();
            setInt("xuongtrampoline", 0);
            sb::tween::jump(transform(), runnerTarget(bed), 1.f, 1, onBeat(action_time::kTrampolineDown))
                .ease(sb::Ease::Linear)
                .onComplete([this, bed, landing, rollEnd, bounce] {
                    pooled(fxTrampoline, bed);
                    if (bounce) bounce->play("nay", -1, 0.f);
                    sb::tween::jump(transform(), runnerTarget(landing), 1.f, 1, onBeat(action_time::kTrampolineUp))
                        .ease(curveJump)
                        .onComplete([this, rollEnd] {
                            sb::tween::moveZ(transform(), rollEnd.z, onBeat(action_time::kRollOut))
                                .ease(sb::Ease::Linear)
                                .onComplete([this] { endAction(); });
                        });
                });
        });
}

void ControlTrigger::NhayXuongTrampoline(const sb::Vec3& posLayDa, const sb::Vec3& posJump, float highJump) {
    runstats::countAction("NhayXuongTrampoline");
    setInt("xuongtrampoline", 1);
    pendingThrow_ = nullptr;
    sb::tween::moveZ(transform(), posLayDa.z, onBeat(action_time::kTrampolineRunUp))
        .ease(sb::Ease::Linear)
        .onComplete([this, posJump, highJump] {
            dustAtBody();
            setInt("xuongtrampoline", 0);
            trampolineDrop_ = true;
            // Ends on the trampoline: its own trigger throws the runner up.
            sb::tween::jump(transform(), runnerTarget(posJump), highJump, 1, onBeat(action_time::kTrampolineDown))
                .ease(sb::Ease::Linear)
                .onComplete([this] {
                    trampolineDrop_ = false;
                    if (!pendingThrow_) {
                        actionClock_ = -1;
                        return;
                    }
                    auto thrown = std::move(pendingThrow_);
                    pendingThrow_ = nullptr;
                    thrown();
                })
                .onKill([this] {
                    trampolineDrop_ = false;
                    pendingThrow_ = nullptr;
                });
        });
}

void ControlTrigger::NhayLenTuTrampoline(const sb::Vec3& posJump, const sb::Vec3& posLonDuoiDat) {
    runstats::countAction("NhayLenTuTrampoline");
    play("TuTrampolineNhaylen");
    // The runner meets the trampoline's trigger as it sinks in, a few frames before the drop lands.
    // Thrown at once, the throw would take the drop's move over: the drop's end (and with it the end of
    // the action under way) would never come, the up-throw clip's ContinueMove would be refused as
    // coming during an action, and the runner would stand still. So the throw waits for the drop to
    // land and goes on on the same clock, and the run goes on when the roll-out ends, on the beat.
    if (!trampolineDrop_ && actionClock_ < 0) {
        const sb::Clock& clock = sb::world().clock();
        actionClock_ = clock.time() - clock.deltaTimeD();
    }
    resumeAt_ = actionClock_ + action_time::kTrampolineUp + action_time::kRollOut;
    if (ControlPlayer* p = ControlPlayer::Instance()) p->resumeOnBeatAt(resumeAt_);
    auto thrown = [this, posJump, posLonDuoiDat] {
        sb::tween::jump(transform(), runnerTarget(posJump), 1.f, 1, onBeat(action_time::kTrampolineUp))
            .ease(curveJump)
            .onComplete([this, posJump, posLonDuoiDat] {
                // The checkpoint where the runner lands, with the music as it is there: a continue
                // from it keeps the run on the beats.
                SaveContinue(posJump);
                sb::tween::moveZ(transform(), posLonDuoiDat.z, onBeat(action_time::kRollOut))
                    .ease(sb::Ease::Linear)
                    .onComplete([this] { endAction(); });
            });
    };
    if (trampolineDrop_) pendingThrow_ = std::move(thrown);
    else thrown();
}

void ControlTrigger::WindowJump(const sb::Vec3& pos1, const sb::Vec3& pos2, const sb::Vec3& pos3, const sb::Vec3& pos4,
                                const sb::Vec3& pos5, const sb::Vec3&) {
    runstats::countAction("WindowJump");
    setInt("windowjump", 1);
    waypoints = {pos1, pos2, pos3, pos4};
    dustAtBody();
    sb::tween::PathOptions path;
    path.type = sb::PathType::CatmullRom;
    path.resolution = 10;
    path.lockRotation = sb::Axis::X;
    // The runner sits at the scene root, so the anchors' world positions are its local ones.
    sb::tween::localPath(transform(), waypoints, onBeat(action_time::kWindowPath), path)
        .ease(sb::Ease::Linear)
        .onComplete([this, pos5] {
            setInt("windowjump", 0);
            dustAtBody();
            sb::tween::jump(transform(), pos5, 0.2f, 1, onBeat(action_time::kWindowLanding))
                .ease(sb::Ease::Linear)
                .onComplete([this] { endAction(); });
        });
}

void ControlTrigger::WallClimb(const sb::Vec3& posLayDa) {
    runstats::countAction("WallClimb");
    play("LayDaLeoTuong");
    sb::tween::kill(transform());
    if (ControlPlayer* p = ControlPlayer::Instance()) p->StopMove();
    // StopMove forgets the action's end; the climbing clip resumes the run, on the beat.
    if (ControlPlayer* p = ControlPlayer::Instance(); p && actionClock_ >= 0)
        p->resumeOnBeatAt(actionClock_ + action_time::kWallClimbResume);
    sb::tween::moveZ(transform(), posLayDa.z, onBeat(action_time::kWallClimbRunUp))
        .ease(sb::Ease::Linear)
        .onComplete([this] {
            // The camera follows the climb: it backs away as the runner goes up the face, so the runner
            // stays in the frame rather than leaving it over the top of a camera parked at the wall's foot.
            actionClock_ = -1;
        });
}
