/*
 * Plays a scripted crate drop when the player enters the trigger. onTriggerEnter() turns the
 * camera and starts the fall; the end of that tween brings the shake and smoke and starts delay(),
 * which turns the camera back.
 */
#include "game/props/can_cau_roi.h"

#include "engine/physics/collider.h"
#include "engine/render/particle_system.h"
#include "engine/tween/tween.h"
#include "game/camera/camera_shake.h"
#include "game/camera/smooth_camera.h"
#include "game/core/tag_define.h"
#include "game/run/run_stats.h"

void CanCauRoi::reflect(sb::Fields& f) {
    f.field("thungHang", thungHang);
    f.field("smoke", smoke);
}

void CanCauRoi::onTriggerEnter(sb::Collider& other) {
    if (!other.gameObject().compareTag(TagDefine::Player)) return;
    runstats::countAction(kTypeName);
    if (SmoothCamera* cam = SmoothCamera::Instance()) {
        cam->smoothSpeed = 0.125f;
        cam->rotateTo({30.6f, 35.f, 0.f}, 0.8f, true);
        cam->offSet = {-0.5f, 0.5f, -0.8f};
    }
    if (!thungHang) return;
    // The fall lasts 0.7 s and this component may be destroyed meanwhile, so the callback holds a
    // reference it can test instead of a bare this.
    sb::Ref<CanCauRoi> self(this);
    sb::tween::localMoveY(thungHang->transform(), kCrateLandY, 0.7f).ease(sb::Ease::InQuart).onComplete([self] {
        if (!self) return;
        if (CameraShake* shake = CameraShake::Instance()) shake->Shake();
        if (self->smoke) {
            self->smoke->setActive(true);
            if (auto* ps = self->smoke->getComponent<sb::ParticleSystem>()) ps->play();
        }
        sb::startRoutine(*self, self->delay());
    });
}

sb::Routine CanCauRoi::delay() {
    co_await sb::WaitForSeconds{1.0};
    if (SmoothCamera* cam = SmoothCamera::Instance()) {
        cam->rotateTo({30.6f, 0.f, 0.f}, 0.5f, true);
        cam->offSet = {0.f, 0.5f, -0.5f};
    }
    co_await sb::WaitForSeconds{0.5};
    // Restored only once the 0.5 s turn is over, 1.5 s after the landing.
    if (SmoothCamera* cam = SmoothCamera::Instance()) cam->smoothSpeed = 0.5f;
}
