#pragma once
// Slider: a value between minValue and maxValue (whole numbers with `wholeNumbers`), shown by a fill and
// a handle and set by pressing and dragging along the handle's area (the handle's parent, else the
// fill's parent, else the slider itself). Pressing on the handle keeps the offset to its centre, so the
// value does not jump; pressing elsewhere moves the value there at once. Every change of the value
// (also from code, except setValueWithoutNotify) runs onValueChanged(value).
// Visuals: the fill's anchors span from the start to the normalised value, the handle's anchors sit at
// it (along x for the horizontal directions, y for the vertical ones); they are set whenever the UI
// lays out.
#include "engine/core/object.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace sb {

enum class SliderDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

class Slider : public SelectableOf<Slider> {
public:
    static constexpr const char* kTypeName = "Slider";

    float minValue = 0.f;
    float maxValue = 1.f;
    bool wholeNumbers = false;
    float value = 0.f;
    SliderDirection direction = SliderDirection::LeftToRight;
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    UiEvent<float> onValueChanged;

    void reflect(Fields& f) override;
    void onEnable() override;
    void onDisable() override;

    float getValue() const { return value; }
    void setValue(float v);
    void setValueWithoutNotify(float v);
    float normalizedValue() const;
    void setNormalizedValue(float t);
    // Returns whether an anchor changed.
    bool updateVisuals();

    unsigned pointerEvents() const override { return kPress | kDrag; }
    bool useDragThreshold() const override { return false; }
    void onPointerDown(const PointerEventData& e) override;
    void onDrag(const PointerEventData& e) override;

private:
    float clampValue(float v) const;
    RectTransform* area() const;
    void setFromPointer(Vec2 screen);
    Vec2 offset_{0, 0};  // pointer to handle centre at the press, in the area's space
};

}  // namespace sb
