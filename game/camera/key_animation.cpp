/*
 * Binds operation names to short methods that act on the runner, the pooled smoke, the model's own
 * transform and the camera. Runner, SmoothCamera and CameraShake are looked up through Instance()
 * on every call, so no pointer to them is kept between events. A missing runner is logged and only
 * its part is skipped: tilts, camera turns and effects in the same method still happen. LockMove
 * and changePosition share the runner's _lockMove, the first setting it and the second clearing
 * it.
 */
#include "game/camera/key_animation.h"

#include "engine/core/fields_typed.h"
#include "engine/core/transform.h"
#include "engine/base/log.h"
#include "engine/tween/tween.h"
#include "game/camera/camera_shake.h"
#include "game/camera/main_camera.h"
#include "game/camera/smooth_camera.h"
#include "game/core/scr_pool.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger.h"

namespace {
// Logs the operation's name when there is no runner, and still returns null, so callers must test
// the result.
ControlPlayer* player(const char* op) {
    ControlPlayer* p = ControlPlayer::Instance();
    if (!p) sb::log::warning(std::string("KeyAnimation.") + op + ": no ControlPlayer");
    return p;
}
void hideMoveSmoke(const char* op) {
    if (ControlPlayer* p = player(op))
        if (p->moveSmoke) p->moveSmoke->setActive(false);
}
// An unset reference is passed over without a log, so these objects are optional on a model.
void show(sb::Ref<sb::GameObject>& go, bool on) {
    if (go) go->setActive(on);
}
}  // namespace

void KeyAnimation::reflect(sb::Fields& f) {
    f.field("FxJumpSmoke", FxJumpSmoke);
    f.field("FxDie", FxDie);
    f.field("charTrial", charTrial);
    f.field("targetSmokeDie", targetSmokeDie);
    f.field("targetDie", targetDie);
}

void KeyAnimation::operations(sb::Operations& ops) {
    ops.add("ContinueMove", [this] { ContinueMove(); });
    ops.add("MoveFast", [this] { MoveFast(); });
    ops.add("LockMove", [this] { LockMove(); });
    ops.add("StopMOve", [this] { StopMOve(); });
    ops.add("Xoay41Do", [this] { Xoay41Do(); });
    ops.add("XoayBt", [this] { XoayBt(); });
    ops.add("ChangePosition", [this] { ChangePosition(); });
    ops.add("ChangePositionNew", [this] { ChangePositionNew(); });
    ops.add("Jump_Smoke", [this] { Jump_Smoke(); });
    ops.add("Jump_Smoke2", [this] { Jump_Smoke2(); });
    ops.add("SmokeDie", [this] { SmokeDie(); });
    ops.add("effectRoitudo", [this] { effectRoitudo(); });
    ops.add("Die", [this] { Die(); });
    ops.add("XoayCam", [this] { XoayCam(); });
    ops.add("Cambt", [this] { Cambt(); });
    ops.add("CamQuay", [this] { CamQuay(); });
    ops.add("CamHetQuay", [this] { CamHetQuay(); });
    ops.add("CameraRung", [this] { CameraRung(); });
    ops.add("Nghieng", [this] { Nghieng(); });
    ops.add("OffNghieng", [this] { OffNghieng(); });
    ops.add("TurnOnTrial", [this] { TurnOnTrial(); });
    ops.add("TurnOffTrial", [this] { TurnOffTrial(); });
    // HaCanh, SmokeHand, SmokeSau, Jump_Smoke2_Backup and CamDefault have empty bodies in the
    // header; they are bound so that their names still resolve to an operation.
    ops.add("HaCanh", [this] { HaCanh(); });
    ops.add("SmokeHand", [this] { SmokeHand(); });
    ops.add("SmokeSau", [this] { SmokeSau(); });
    ops.add("Jump_Smoke2_Backup", [this] { Jump_Smoke2_Backup(); });
    ops.add("CamDefault", [this] { CamDefault(); });
}

void KeyAnimation::ContinueMove() {
    // A clip's resume that comes after the next action has begun (the clip ran a frame or two behind
    // its action, which already resumed the run) would run the runner through that action.
    if (ControlTrigger* t = ControlTrigger::Instance(); t && t->actionUnderWay()) {
        // Only the resume is withheld here; FxDie is hidden on both paths.
        show(FxDie, false);
        return;
    }
    if (ControlPlayer* p = player("ContinueMove")) p->ContrinueMove();
    show(FxDie, false);
}

void KeyAnimation::MoveFast() { show(FxDie, false); }

// Steering then stays locked until _lockMove is cleared; in this class changePosition does that.
void KeyAnimation::LockMove() {
    if (ControlPlayer* p = player("LockMove")) p->_lockMove = true;
}

void KeyAnimation::StopMOve() {
    if (ControlPlayer* p = player("StopMOve")) p->StopMove();
}

void KeyAnimation::Xoay41Do() {
    hideMoveSmoke("Xoay41Do");
    transform().setLocalEulerAngles({41, 0, 0});
}

// Sets the whole local rotation to zero rather than taking 41 degrees back, so any yaw or roll
// goes too.
void KeyAnimation::XoayBt() { transform().setLocalEulerAngles({0, 0, 0}); }

