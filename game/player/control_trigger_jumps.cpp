// The runner's jumps: the plain jumps between platforms, and the long jumps, hurdles, trampolines,
// window jump and wall climb.
#include "game/player/control_trigger.h"

#include <memory>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/services/log.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "game/player/action_times.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger_detail.h"
#include "game/player/peers.h"
#include "game/player/run_stats.h"
#include "game/frontend/sound_manager.h"

using namespace control_trigger_detail;

// ---- plain jumps ----

void ControlTrigger::Jump(const sb::Vec3& posJump) {
    runstats::countAction("Jump");
    sb::Vec3 end = runnerTarget(posJump);
    if (isTruotvan) {
        setInt("truotvan", 3);
        sb::tween::jump(transform(), end, 0.7f, 1, onBeat(1.3f)).ease(sb::Ease::Linear).onComplete([this, posJump] {
            pooled(fxTrampoline, posJump);
            actionClock_ = -1;
            setInt("truotvan", 0);
            if (ControlPlayer* p = ControlPlayer::Instance()) p->ContrinueMove();
        });
        return;
    }
    dustAtBody();
    setInt("jump", 1);
    sb::tween::jump(transform(), end, 0.2f, 1, onBeat(0.7f))
        .ease(curveJump)
        .onComplete([this] {
            actionClock_ = -1;
            playSfx(Sfx::Land);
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
    sb::tween::jump(transform(), runnerTarget(posJump), 1.f, 1, onBeat(1.12f))
        .ease(sb::Ease::Linear)
        .onComplete([this, posLan, landed] {
            *landed = true;
            peers::shake();
            playSfx(Sfx::Land);
            sb::log::info("Lan Di Chuyen");
            sb::tween::moveZ(transform(), posLan.z, onBeat(0.5f))
                .ease(sb::Ease::OutQuint)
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
    sb::tween::jump(transform(), runnerTarget(posJump), highJump, 1, onBeat(1.27f))
        .ease(curveJump)
        .onComplete([this, posLan] {
            setInt("jumpxuongthap", 0);
            playSfx(Sfx::Land);
            // The run goes on when the roll-out ends, on the beat. The landing clip's own event
            // (ContinueMove) comes up to two frames later, as the clip started at the frame the
            // contact was seen; waiting for it would put the next landing late.
            sb::tween::moveZ(transform(), posLan.z, onBeat(0.5f)).ease(sb::Ease::Linear).onComplete([] {
                if (ControlPlayer* p = ControlPlayer::Instance()) p->ContrinueMove();
            });
            actionClock_ = -1;
        })
        .onKill([this] { setInt("jumpxuongthap", 0); });
}

// ---- long jumps, hurdles, trampolines, window, wall ----

void ControlTrigger::AnimVuotRao(const sb::Vec3&) { notBuilt("AnimVuotRao"); }
void ControlTrigger::AnimVuotRao(const sb::Vec3&, int) { notBuilt("AnimVuotRao"); }
void ControlTrigger::WallClimb(const sb::Vec3&) { notBuilt("WallClimb"); }
void ControlTrigger::NhayXuongTrampoline(const sb::Vec3&, const sb::Vec3&, float) { notBuilt("NhayXuongTrampoline"); }
void ControlTrigger::NhayTrampoline(sb::GameObject&) { notBuilt("NhayTrampoline"); }
void ControlTrigger::NhayLenTuTrampoline(const sb::Vec3&, const sb::Vec3&) { notBuilt("NhayLenTuTrampoline"); }
void ControlTrigger::WindowJump(const sb::Vec3&, const sb::Vec3&, const sb::Vec3&, const sb::Vec3&, const sb::Vec3&,
                                const sb::Vec3&) {
    notBuilt("WindowJump");
}
void ControlTrigger::NhayXa(const sb::Vec3&, const sb::Vec3&, const sb::Vec3&) { notBuilt("NhayXa"); }
void ControlTrigger::NhayXa(const sb::Vec3&, const sb::Vec3&, const sb::Vec3&, int) { notBuilt("NhayXa"); }
