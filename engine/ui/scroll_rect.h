#pragma once
// ScrollRect: a scroll view. Its content (a child of the viewport) moves when the pointer drags inside
// the view: the content follows the finger while dragging; released, it keeps moving with the drag's
// velocity, slowing by `decelerationRate` per second (inertia). The content's bounds are kept over the
// viewport (a content smaller than the view stays at its pivot's side):
//   Clamped - never passes them; Elastic - can be pulled past them with resistance and springs back in
//   about `elasticity` seconds; Unrestricted - no limits.
// A press inside the view stops a glide. Drags use the drag threshold, so a press on a button inside the list that turns into a drag scrolls
// and does not click. Time is the clock's unscaled time (the list scrolls while the game is paused).
// Drags reach it from any raycast-target graphic inside it, so the viewport needs one (a transparent
// image will do) for drags between rows. Clipping is the job of a RectMask2D on the viewport. The content is expected to be an unrotated,
// unscaled child of the viewport, moved through its anchoredPosition.
// normalizedPosition: 0 = bottom (left), 1 = top (right) of the scrollable range.
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/pointer_handler.h"
#include "engine/ui/rect_transform.h"

namespace sb {

enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

class ScrollRect : public ComponentOf<ScrollRect>, public PointerHandler {
public:
    static constexpr const char* kTypeName = "ScrollRect";

    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // null: the scroll rect's own rectangle
    bool horizontal = false;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;         // seconds
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept after one second
    Vec2 velocity{0, 0};              // canvas units per second

    void reflect(Fields& f) override;
    void onEnable() override;
    void onDisable() override;

    float verticalNormalizedPosition() const;
    void setVerticalNormalizedPosition(float v);
    float horizontalNormalizedPosition() const;
    void setHorizontalNormalizedPosition(float v);
    void stopMovement() { velocity = {0, 0}; }
    bool dragging() const { return dragging_; }

    unsigned pointerEvents() const override { return kDrag; }
    void onInitializePotentialDrag(const PointerEventData&) override { velocity = {0, 0}; }
    void onBeginDrag(const PointerEventData& e) override;
    void onDrag(const PointerEventData& e) override;
    void onEndDrag(const PointerEventData& e) override;

    // One step of inertia and spring-back over `dt` seconds; the UI runs it every frame after layout.
    // Returns whether the content moved.
    bool tick(float dt);

    // Content bounds and view bounds in the viewport's local space (after the last layout).
    UiRect viewBounds() const;
    UiRect contentBounds() const;

private:
    RectTransform* view() const;
    Vec2 offsetFor(Vec2 delta) const;  // what brings the content back inside, after moving it by delta
    void setContentPosition(Vec2 p);
    float normalizedAlong(int axis) const;
    void setNormalizedAlong(int axis, float v);

    bool dragging_ = false;
    Vec2 pointerStart_{0, 0};
    Vec2 contentStart_{0, 0};
    Vec2 prevPosition_{0, 0};
    bool havePrev_ = false;
};

}  // namespace sb
