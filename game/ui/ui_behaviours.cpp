/*
 * Drives four independent menu behaviours from engine callbacks, which share no state. Pointer
 * events on a button play a sound and tween its scale. Two behaviours start routines that wait and
 * then switch objects on or off. The background is fitted once, at start, from the camera and
 * screen as they are then. The dialog area acts on its parent object, not on itself.
 */
#include "game/ui/ui_behaviours.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animator.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/base/random.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/frontend/sound_manager.h"

// ---- BtnClickPlaySound ----

void BtnClickPlaySound::reflect(sb::Fields& f) { f.field("effRing", effRing); }

void BtnClickPlaySound::start() {
    if (gameObject().getComponent<sb::Animator>()) sb::startRoutine(*this, startAnimation(sb::random().range(0.1f, 2.f)));
}

sb::Routine BtnClickPlaySound::startAnimation(float after) {
    co_await sb::WaitForSeconds{after};
    // Looked up again after the wait, because the animator or the ring may be gone by then.
    if (sb::Animator* a = gameObject().getComponent<sb::Animator>()) a->setEnabled(true);
    if (sb::GameObject* r = effRing.get()) r->setActive(true);
}

void BtnClickPlaySound::scaleTo(float s) {
    sb::Transform& t = transform();
    const sb::Vec3 now = t.localScale();
    // z stays 1: a flat scale would make the button's transform singular.
    const sb::Vec3 end = now.x > 0 ? sb::Vec3(s, s, 1) : now;
    // Ends the tween still running: on a tap shorter than 0.1 s, the press and release tweens
    // would otherwise both write the scale.
    sb::tween::kill(t);
    sb::tween::scale(t, end, kSeconds);
}

void BtnClickPlaySound::onPointerDown(const sb::PointerEventData&) {
    if (SoundManager* sm = SoundManager::Instance()) sm->PlaySoundBtn();
    scaleTo(kPressedScale);
}

void BtnClickPlaySound::onPointerUp(const sb::PointerEventData&) { scaleTo(1); }

// ---- AutoHide ----

void AutoHide::reflect(sb::Fields& f) {
    f.field("mat", mat);
    f.field("temp", temp);
    f.field("alpha", alpha);
}

void AutoHide::onEnable() {
    alpha = temp;
    // A `temp` of 128 gives alpha 128 / 255, about 0.5. The clamp applies to the colour only; the
    // `alpha` field keeps the raw number.
    if (sb::Image* m = mat.get()) m->color = sb::Color{248 / 255.f, 86 / 255.f, 88 / 255.f, static_cast<float>(std::clamp(temp, 0, 255)) / 255.f};
    sb::startRoutine(*this, hideLater());
}

sb::Routine AutoHide::hideLater() {
    co_await sb::WaitForSeconds{0.2f};
    gameObject().setActive(false);
}

// ---- BgrScaler ----

void BgrScaler::start() {
    auto* sprite = gameObject().getComponent<sb::SpriteRenderer>();
    sb::Camera* cam = sb::Camera::main();
    if (!sprite || !cam) return;
    const sb::Vec2 size = sprite->quadSize();
    const sb::Vec3 scale = transform().localScale();
    const float w = size.x * scale.x, h = size.y * scale.y;
    // Both sizes are divisors below. The negated comparison also turns away NaN.
    if (!(std::abs(w) > 1e-6f) || !(std::abs(h) > 1e-6f)) return;
    const sb::Vec2 screen = sb::ui().screenSize();
    if (screen.y <= 0) return;
    const float aspect = screen.x / screen.y;
    float viewH = 0;
    if (cam->orthographic) {
        viewH = 2 * cam->orthographicSize;
    } else {
        const float d = glm::length(transform().position() - cam->transform().position());
        // View height at distance d: 10 units away with a 60 degree field, 2 * 10 * tan(30) is
        // about 11.5.
        viewH = 2 * d * std::tan(glm::radians(cam->fieldOfView) / 2);
    }
    if (!(viewH > 0)) return;
    // Width and height are fitted separately, so the picture may stretch. A 4 by 8 sprite at scale
    // 1, in a view 10 high with aspect 0.5, gets x = 10 * 0.5 / 4 = 1.25 and y = 10 / 8 = 1.25.
    transform().setLocalScale({scale.x * viewH * aspect / w, scale.y * viewH / h, scale.z});
}

// ---- OnPointerClickCloseDialog ----

void OnPointerClickCloseDialog::operations(sb::Operations& ops) { ops.add("closeDialog", [this] { closeDialog(); }); }

void OnPointerClickCloseDialog::closeDialog() {
    if (sb::Transform* p = transform().parent()) p->gameObject().setActive(false);
}
