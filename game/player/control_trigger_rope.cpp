// The rope slide: the runner takes the handle, hangs from it while the hook runs along the cable (the
// player swings it by dragging), lets go over the far roof and runs on.
#include <functional>
#include <string>

#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/base/log.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "game/camera/key_animation.h"
#include "game/camera/smooth_camera.h"
#include "game/level/set_target.h"
#include "game/player/action_times.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger.h"
#include "game/player/control_trigger_detail.h"
#include "game/core/peers.h"
#include "game/core/tag_define.h"
#include "game/run/run_stats.h"

using namespace control_trigger_detail;

namespace {
constexpr int kHandleChild = 13;  // the handle model on the runner's body
constexpr float kHandleSpring = 0.6f;

void showHandle(sb::Transform& body, bool on) {
    if (body.childCount() > kHandleChild) body.child(kHandleChild).gameObject().setActive(on);
}

bool ropeComplete(const SetTarget* st) {
    if (st && st->tayCam && st->mocLoi && st->playerDuDen && st->targetEnd && st->enduDay) return true;
    sb::log::error("ControlTrigger: the rope's SetTarget lacks an anchor (tayCam, mocLoi, playerDuDen, targetEnd, enduDay)");
    return false;
}
}  // namespace

bool ControlTrigger::dispatchRope(sb::GameObject& other) {
    if (other.tag != TagDefine::DuDay) return false;
    SetTarget* st = peers::setTargetComponent(other);
    const float seconds = action_time::rope(st ? st->timeJump : 0.f, isHandSync());
    if (isHandSync()) {
        // The runner runs on up to the handle.
        beginOnBeat(other, seconds);
        sb::startRoutine(*this, delayDuDay(st));
    } else {
        startAction(other, seconds);
        sb::startRoutine(*this, Duday(st));
    }
    return true;
}

// A pause inside an action, timed like its moves (a routine's wait would start a frame later).
void ControlTrigger::holdFor(float seconds, std::function<void()> then) {
    sb::tween::moveZ(transform(), transform().position().z, onBeat(seconds)).ease(sb::Ease::Linear).onComplete(std::move(then));
}

sb::Routine ControlTrigger::Duday(SetTarget* setTarget) {
    runstats::countAction("Duday");
    if (!ropeComplete(setTarget)) {
        resumeAfterFailedAction();
        co_return;
    }
    sb::Ref<SetTarget> st = setTarget;
    hookHome(*setTarget);
    ControlPlayer* player = ControlPlayer::Instance();
    setInt("duday", 1);
    if (player) player->_lockMove = true;
    if (rigi) rigi->isKinematic = true;
    sb::Ref<ControlTrigger> self(this);
    holdFor(action_time::kRopeReach, [self, st] {
        if (!self || !st) return;
        self->transform().setParent(st->tayCam.get(), true);
        self->holdFor(action_time::kRopeGrip, [self, st] {
            if (self && st) self->takeRope(st, action_time::kRopeTake);
        });
    });
    co_await sb::WaitForSeconds{action_time::kRopeReach + action_time::kRopeGrip + action_time::kRopeGrab};
    setInt("duday", 2);
}

sb::Routine ControlTrigger::delayDuDay(SetTarget* setTarget) {
    runstats::countAction("delayDuDay");
    if (!ropeComplete(setTarget)) co_return;
    sb::Ref<SetTarget> st = setTarget;
    hookHome(*setTarget);
    ControlPlayer* player = ControlPlayer::Instance();
    setInt("duday", 1);
    if (player) player->_lockMove = true;
    if (rigi) rigi->isKinematic = true;
    // The runner keeps running up to the handle.
    co_await sb::WaitForSeconds{onBeat(action_time::kRopeRunOn)};
    if (!st) co_return;
    if (player) {
        player->StopMove();
        player->resumeOnBeatAt(resumeAt_);
    }
    takeRope(st, action_time::kRopeTakeSync);
    co_await sb::WaitForSeconds{action_time::kRopeGrab};
    setInt("duday", 2);
}

