/*
 * Scrolls a content rectangle behind a view by changing the content's anchoredPosition. While a
 * drag lasts, onDrag() places the content and tick() only measures its velocity; once released,
 * tick() uses that velocity to glide, or springs the content back to an edge. Both rely on
 * offsetFor(), which compares content and view in the view's local space. The normalized positions
 * use the same bounds.
 */
#include "engine/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"

namespace sb {

namespace {

// A critically damped spring (Game Programming Gems 4, 1.10): no overshoot at any frame rate.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // Keeps omega finite when the smoothing time is zero.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.f / smoothTime;
    const float x = omega * dt;
    const float ex = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float original = target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * ex;
    float out = (current - change) + (change + temp) * ex;
    // True when the step went past the target: from 0 towards 10, a result of 10.2 is set to 10
    // and the velocity becomes 0. The division needs a dt above zero, which tick() ensures.
    if ((original - current > 0.f) == (out > original)) {
        out = original;
        velocity = (out - original) / dt;
    }
    return out;
}

// Damps an overshoot so that it approaches the view's size but never reaches it, keeping its sign.
// With a view of 400, pulling 100 too far shows about 48.
float rubberDelta(float over, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1.f - (1.f / ((std::abs(over) * 0.55f / viewSize) + 1.f))) * viewSize * (over < 0 ? -1.f : 1.f);
}

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

void ScrollRect::reflect(Fields& f) {
    f.field("content", content);
    f.field("viewport", viewport);
    f.field("horizontal", horizontal);
    f.field("vertical", vertical);
    f.field("movementType", movementType);
    f.field("elasticity", elasticity);
    f.field("inertia", inertia);
    f.field("decelerationRate", decelerationRate);
}

void ScrollRect::onEnable() { ui().controlEnabled(true); }

void ScrollRect::onDisable() {
    // Looks the Ui up and accepts that there is none, unlike onEnable(), while still pairing its
    // controlEnabled(true) call.
    if (Ui* u = world().findExt<Ui>()) u->controlEnabled(false);
    dragging_ = false;
    velocity = {0, 0};
    // Otherwise the first tick after enabling again could take a move made meanwhile for drag
    // speed.
    havePrev_ = false;
}

RectTransform* ScrollRect::view() const {
    if (RectTransform* v = viewport.get()) return v;
    return gameObject().getComponent<RectTransform>();
}

UiRect ScrollRect::viewBounds() const {
    RectTransform* v = view();
    return v ? v->rect() : UiRect{};
}

UiRect ScrollRect::contentBounds() const {
    RectTransform* c = content.get();
    RectTransform* v = view();
    // An empty rectangle means "no bounds yet"; offsetFor() checks for it and asks for no
    // correction.
    if (!c || !v || !c->laidOut() || !v->laidOut()) return {};
    // From the content's current anchored position (it may have moved since the last layout).
    const Vec3 lp = c->transform().localPosition();
    const Vec2 pivotPos = RectTransform::computePivotPosition(c->parentRect(), c->anchorMin, c->anchorMax, c->pivot,
                                                              c->anchoredPosition) +
                          Vec2(lp.x, lp.y);
    // rect() is measured from the pivot, so adding the pivot's position gives the parent's space,
    // which parentToScreen() expects below.
    const UiRect local{pivotPos + c->rect().min, c->rect().size};
    const Vec2 corners[4] = {local.min, {local.max().x, local.min.y}, local.max(), {local.min.x, local.max().y}};
    Vec2 mn{std::numeric_limits<float>::max()}, mx{std::numeric_limits<float>::lowest()};
    for (const auto& k : corners) {
        const Vec2 p = v->screenToLocal(apply(c->parentToScreen(), k));
        mn = glm::min(mn, p);
        mx = glm::max(mx, p);
    }
    UiRect b{mn, mx - mn};
    if (!finite(b.min) || !finite(b.size)) return {};
    // A content smaller than the view counts as view-sized, anchored at its pivot's side.
    const UiRect vb = v->rect();
    for (int axis = 0; axis < 2; ++axis) {
        // For a view 400 high and a content of 300, the excess is 100. Pivot y = 1 lowers the
        // minimum by all of it, so the top edges stay matched; pivot y = 0 extends the top
        // instead.
        const float excess = vb.size[axis] - b.size[axis];
        if (excess > 0) {
            b.min[axis] -= excess * c->pivot[axis];
            b.size[axis] = vb.size[axis];
        }
    }
    return b;
}

