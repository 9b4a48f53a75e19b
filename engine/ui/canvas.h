#pragma once
// Canvas: the root of a UI tree, drawn over the 3D frame in screen space.
// Its rectangle is the whole screen in canvas units: with `scaleWithScreenSize` (the default) one canvas
// unit is s screen pixels, s = 2^lerp(log2(screenW / refW), log2(screenH / refH), matchWidthOrHeight),
// so a portrait 1080 x 1920 layout keeps its proportions on any phone (match 0 follows the width,
// 1 the height); otherwise s = `scaleFactor`. The screen size comes from the input (Input::screenSize).
// Canvases draw in `sortingOrder`, then those of the loaded scene before those of the kept-alive scene,
// then in hierarchy order; a canvas inside another canvas is laid out and drawn as an element of it.
// The Canvas object's own rectangle and transform are ignored: it always covers the screen.
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace sb {

class GameObject;

class Canvas : public ComponentOf<Canvas> {
public:
    static constexpr const char* kTypeName = "Canvas";

    Vec2 referenceResolution{1080, 1920};
    float matchWidthOrHeight = 0.f;
    bool scaleWithScreenSize = true;
    float scaleFactor = 1.f;
    int sortingOrder = 0;
    // Kept for scene files made for a camera-space canvas; the canvas still draws in screen space.
    Ref<GameObject> worldCamera;

    void reflect(Fields& f) override;
    void onEnable() override;
    void onDisable() override;

    // Screen pixels per canvas unit for a screen of that size.
    float scaleFor(Vec2 screen) const;
};

}  // namespace sb
