/*
 * Checks where UI rectangles land on screen, from anchors, pivots and sizes through parent
 * transforms to the canvas scale. Most tests build a 400 x 300 parent in the middle of the screen,
 * hang a child under it, run a frame and compare pixel bounds. Layout works with y up and screen
 * bounds with y down, so a canvas height h at scale 1 appears at 2000 - h.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/ui_fixture.h"

namespace sb::test {
namespace {

class LayoutTest : public UiFixture {};

// Compares left, top, right and bottom in that order, within a thousandth of a pixel; the label
// tells which case failed.
void expectBounds(const RectTransform& rt, Vec4 want, const char* label) {
    const Vec4 b = rt.screenBounds();
    EXPECT_NEAR(b.x, want.x, 1e-3f) << label;
    EXPECT_NEAR(b.y, want.y, 1e-3f) << label;
    EXPECT_NEAR(b.z, want.z, 1e-3f) << label;
    EXPECT_NEAR(b.w, want.w, 1e-3f) << label;
}

TEST_F(LayoutTest, AnchorsPivotAndSizes) {
    // The parent: 400 x 300 centred on the screen, so its canvas rect is x 300..700, y 850..1150.
    auto& parent = element("parent", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 300});
    struct Case {
        const char* label;
        Vec2 anchorMin, anchorMax, pivot, pos, size;
        Vec4 screen;  // x0, y0, x1, y1 in pixels, y down
    };
    // Size is added to the span between the anchors, and position is counted from the pivot's
    // share of that span. For the partial stretch the anchors span 0.25..0.75 of 400, so the width
    // is 200 + 10 = 210; the left pivot starts at 300 + 100 + 5 = 405 and the right edge is 615.
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {450, 975, 550, 1025}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {310, 1080, 410, 1130}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 50}, {600, 850, 700, 900}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {310, 870, 690, 1130}},
        {"top strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {0, 40}, {300, 860, 700, 900}},
        {"partial stretch, left pivot", {0.25f, 0.5f}, {0.75f, 0.5f}, {0, 0.5f}, {5, 0}, {10, 60}, {405, 970, 615, 1030}},
        {"bottom-right pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {1, 0}, {0, 0}, {100, 50}, {400, 950, 500, 1000}},
    };
    std::vector<RectTransform*> kids;
    for (const auto& c : cases) {
        // element() puts both anchors at one point, so the case's own pair is written over it
        // before the frame runs.
        auto& rt = element(c.label, {0, 0}, c.pivot, c.pos, c.size, &parent.gameObject());
        rt.anchorMin = c.anchorMin;
        rt.anchorMax = c.anchorMax;
        kids.push_back(&rt);
    }
    step();
    for (std::size_t i = 0; i < std::size(cases); ++i) expectBounds(*kids[i], cases[i].screen, cases[i].label);
}

TEST_F(LayoutTest, TransformsScaleRotateAndMoveAboutThePivot) {
    auto& parent = element("parent", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 300});
    auto& child = element("child", {1, 1}, {1, 1}, {0, 0}, {100, 50}, &parent.gameObject());
    parent.transform().setLocalScale({2, 2, 1});
    step();
    // Child local to the parent's pivot: x 100..200, y 100..150, doubled.
    expectBounds(child, {700, 700, 900, 800}, "scaled parent");

    // The scale is undone first so that the turn is seen alone. A quarter turn takes (x, y) to
    // (-y, x): the child's x 100..200, y 100..150 becomes x -150..-100, y 100..200 around (500,
    // 1000).
    parent.transform().setLocalScale({1, 1, 1});
    parent.transform().setLocalEulerAngles({0, 0, 90});  // counter-clockwise on screen
    step();
    expectBounds(child, {350, 800, 400, 900}, "rotated parent");

    parent.transform().setLocalEulerAngles({0, 0, 0});
    parent.transform().setLocalPosition({-100, 50, 0});  // a tween of the local position moves it
    step();
    expectBounds(child, {500, 800, 600, 850}, "moved parent");
}

TEST_F(LayoutTest, CanvasScalesWithTheScreen) {
    auto& corner = element("corner", {1, 1}, {1, 1}, {0, 0}, {100, 100});
    canvas->referenceResolution = {1080, 1920};
    input().setScreenSize({540, 960});
    step();
    expectBounds(corner, {490, 0, 540, 50}, "half size");

    canvas->referenceResolution = {1000, 2000};
    input().setScreenSize({1000, 1000});
    // The width ratio is 1000 / 1000 = 1 and the height ratio 1000 / 2000 = 0.5. Halfway between
    // them the scale is the geometric mean, about 0.707, not the average 0.75.
    const std::pair<float, float> matches[] = {{0.f, 1.f}, {1.f, 0.5f}, {0.5f, std::sqrt(0.5f)}};
    for (auto [match, scale] : matches) {
        canvas->matchWidthOrHeight = match;
        EXPECT_NEAR(canvas->scaleFor({1000, 1000}), scale, 1e-5f) << match;
        step();
        expectBounds(corner, {1000 - 100 * scale, 0, 1000, 100 * scale}, "match");
    }
    // With screen scaling off, scaleFactor is the result whatever the screen size.
    canvas->scaleWithScreenSize = false;
    canvas->scaleFactor = 3;
    EXPECT_FLOAT_EQ(canvas->scaleFor({1000, 1000}), 3.f);
}

TEST_F(LayoutTest, PlacingThePivotAtAPointAndBack) {
    auto& parent = element("parent", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 300});
    auto& child = element("child", {0.2f, 0.7f}, {0.2f, 0.7f}, {0, 0}, {10, 10}, &parent.gameObject());
    step();
    const Vec2 target = parent.screenToLocal({620, 1040});
    // The target is (120, -40) from the parent's pivot, while the child's anchor is at (-120, 60).
    // The placement has to take the anchor into account, which gives an anchored position of (240,
    // -100).
    child.placePivotAt(target);
    step();
    const Vec2 pivotOnScreen = child.localToScreenPoint({0, 0});
    EXPECT_NEAR(pivotOnScreen.x, 620, 1e-3f);
    EXPECT_NEAR(pivotOnScreen.y, 1040, 1e-3f);
}

TEST_F(LayoutTest, ObjectsWithoutRectTransformPassTheirParentThrough) {
    auto& parent = element("parent", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 300});
    // The group has no rectangle of its own, so the child's (0, 0) anchor must resolve to the
    // bottom-left corner of the parent above it, (300, 1150) on screen.
    GameObject& group = w->create("group", &parent.transform());
    auto& child = element("child", {0, 0}, {0, 0}, {0, 0}, {10, 10}, &group);
    step();
    expectBounds(child, {300, 1140, 310, 1150}, "through a plain object");
}

}  // namespace
}  // namespace sb::test