// Hands on the handle: the runner hangs from it (keeping where it is in the world) and is drawn to the
// hold over `take` seconds; then the hanging phase.
void ControlTrigger::takeRope(sb::Ref<SetTarget> st, float take) {
    sb::Ref<ControlTrigger> self(this);
    if (ControlPlayer* player = ControlPlayer::Instance()) player->maxX = 0.3f;
    if (SmoothCamera* cam = SmoothCamera::Instance()) cam->gocCamDuDay();
    ropeHandle_ = st->tayCam;
    transform().setParent(st->tayCam.get(), true);
    const sb::Vec3 hold = st->playerDuDen->position();
    const float d = onBeat(take);
    sb::tween::move(body(), hold, d).ease(sb::Ease::Linear).onComplete([self] {
        if (self) self->body().setLocalPosition(sb::Vec3(0));
    });
    sb::tween::move(transform(), hold, d).ease(sb::Ease::Linear).onComplete([self, st] {
        if (self && st) self->hangOnRope(st);
    });
}

// The hook waits at the rope's start for each pass: a continue from a checkpoint before the rope finds it
// there again, not at the far end where the last pass left it.
void ControlTrigger::hookHome(SetTarget& st) {
    sb::Transform& hook = *st.mocLoi;
    for (auto& [rope, home] : ropeHomes_) {
        if (rope.get() != &hook) continue;
        sb::tween::kill(hook);
        hook.setPosition(home);
        return;
    }
    ropeHomes_.emplace_back(sb::Ref<sb::Transform>(&hook), hook.position());
}

void ControlTrigger::hangOnRope(sb::Ref<SetTarget> st) {
    ControlPlayer* player = ControlPlayer::Instance();
    transform().setParent(st->tayCam.get(), true);
    if (player) {
        player->duDay = true;
        player->tayCam = st->tayCam;
    }
    showHandle(body(), true);
    ropeHook_ = &st->mocLoi->gameObject();
    ropeHookHome_ = st->mocLoi->position();
    sb::Ref<ControlTrigger> self(this);
    sb::tween::move(*st->mocLoi, st->targetEnd->position(), onBeat(st->timeJump)).ease(sb::Ease::Linear).onComplete([self, st] {
        if (!self || !st) return;
        ControlTrigger& ct = *self;
        showHandle(ct.body(), false);
        if (ControlPlayer* p = ControlPlayer::Instance()) p->duDay = false;
        ct.setInt("duday", 5);
        if (isHandSync()) sb::log::info("Time End Du Day = " + std::to_string(peers::musicTime()));
        const float d = ct.onBeat(action_time::kRopeLetGo);
        // Let go, the handle springs up out of the way: hanging at the cable's end it would sweep
        // across the follow camera as the runner runs on under it (drawn only; the next pass puts the
        // hook home).
        sb::tween::moveY(*st->mocLoi, st->mocLoi->position().y + kHandleSpring, d).ease(sb::Ease::OutQuad);
        sb::tween::rotate(ct.transform(), sb::Vec3(0), d);
        sb::tween::move(ct.transform(), st->enduDay->position(), d).ease(sb::Ease::Linear).onComplete([self] {
            if (!self) return;
            ControlTrigger& c = *self;
            if (KeyAnimation* k = KeyAnimation::Instance()) k->Jump_Smoke2();
            c.setInt("duday", 0);
            c.actionClock_ = -1;
            c.transform().setParent(nullptr, true);
            c.ropeHandle_ = nullptr;
            c.ropeHook_ = nullptr;
            ControlPlayer* p = ControlPlayer::Instance();
            if (p) {
                p->_lockMove = false;
                p->maxX = 0.35f;
            }
            if (isHandSync()) {
                if (c.rigi) c.rigi->isKinematic = false;
            } else {
                peers::camDefault();
            }
            if (p) p->ContrinueMove();
        });
    });
}

// A continue while the runner hangs or slides: off the handle, the hook back home, no tween of the
// slide left to carry the runner back to the rope when it completes.
void ControlTrigger::leaveRope() {
    if (transform().parent()) transform().setParent(nullptr, true);
    sb::tween::kill(transform());
    sb::tween::kill(body());
    if (ropeHook_) {
        sb::tween::kill(ropeHook_->transform());
        ropeHook_->transform().setPosition(ropeHookHome_);
    }
    ropeHook_ = nullptr;
    ropeHandle_ = nullptr;
    showHandle(body(), false);
    if (ControlPlayer* p = ControlPlayer::Instance()) {
        p->duDay = false;
        p->maxX = 0.35f;
    }
}