// Takes height and depth from the reference point, the first child of the model's second child,
// and keeps the parent's sideways place. `lift` raises the result above that point. The unlock at
// the end runs whichever branch was taken.
void KeyAnimation::changePosition(float lift) {
    sb::Transform* parent = transform().parent();
    if (!parent || transform().childCount() < 2 || transform().child(1).childCount() < 1) {
        // The model lacks the reference point: leave the runner where it is but never keep steering locked.
        sb::log::error("KeyAnimation.ChangePosition: the model needs a parent and a second child with a child");
    } else {
        // Both world positions are read before anything moves, because the reference point hangs
        // below the parent and would shift along with it.
        const sb::Vec3 ref = transform().child(1).child(0).position();
        const sb::Vec3 p = parent->position();
        const sb::Vec3 to{p.x, ref.y + lift, ref.z};
        // On the runner the parent is its body: move the runner itself, so the body keeps its place
        // inside it and the run goes on from the wall top rather than with the body floating above.
        ControlPlayer* runner = ControlPlayer::Instance();
        // Moving the root by the difference keeps the body's offset. With the body at (0.2, 1,
        // 10), the reference at (0, 1.5, 10.4) and lift 0.3, `to` is (0.2, 1.8, 10.4), so a root
        // at (0, 1, 10) goes to (0, 1.8, 10.4) and the body is still 0.2 to the side.
        sb::Transform* root = parent->parent();
        if (runner && root && &runner->transform() == root) root->setPosition(root->position() + (to - p));
        else parent->setPosition(to);
    }
    if (ControlPlayer* p = player("ChangePosition")) p->_lockMove = false;
}

void KeyAnimation::ChangePosition() { changePosition(0.3f); }
void KeyAnimation::ChangePositionNew() { changePosition(0.f); }

// Places a pooled copy of the template; when the pool hands back null the puff is simply left out.
void KeyAnimation::smokeAt(const sb::Vec3& position) {
    if (!FxJumpSmoke) {
        sb::log::warning("KeyAnimation: no FxJumpSmoke template");
        return;
    }
    if (sb::GameObject* fx = SCR_Pool::GetFreeObject(FxJumpSmoke.get())) fx->transform().setPosition(position);
}

// The offsets are along world axes, not the model's, so a tilted model does not swing the puff
// around.
void KeyAnimation::Jump_Smoke() {
    const sb::Vec3 p = transform().position();
    smokeAt({p.x, p.y - 0.05f, p.z + 0.2f});
}

void KeyAnimation::Jump_Smoke2() {
    const sb::Vec3 p = transform().position();
    smokeAt({p.x, p.y, p.z + 0.12f});
}

void KeyAnimation::SmokeDie() {
    if (targetSmokeDie) smokeAt(targetSmokeDie->position());
}

void KeyAnimation::effectRoitudo() {
    if (targetSmokeDie) smokeAt(targetSmokeDie->position() - sb::Vec3(0, 0.07f, 0));
}

// FxDie stays visible until ContinueMove or MoveFast hides it.
void KeyAnimation::Die() {
    if (targetDie) smokeAt(targetDie->position());
    show(FxDie, true);
}

void KeyAnimation::XoayCam() {
    hideMoveSmoke("XoayCam");
    camerafx::rotateMainCamera({60, 0, 0}, 1.f, false);
}

// Returns to the 30.6 degree pitch that SmoothCamera uses as its default; the two values must be
// changed together.
void KeyAnimation::Cambt() { camerafx::rotateMainCamera({30.6f, 0, 0}, 1.f, true); }

void KeyAnimation::CamQuay() {
    if (SmoothCamera* cam = SmoothCamera::Instance())
        cam->gocCamNhayCuaSo();
    else
        sb::log::warning("KeyAnimation.CamQuay: no SmoothCamera");
}

// The turn and the new offset begin at once, while smoothSpeed changes a second later, so the
// camera first eases towards the offset at whatever speed it had.
void KeyAnimation::CamHetQuay() {
    camerafx::rotateMainCamera({30.6f, 0, 0}, 0.5f, false);
    if (SmoothCamera* cam = SmoothCamera::Instance()) cam->offSet = {0, 0.5f, -0.5f};
    sb::startRoutine(*this, delay());
}

sb::Routine KeyAnimation::delay() {
    co_await sb::WaitForSeconds{1};
    // Looked up again after the wait, since the camera may have gone in the meantime.
    if (SmoothCamera* cam = SmoothCamera::Instance()) cam->smoothSpeed = 0.5f;
}

void KeyAnimation::CameraRung() {
    if (CameraShake* s = CameraShake::Instance())
        s->ShakeMin();
    else
        sb::log::warning("KeyAnimation.CameraRung: no CameraShake");
}

// The runner gets its roll at once while the model eases to the same -45 degrees over 0.3 s;
// OffNghieng has to reset both.
void KeyAnimation::Nghieng() {
    if (ControlPlayer* p = player("Nghieng")) p->RotateZ = -45;
    sb::tween::localRotate(transform(), {0, 0, -45}, 0.3f);
}

void KeyAnimation::OffNghieng() {
    if (ControlPlayer* p = player("OffNghieng")) p->RotateZ = 0;
    sb::tween::localRotate(transform(), {0, 0, 0}, 0.3f);
}

void KeyAnimation::TurnOnTrial() { show(charTrial, true); }
void KeyAnimation::TurnOffTrial() { show(charTrial, false); }
