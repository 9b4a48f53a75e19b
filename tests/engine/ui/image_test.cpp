/*
 * Checks the triangles that images produce, first for partial fills built directly into a
 * UiGeometry, then for whole images read back from the UI's draw list. The fill tests work in the
 * rect's own space with y up and compare area, bounds, winding and uvs. The image tests place
 * boxes on the canvas and look at vertices, indices and batches in screen space, with a step()
 * between a change and the next look at the draw list.
 */
#include <gtest/gtest.h>

#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/ui_fixture.h"

namespace sb::test {
namespace {

// Centred on the origin with an area of 10000, so an amount of 0.25 should cover 2500, and a
// quarter turn about the centre is one quadrant.
const UiRect kRect{{-50, -50}, {100, 100}};
const Vec4 kUv{0, 0, 1, 1};

// Starts inside out, so the first vertex replaces both corners. Without vertices the result stays
// inside out, so the caller has to skip empty geometry first.
Vec4 boundsOf(const UiGeometry& g) {
    Vec4 b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const auto& v : g.vertices) b = {std::min(b.x, v.pos.x), std::min(b.y, v.pos.y), std::max(b.z, v.pos.x), std::max(b.w, v.pos.y)};
    return b;
}

TEST(FillTest, ShapesAtZeroQuarterHalfAndFull) {
    struct Case {
        const char* label;
        FillMethod method;
        // The side where the fill starts, numbered by method: for Horizontal 0 is left and 1
        // right, for Vertical 1 is top, for Radial360 0 is bottom, 1 right and 2 top.
        int origin;
        bool clockwise;
        float amount;
        // Amount times 10000. For Radial360 this holds at the eighths used here, by the symmetry
        // of the square, but not between them: a sixteenth from the top would cover about 518, not
        // 625.
        float area;
        Vec4 bounds;  // x0, y0, x1, y1 in the rect's space (y up); unused when area is 0
    };
    // Radial90 sweeps about a corner: half of it is the triangle on one side of the diagonal, with
    // area 5000 but the bounds of the full rect.
    const Case cases[] = {
        {"horizontal 0", FillMethod::Horizontal, 0, true, 0.f, 0, {}},
        {"horizontal 0.25 from left", FillMethod::Horizontal, 0, true, 0.25f, 2500, {-50, -50, -25, 50}},
        {"horizontal 0.5 from left", FillMethod::Horizontal, 0, true, 0.5f, 5000, {-50, -50, 0, 50}},
        {"horizontal 0.25 from right", FillMethod::Horizontal, 1, true, 0.25f, 2500, {25, -50, 50, 50}},
        {"horizontal 1", FillMethod::Horizontal, 0, true, 1.f, 10000, {-50, -50, 50, 50}},
        {"vertical 0.5 from top", FillMethod::Vertical, 1, true, 0.5f, 5000, {-50, 0, 50, 50}},
        {"radial 0", FillMethod::Radial360, 2, true, 0.f, 0, {}},
        {"radial 0.25 from top, clockwise", FillMethod::Radial360, 2, true, 0.25f, 2500, {0, 0, 50, 50}},
        {"radial 0.5 from top, clockwise", FillMethod::Radial360, 2, true, 0.5f, 5000, {0, -50, 50, 50}},
        {"radial 0.25 from bottom, counter-clockwise", FillMethod::Radial360, 0, false, 0.25f, 2500, {0, -50, 50, 0}},
        {"radial 0.75 from bottom, clockwise", FillMethod::Radial360, 0, true, 0.75f, 7500, {-50, -50, 50, 50}},
        {"radial 1", FillMethod::Radial360, 2, true, 1.f, 10000, {-50, -50, 50, 50}},
        {"radial 0.125 from right, clockwise", FillMethod::Radial360, 1, true, 0.125f, 1250, {0, -50, 50, 0}},
        {"radial180 0.5 from bottom", FillMethod::Radial180, 0, true, 0.5f, 5000, {-50, -50, 0, 50}},
        {"radial90 0.5 from bottom-left", FillMethod::Radial90, 0, true, 0.5f, 5000, {-50, -50, 50, 50}},
    };
    for (const auto& c : cases) {
        UiGeometry g;
        buildFill(g, kRect, kUv, {}, c.method, c.origin, c.amount, c.clockwise);
        EXPECT_NEAR(g.area(), c.area, 0.05f) << c.label;  // also: every triangle counter-clockwise
        if (c.area == 0) {
            EXPECT_TRUE(g.indices.empty()) << c.label;
            continue;
        }
        const Vec4 b = boundsOf(g);
        EXPECT_NEAR(b.x, c.bounds.x, 1e-3f) << c.label;
        EXPECT_NEAR(b.y, c.bounds.y, 1e-3f) << c.label;
        EXPECT_NEAR(b.z, c.bounds.z, 1e-3f) << c.label;
        EXPECT_NEAR(b.w, c.bounds.w, 1e-3f) << c.label;
        for (std::size_t i = 0; i + 2 < g.indices.size(); i += 3) {
            const Vec2 p = g.vertices[g.indices[i]].pos, q = g.vertices[g.indices[i + 1]].pos, r = g.vertices[g.indices[i + 2]].pos;
            // Twice the triangle's signed area, positive when counter-clockwise; the small margin
            // lets a triangle without area pass.
            EXPECT_GE((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y), -1e-3f) << c.label;
        }
        // The uvs follow the cut: each vertex keeps the uv of its place in the full rect.
        for (const auto& v : g.vertices) {
            // Positions have y up but v grows downwards, so the top middle (0, 50) gets uv (0.5,
            // 0) here.
            const Vec2 want = uvAt(kRect, kUv, v.pos);
            EXPECT_NEAR(v.uv.x, want.x, 1e-5f) << c.label;
            EXPECT_NEAR(v.uv.y, want.y, 1e-5f) << c.label;
        }
    }
}

TEST(FillTest, RadialQuarterFromTopIsTheTopRightQuadrant) {
    UiGeometry g;
    buildFill(g, kRect, {0.5f, 0.5f, 1, 1}, {}, FillMethod::Radial360, 2, 0.25f, true);
    // Centre, top middle, top-right corner, right middle.
    std::vector<Vec2> pts;
    for (const auto& v : g.vertices) pts.push_back(v.pos);
    for (Vec2 want : {Vec2(0, 0), Vec2(0, 50), Vec2(50, 50), Vec2(50, 0)}) {
        bool found = false;
        for (auto p : pts) found = found || glm::length(p - want) < 1e-3f;
        EXPECT_TRUE(found) << want.x << "," << want.y;
    }
    // The top middle of a quarter atlas region: u halfway, v at the region's top.
    for (const auto& v : g.vertices)
        if (glm::length(v.pos - Vec2(0, 50)) < 1e-3f) {
            // Half way across 0.5..1 is 0.75. The search above covers the case of no such vertex,
            // in which this loop would check nothing.
            EXPECT_NEAR(v.uv.x, 0.75f, 1e-5f);
            EXPECT_NEAR(v.uv.y, 0.5f, 1e-5f);
        }
}

class ImageTest : public UiFixture {};

TEST_F(ImageTest, FilledImageInTheDrawListAndFillAmountClamps) {
    Image& img = box("bar", {500, 1000}, {200, 20});
    img.type = ImageType::Filled;
    img.fillMethod = FillMethod::Horizontal;
    img.setFillAmount(0.5f);
    step();
    const auto& dl = ui().drawList();
    ASSERT_EQ(dl.batches.size(), 1u);
    float maxX = 0;
    for (const auto& v : dl.vertices) maxX = std::max(maxX, v.pos.x);
    EXPECT_FLOAT_EQ(maxX, 500);
    img.setFillAmount(7);
    EXPECT_EQ(img.getFillAmount(), 1.f);
    img.setFillAmount(-1);
    step();
    EXPECT_TRUE(ui().drawList().indices.empty());
}

TEST_F(ImageTest, SlicedKeepsBordersAndNativeSizeFollowsTheSprite) {
    auto tex = std::make_shared<Texture>();
    tex->width = 64;
    tex->height = 32;
    auto sprite = std::make_shared<Sprite>();
    sprite->texture = tex;
    sprite->border = {8, 4, 8, 4};
    Image& img = box("panel", {500, 1000}, {300, 100});
    img.setSprite(sprite);
    img.type = ImageType::Sliced;
    step();
    const auto& dl = ui().drawList();
    // Three by three cells of two triangles each: 54 indices.
    EXPECT_EQ(dl.indices.size(), 9u * 6);
    ASSERT_EQ(dl.batches.size(), 1u);
    EXPECT_EQ(dl.batches[0].texture, tex);
    // The left border column keeps 8 units.
    std::vector<float> xs;
    for (const auto& v : dl.vertices) xs.push_back(v.pos.x);
    // std::unique drops only neighbouring duplicates, so the list must be sorted first. 350 and
    // 650 are the panel's edges; 358 and 642 lie 8 inside them.
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{350, 358, 642, 650}));

    img.setNativeSize();
    EXPECT_EQ(img.gameObject().getComponent<RectTransform>()->sizeDelta, Vec2(64, 32));
}