// Returns the correction that, added after moving the content by `delta`, closes the gap between
// the content's edge and the view's; zero when there is no gap.
Vec2 ScrollRect::offsetFor(Vec2 delta) const {
    Vec2 offset{0, 0};
    if (movementType == MovementType::Unrestricted) return offset;
    const UiRect vb = viewBounds(), cb = contentBounds();
    if (cb.size == Vec2(0, 0)) return offset;
    const Vec2 mn = cb.min + delta, mx = cb.max() + delta;
    if (horizontal) {
        // View 0..400 and content 0..1000 moved by +30 leave a gap at the left: minOffset is -30.
        // Content counts as at least view-sized, so gaps on both sides do not occur together. The
        // 0.001 tolerance stops rounding from waking the spring.
        const float minOffset = vb.min.x - mn.x, maxOffset = vb.max().x - mx.x;
        if (minOffset < -0.001f) offset.x = minOffset;
        else if (maxOffset > 0.001f) offset.x = maxOffset;
    }
    if (vertical) {
        const float minOffset = vb.min.y - mn.y, maxOffset = vb.max().y - mx.y;
        if (maxOffset > 0.001f) offset.y = maxOffset;
        else if (minOffset < -0.001f) offset.y = minOffset;
    }
    return offset;
}

void ScrollRect::setContentPosition(Vec2 p) {
    RectTransform* c = content.get();
    if (!c || !finite(p)) return;
    // A locked axis keeps its present value, whatever the caller computed.
    if (!horizontal) p.x = c->anchoredPosition.x;
    if (!vertical) p.y = c->anchoredPosition.y;
    c->anchoredPosition = p;
}

void ScrollRect::onBeginDrag(const PointerEventData& e) {
    RectTransform* v = view();
    RectTransform* c = content.get();
    if (!v || !c || !isActiveAndEnabled()) return;
    // Taken in the view's space, which does not shift as the content scrolls.
    pointerStart_ = v->screenToLocal(e.position);
    if (!finite(pointerStart_)) return;
    contentStart_ = c->anchoredPosition;
    dragging_ = true;
}

void ScrollRect::onDrag(const PointerEventData& e) {
    RectTransform* v = view();
    RectTransform* c = content.get();
    if (!dragging_ || !v || !c || !isActiveAndEnabled()) return;
    const Vec2 local = v->screenToLocal(e.position);
    if (!finite(local)) return;
    // Computed from the start of the drag rather than summed up, so errors do not build up and the
    // content returns with the finger.
    Vec2 position = contentStart_ + (local - pointerStart_);
    // contentBounds() reflects the current anchoredPosition, so the move is passed relative to
    // that and not to contentStart_.
    const Vec2 offset = offsetFor(position - c->anchoredPosition);
    position += offset;
    if (movementType == MovementType::Elastic) {
        const UiRect vb = viewBounds();
        // The offset has just put the content at the edge; this lets it out again by the damped
        // amount.
        if (offset.x != 0) position.x -= rubberDelta(offset.x, vb.size.x);
        if (offset.y != 0) position.y -= rubberDelta(offset.y, vb.size.y);
    }
    setContentPosition(position);
}

// The velocity is kept, and the next tick() glides on with it.
void ScrollRect::onEndDrag(const PointerEventData&) { dragging_ = false; }

