/*
 * Turns a press and its drags into a deflection held in input_, and draws it by moving the handle
 * inside its base. A press first places the base when `floating` is on, then follow() measures the
 * finger against the base's pivot; each later drag runs follow() again. Release, disabling and
 * recenter() put the deflection and the handle back to zero.
 */
#include "engine/ui/joystick.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"

namespace sb {

void Joystick::reflect(Fields& f) {
    f.field("handleRange", handleRange);
    f.field("deadZone", deadZone);
    f.field("axisOptions", axisOptions);
    f.field("floating", floating);
    f.field("hideBaseWhenIdle", hideBaseWhenIdle);
    f.field("background", background);
    f.field("handle", handle);
}

void Joystick::awake() { ui(); }

void Joystick::start() {
    // A press that came before start() keeps the base visible.
    if (floating && hideBaseWhenIdle && !pressed_) showBase(false);
}

void Joystick::onDisable() {
    // With pressed_ cleared, onDrag() ignores the rest of this touch until a new press arrives.
    pressed_ = false;
    input_ = {0, 0};
    setHandle({0, 0});
}

RectTransform* Joystick::baseParent() const {
    RectTransform* bg = background.get();
    if (!bg) return nullptr;
    Transform* p = bg->transform().parent();
    return p ? p->gameObject().getComponent<RectTransform>() : nullptr;
}

void Joystick::showBase(bool on) {
    if (RectTransform* bg = background.get()) bg->gameObject().setActive(on);
}

void Joystick::setHandle(Vec2 offset) {
    if (RectTransform* h = handle.get()) h->anchoredPosition = offset;
}

void Joystick::moveBaseTo(Vec2 screen) {
    RectTransform* bg = background.get();
    RectTransform* parent = baseParent();
    if (!bg || !parent || !parent->laidOut()) return;
    const Vec2 local = parent->screenToLocal(screen);
    // screenToLocal() gives NaN when the parent's matrix cannot be inverted; stored in
    // anchoredPosition, it would spoil every later position.
    if (!std::isfinite(local.x) || !std::isfinite(local.y)) return;
    // From the parent's rectangle: the base may never have been laid out (hidden from the start).
    const Vec3 lp = bg->transform().localPosition();
    // Solves the pivot formula for anchoredPosition, so that anchor point, anchoredPosition and
    // local position add up to the finger.
    bg->anchoredPosition = local - parent->rect().at(bg->anchorMin + (bg->anchorMax - bg->anchorMin) * bg->pivot) -
                           Vec2(lp.x, lp.y);
}

void Joystick::follow(Vec2 screen) {
    RectTransform* bg = background.get();
    RectTransform* parent = baseParent();
    // Written as !(x > 0) so that a NaN range is refused too, before the division below.
    if (!bg || !parent || !parent->laidOut() || !(handleRange > 0)) return;
    // The base's centre from its current anchored position: it may have moved since the last layout.
    const Vec3 lp = bg->transform().localPosition();
    const Vec2 centre = RectTransform::computePivotPosition(parent->rect(), bg->anchorMin, bg->anchorMax, bg->pivot,
                                                            bg->anchoredPosition) +
                        Vec2(lp.x, lp.y);
    const Vec2 local = parent->screenToLocal(screen);
    if (!std::isfinite(local.x) || !std::isfinite(local.y)) return;
    Vec2 in = (local - centre) / handleRange;
    // The unused axis goes before the length is taken, so sideways drift neither passes the dead
    // zone nor shrinks the kept axis.
    if (axisOptions == JoystickAxes::Horizontal) in.y = 0;
    if (axisOptions == JoystickAxes::Vertical) in.x = 0;
    const float m = glm::length(in);
    // The dead zone is not rescaled: at 0.2 the output steps from 0 to just over 0.2. With a range
    // of 100, a finger 150 to the right gives 1.5, cut to 1.
    if (m <= deadZone || m == 0) in = {0, 0};
    else if (m > 1) in /= m;
    // A push along one axis reads exactly +-1 there.
    if (in.y == 0 && std::abs(in.x) > 0.999999f) in.x = in.x > 0 ? 1.f : -1.f;
    if (in.x == 0 && std::abs(in.y) > 0.999999f) in.y = in.y > 0 ? 1.f : -1.f;
    input_ = in;
    setHandle(in * handleRange);
}

void Joystick::onPointerDown(const PointerEventData& e) {
    pressed_ = true;
    // Must precede follow(), which then measures from the new base and reads about zero at the
    // press.
    if (floating) moveBaseTo(e.position);
    showBase(true);
    follow(e.position);
}

void Joystick::onDrag(const PointerEventData& e) {
    if (!pressed_) return;
    showBase(true);
    follow(e.position);
}

void Joystick::onPointerUp(const PointerEventData&) {
    pressed_ = false;
    input_ = {0, 0};
    setHandle({0, 0});
    if (floating && hideBaseWhenIdle) showBase(false);
}

void Joystick::recenter() {
    input_ = {0, 0};
    setHandle({0, 0});
    // pressed_ is left alone, so a finger still held carries on from the new base at its next
    // drag.
    moveBaseTo(input().position());
    showBase(false);
}

}  // namespace sb
