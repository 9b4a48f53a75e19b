#pragma once
// A world with one canvas the size of the screen (scale 1, 1000 x 2000 pixels) and helpers to build
// elements and to touch the screen through scripted input.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/input_script.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"

namespace sb::test {

class UiFixture : public ::testing::Test {
protected:
    static constexpr double kStep = 1.0 / 60.0;

    void SetUp() override {
        input().setScreenSize({1000, 2000});
        canvasObject = &w->create("Canvas");
        canvas = &canvasObject->addComponent<Canvas>();
        canvas->referenceResolution = {1000, 2000};
        canvasObject->addComponent<RectTransform>();
    }

    // An element under `parent` (the canvas by default) with anchors at one point.
    RectTransform& element(const std::string& name, Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size,
                           GameObject* parent = nullptr) {
        GameObject& go = w->create(name, &(parent ? *parent : *canvasObject).transform());
        auto& rt = go.addComponent<RectTransform>();
        rt.anchorMin = rt.anchorMax = anchor;
        rt.pivot = pivot;
        rt.anchoredPosition = pos;
        rt.sizeDelta = size;
        return rt;
    }
    // A centred box with an image; `pos` is its centre in canvas units from the bottom-left.
    Image& box(const std::string& name, Vec2 centre, Vec2 size, GameObject* parent = nullptr) {
        auto& rt = element(name, {0, 0}, {0.5f, 0.5f}, centre, size, parent);
        return rt.gameObject().addComponent<Image>();
    }
    // Screen pixel of a canvas point (y up) at scale 1.
    static Vec2 screen(Vec2 canvasPoint) { return {canvasPoint.x, 2000 - canvasPoint.y}; }

    // Each frame is drawn, as a host with a display does: the draw list is asked for after the step.
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            w->step(kStep);
            ui().drawList();
        }
    }
    // A frame nobody draws (a headless run).
    void stepUndrawn(int frames = 1) {
        for (int i = 0; i < frames; ++i) w->step(kStep);
    }
    // Plays a script from the next frame and steps until it is done (plus one frame).
    void play(const InputScript& s) {
        input().play(s);
        step(static_cast<int>(s.lastFrame()) + 2);
    }

    WorldScope w;
    GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
};

}  // namespace sb::test