TEST_F(ImageTest, DrawOrderBatchesClipsAndGroupAlpha) {
    Image& back = box("back", {500, 1000}, {400, 400});
    Image& front = box("front", {500, 1000}, {100, 100});
    back.color = {1, 0, 0, 1};
    front.color = {0, 1, 0, 1};
    step();
    {
        const auto& dl = ui().drawList();
        ASSERT_EQ(dl.batches.size(), 1u);  // untextured neighbours share a batch
        ASSERT_EQ(dl.vertices.size(), 8u);
        EXPECT_EQ(dl.vertices[0].color, (Color{1, 0, 0, 1}));  // hierarchy order: back first
        EXPECT_EQ(dl.vertices[4].color, (Color{0, 1, 0, 1}));
    }
    // A mask clips its children and drops those outside it.
    back.gameObject().addComponent<RectMask2D>();
    box("inside", {200, 200}, {50, 50}, &back.gameObject());
    // Its centre is 600 - 300 = 300 left of the mask's left edge, so no part of it reaches in.
    box("outside", {-300, 200}, {50, 50}, &back.gameObject());
    auto& group = back.gameObject().addComponent<CanvasGroup>();
    group.alpha = 0.5f;
    step();
    {
        const auto& dl = ui().drawList();
        // There are no textures here, so only the clip splits the batches: back is not clipped by
        // its own mask, its child is, and front is drawn after them without a clip.
        ASSERT_EQ(dl.batches.size(), 3u);
        EXPECT_EQ(dl.batches[0].clip, Vec4(0, 0, 0, 0));
        EXPECT_EQ(dl.batches[1].clip, Vec4(300, 800, 400, 400));  // x, y, w, h of the mask
        EXPECT_EQ(dl.batches[1].indexCount, 6u);                  // only "inside"
        EXPECT_EQ(dl.batches[2].clip, Vec4(0, 0, 0, 0));          // "front" again unclipped
        EXPECT_FLOAT_EQ(dl.vertices[0].color.a, 0.5f);
        EXPECT_FLOAT_EQ(dl.vertices.back().color.a, 1.f);
    }
    // At 0 the group's graphics leave the draw list instead of being drawn invisible.
    group.alpha = 0;
    step();
    EXPECT_EQ(ui().drawList().vertices.size(), 4u);  // only "front"
}

}  // namespace
}  // namespace sb::test
