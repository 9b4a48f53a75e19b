/*
 * Maps a number to anchors and a pointer position back to that number. A press or drag becomes a
 * local point in the area, then a fraction from 0 to 1, then a value that setValue clamps, stores,
 * shows and reports. updateVisuals goes the other way, from the value to the anchors of the fill
 * and the handle. It writes only anchors, so the new rectangles appear after the next layout.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "engine/ui/ui.h"

namespace sb {

void Slider::reflect(Fields& f) {
    reflectSelectable(f);
    f.field("minValue", minValue);
    f.field("maxValue", maxValue);
    f.field("wholeNumbers", wholeNumbers);
    f.field("value", value);
    f.field("direction", direction);
    f.field("fillRect", fillRect);
    f.field("handleRect", handleRect);
    f.field("onValueChanged", onValueChanged.calls);
}

void Slider::onEnable() { ui().controlEnabled(true); }

void Slider::onDisable() {
    Selectable::onDisable();
    // Balances the count raised in onEnable. The world may have no Ui at this point, so it is
    // looked up and not demanded.
    if (Ui* u = world().findExt<Ui>()) u->controlEnabled(false);
}

float Slider::clampValue(float v) const {
    if (!std::isfinite(v)) v = minValue;
    // The limits are ordered first because std::clamp needs low before high, and a slider may run
    // from a larger minValue to a smaller maxValue.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    return v;
}

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0.f;
    // Works for a reversed range too: from 10 down to 0, a value of 7.5 gives (7.5 - 10) / (0 -
    // 10) = 0.25.
    return std::clamp((clampValue(value) - minValue) / (maxValue - minValue), 0.f, 1.f);
}

void Slider::setNormalizedValue(float t) { setValue(minValue + (maxValue - minValue) * std::clamp(t, 0.f, 1.f)); }

void Slider::setValueWithoutNotify(float v) {
    value = clampValue(v);
    updateVisuals();
}

void Slider::setValue(float v) {
    v = clampValue(v);
    // Listeners run only on a real change, so a handler that sets the same value again does not
    // recurse.
    if (v == value) return;
    value = v;
    updateVisuals();
    onValueChanged.invoke(value);
}

bool Slider::updateVisuals() {
    bool changed = false;
    const float t = normalizedValue();
    const int axis = (direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft) ? 0 : 1;
    const bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    if (RectTransform* fill = fillRect.get()) {
        Vec2 mn{0, 0}, mx{1, 1};
        Image* img = fill->gameObject().getComponent<Image>();
        // A filled image shows the fraction by its fill amount and keeps the full 0 to 1 anchors;
        // otherwise the rectangle itself is resized.
        if (img && img->type == ImageType::Filled) {
            img->setFillAmount(t);
        } else if (reverse) {
            // At t = 0.25 a reversed fill spans 0.75 to 1 and a forward one 0 to 0.25.
            mn[axis] = 1 - t;
        } else {
            mx[axis] = t;
        }
        changed = changed || fill->anchorMin != mn || fill->anchorMax != mx;
        fill->anchorMin = mn;
        fill->anchorMax = mx;
    }
    if (RectTransform* handle = handleRect.get()) {
        Vec2 mn{0, 0}, mx{1, 1};
        mn[axis] = mx[axis] = reverse ? 1 - t : t;
        changed = changed || handle->anchorMin != mn || handle->anchorMax != mx;
        handle->anchorMin = mn;
        handle->anchorMax = mx;
    }
    return changed;
}

RectTransform* Slider::area() const {
    if (RectTransform* h = handleRect.get()) {
        if (Transform* p = h->transform().parent())
            if (auto* rt = p->gameObject().getComponent<RectTransform>()) return rt;
    }
    if (RectTransform* f = fillRect.get()) {
        if (Transform* p = f->transform().parent())
            if (auto* rt = p->gameObject().getComponent<RectTransform>()) return rt;
    }
    return gameObject().getComponent<RectTransform>();
}

void Slider::setFromPointer(Vec2 screen) {
    RectTransform* a = area();
    if (!a || !a->laidOut()) return;
    const Vec2 local = a->screenToLocal(screen) - offset_;
    const UiRect& r = a->rect();
    const int axis = (direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft) ? 0 : 1;
    // An area with no length along the axis would divide by zero, so the value stays as it is.
    if (!(r.size[axis] > 0) || !std::isfinite(local[axis])) return;
    float t = std::clamp((local[axis] - r.min[axis]) / r.size[axis], 0.f, 1.f);
    if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) t = 1 - t;
    setNormalizedValue(t);
}

void Slider::onPointerDown(const PointerEventData& e) {
    Selectable::onPointerDown(e);
    if (!isActiveAndEnabled() || !isInteractable()) return;
    offset_ = {0, 0};
    RectTransform* h = handleRect.get();
    RectTransform* a = area();
    if (h && a && h->laidOut() && h->containsScreenPoint(e.position)) {
        const Vec2 centre = a->screenToLocal(h->localToScreenPoint(h->rect().center()));
        // With the centre at 40 and the press at 43 the offset is 3; a drag to 63 then counts as
        // 60. The value itself is left alone until the drag.
        offset_ = a->screenToLocal(e.position) - centre;
        if (!std::isfinite(offset_.x) || !std::isfinite(offset_.y)) offset_ = {0, 0};
    } else {
        setFromPointer(e.position);
    }
}

void Slider::onDrag(const PointerEventData& e) {
    if (!isActiveAndEnabled() || !isInteractable()) return;
    setFromPointer(e.position);
}

}  // namespace sb
