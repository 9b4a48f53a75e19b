#pragma once
// The rectangle of a UI element (canvas units, y up):
//   the anchors pick a region of the parent's rectangle as fractions ((0, 0) its bottom-left, (1, 1) its
//   top-right); sizeDelta is what the element adds to that region's size; the pivot is the point of the
//   element, as a fraction of its own size, that sits at the anchors' reference point (the region's
//   point at the same fractions) plus anchoredPosition.
//   With equal anchors the size is sizeDelta; with stretched anchors sizeDelta = 0 fills the region.
// The object's Transform adds its local position (x, y, canvas units), its rotation about z and its
// scale (x, y) about the pivot, so tweens of a transform move, spin and scale UI elements.
// The UI's layout pass (ui.h) computes `rect()` and `localToScreen()`; between passes they hold the last
// layout. A frame that left its layout to whoever needs it first (ui.h) lays out when any of the results
// below is read, so they never show an older frame.
#include <glm/mat3x3.hpp>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace sb {

class Ui;

namespace detail {
// The UI whose last Late pass left its layout undone (at most one at a time).
inline thread_local Ui* pendingLayout = nullptr;
void runPendingLayout();
inline void layoutIfDue() {
    if (pendingLayout) runPendingLayout();
}
}  // namespace detail

struct UiRect {
    Vec2 min{0, 0};
    Vec2 size{0, 0};
    Vec2 max() const { return min + size; }
    Vec2 center() const { return min + size * 0.5f; }
    // At fractions of the size from the bottom-left.
    Vec2 at(Vec2 f) const { return min + size * f; }
    bool contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y; }
    bool operator==(const UiRect&) const = default;
};

using Mat3 = glm::mat3;

inline Vec2 apply(const Mat3& m, Vec2 p) {
    const Vec3 r = m * Vec3(p, 1.f);
    return {r.x, r.y};
}

class RectTransform : public ComponentOf<RectTransform> {
public:
    static constexpr const char* kTypeName = "RectTransform";

    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};  // canvas units
    Vec2 sizeDelta{100, 100};     // canvas units

    void reflect(Fields& f) override;

    void setAnchorMin(Vec2 v) { anchorMin = v; }
    void setAnchorMax(Vec2 v) { anchorMax = v; }
    void setAnchors(Vec2 min, Vec2 max) { anchorMin = min; anchorMax = max; }
    void setPivot(Vec2 v) { pivot = v; }
    void setAnchoredPosition(Vec2 v) { anchoredPosition = v; }
    void setSizeDelta(Vec2 v) { sizeDelta = v; }
    // Anchors at one point and the given size.
    void setSize(Vec2 size);
    // Stretched over the whole parent.
    void stretch();

    // Computed by the layout from a parent's rectangle (in the parent's local space).
    static UiRect computeRect(const UiRect& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 sizeDelta);
    // Where the pivot lands in the parent's local space.
    static Vec2 computePivotPosition(const UiRect& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                                     Vec2 anchoredPosition);

    // ---- results of the last layout ----
    // Own rectangle in own local space (the pivot at the origin), canvas units.
    const UiRect& rect() const {
        detail::layoutIfDue();
        return rect_;
    }
    // The parent's rectangle in the parent's local space.
    const UiRect& parentRect() const {
        detail::layoutIfDue();
        return parentRect_;
    }
    const Mat3& localToScreen() const {
        detail::layoutIfDue();
        return toScreen_;
    }
    const Mat3& parentToScreen() const {
        detail::layoutIfDue();
        return parentToScreen_;
    }
    // Screen pixels -> own local space (canvas units, pivot at the origin).
    Vec2 screenToLocal(Vec2 screen) const;
    Vec2 localToScreenPoint(Vec2 local) const { return apply(localToScreen(), local); }
    // Axis-aligned screen bounds (x0, y0, x1, y1), pixels, origin top-left.
    Vec4 screenBounds() const;
    bool containsScreenPoint(Vec2 screen) const { return rect().contains(screenToLocal(screen)); }
    bool laidOut() const {
        detail::layoutIfDue();
        return laidOut_;
    }
    // Sets anchoredPosition so that the pivot lands on `point`, given in the parent's local space.
    void placePivotAt(Vec2 parentLocalPoint);

private:
    friend class Ui;
    UiRect rect_;
    UiRect parentRect_;
    Mat3 toScreen_{1.f};
    Mat3 parentToScreen_{1.f};
    bool laidOut_ = false;
};

}  // namespace sb