// Returns true only when this call itself moved the content; moves made by onDrag() are not
// reported.
bool ScrollRect::tick(float dt) {
    RectTransform* c = content.get();
    RectTransform* v = view();
    if (!c || !v || !c->laidOut() || !v->laidOut() || !(dt > 0)) return false;
    const Vec2 before = c->anchoredPosition;
    const Vec2 offset = offsetFor({0, 0});
    if (!dragging_ && (offset != Vec2(0, 0) || velocity != Vec2(0, 0))) {
        Vec2 position = c->anchoredPosition;
        for (int axis = 0; axis < 2; ++axis) {
            if (movementType == MovementType::Elastic && offset[axis] != 0) {
                float speed = velocity[axis];
                const float smoothTime = inertia ? elasticity * 3.f : elasticity;
                // The spring starts with the glide's velocity, so a fast fling runs past the edge
                // before it comes back.
                position[axis] = smoothDamp(position[axis], position[axis] + offset[axis], speed, smoothTime, dt);
                if (std::abs(speed) < 1) speed = 0;
                velocity[axis] = speed;
            } else if (inertia) {
                // The rate is the share of velocity left after one second, whatever the frame
                // rate: with 0.25 and a dt of 0.5, half remains.
                velocity[axis] *= std::pow(std::clamp(decelerationRate, 0.f, 1.f), dt);
                if (std::abs(velocity[axis]) < 1) velocity[axis] = 0;
                position[axis] += velocity[axis] * dt;
            } else {
                velocity[axis] = 0;
            }
        }
        // Cuts a glide that would leave the bounds back to the edge, before anything is written.
        if (movementType == MovementType::Clamped) position += offsetFor(position - c->anchoredPosition);
        setContentPosition(position);
    }
    if (dragging_ && inertia && havePrev_) {
        const Vec2 newVelocity = (c->anchoredPosition - prevPosition_) / dt;
        // Blends in a share of the new speed, 16% at a dt of 0.016, so one uneven frame does not
        // decide the fling.
        velocity = glm::mix(velocity, newVelocity, std::min(1.f, dt * 10.f));
    }
    if (!horizontal) velocity.x = 0;
    if (!vertical) velocity.y = 0;
    if (!finite(velocity)) velocity = {0, 0};
    // Recorded after this tick's own move and also when idle, so the next difference holds only
    // what happened between ticks.
    prevPosition_ = c->anchoredPosition;
    havePrev_ = true;
    return c->anchoredPosition != before;
}

float ScrollRect::normalizedAlong(int axis) const {
    const UiRect vb = viewBounds(), cb = contentBounds();
    // Nothing to scroll: answers with one end and avoids dividing by zero.
    if (cb.size[axis] <= vb.size[axis]) return vb.min[axis] > cb.min[axis] ? 1.f : 0.f;
    // 0 is the left or bottom end, 1 the right or top. View 0..400 over content -150..850 gives
    // 150 / 600 = 0.25.
    return (vb.min[axis] - cb.min[axis]) / (cb.size[axis] - vb.size[axis]);
}

void ScrollRect::setNormalizedAlong(int axis, float value) {
    RectTransform* c = content.get();
    if (!c || !std::isfinite(value)) return;
    const UiRect vb = viewBounds(), cb = contentBounds();
    const float hidden = cb.size[axis] - vb.size[axis];
    // Reverses normalizedAlong(): 0.25 with 600 hidden wants the content's minimum at -150. Values
    // outside 0..1 are not clamped.
    const float wantedMin = vb.min[axis] - value * hidden;
    // Writes directly, so it also moves an axis that `horizontal` or `vertical` locks for drags.
    c->anchoredPosition[axis] += wantedMin - cb.min[axis];
    // A glide still running would carry the content away from the position just set.
    velocity[axis] = 0;
}

float ScrollRect::verticalNormalizedPosition() const { return normalizedAlong(1); }
void ScrollRect::setVerticalNormalizedPosition(float v) { setNormalizedAlong(1, v); }
float ScrollRect::horizontalNormalizedPosition() const { return normalizedAlong(0); }
void ScrollRect::setHorizontalNormalizedPosition(float v) { setNormalizedAlong(0, v); }

}  // namespace sb
