/*
 * Holds the anchor arithmetic that places an element in its parent, and the conversions between
 * screen pixels and local units. Functions that read the stored layout results call layoutIfDue()
 * first, since a layout may still be pending.
 */
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/game_object.h"

namespace sb {

void RectTransform::reflect(Fields& f) {
    f.field("anchorMin", anchorMin);
    f.field("anchorMax", anchorMax);
    f.field("pivot", pivot);
    f.field("anchoredPosition", anchoredPosition);
    f.field("sizeDelta", sizeDelta);
}

void RectTransform::setSize(Vec2 size) {
    // Stretched anchors (0, 0)-(1, 1) collapse to (0.5, 0.5), so the size stops following the
    // parent.
    const Vec2 mid = (anchorMin + anchorMax) * 0.5f;
    anchorMin = anchorMax = mid;
    sizeDelta = size;
}

void RectTransform::stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    anchoredPosition = {0, 0};
}

UiRect RectTransform::computeRect(const UiRect& parent, Vec2 aMin, Vec2 aMax, Vec2 pivot, Vec2 sizeDelta) {
    const Vec2 size = (parent.at(aMax) - parent.at(aMin)) + sizeDelta;
    // The pivot is the origin: a parent 800 wide, full stretch and sizeDelta -20 give 780, and
    // pivot 0.5 puts min at -390.
    return {-pivot * size, size};
}

Vec2 RectTransform::computePivotPosition(const UiRect& parent, Vec2 aMin, Vec2 aMax, Vec2 pivot, Vec2 anchoredPosition) {
    return parent.at(aMin + (aMax - aMin) * pivot) + anchoredPosition;
}

Vec2 RectTransform::screenToLocal(Vec2 screen) const {
    detail::layoutIfDue();
    const float det = glm::determinant(toScreen_);
    // A zero scale flattens the matrix and leaves no inverse; callers must test the NaN result.
    if (!std::isfinite(det) || std::abs(det) < 1e-12f) {
        constexpr float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan};
    }
    return apply(glm::inverse(toScreen_), screen);
}

Vec4 RectTransform::screenBounds() const {
    detail::layoutIfDue();
    // All four corners are needed because rotation can make any of them the extreme one.
    const Vec2 c[4] = {apply(toScreen_, rect_.min), apply(toScreen_, {rect_.max().x, rect_.min.y}),
                       apply(toScreen_, rect_.max()), apply(toScreen_, {rect_.min.x, rect_.max().y})};
    Vec4 b{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const auto& p : c) {
        b.x = std::min(b.x, p.x);
        b.y = std::min(b.y, p.y);
        b.z = std::max(b.z, p.x);
        b.w = std::max(b.w, p.y);
    }
    return b;
}

void RectTransform::placePivotAt(Vec2 p) {
    detail::layoutIfDue();
    const Vec3 lp = transform().localPosition();
    // The inverse of computePivotPosition(), with the transform's own offset taken out as well.
    anchoredPosition = p - parentRect_.at(anchorMin + (anchorMax - anchorMin) * pivot) - Vec2(lp.x, lp.y);
}

}  // namespace sb
