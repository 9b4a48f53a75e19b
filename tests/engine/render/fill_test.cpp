// What the renderer shades: the fill count, front-to-back opaque draws, the background behind the
// scene, and the scene left out under an opaque full-screen layer of the UI.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/render/overlay.h"
#include "engine/render/render.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "offscreen_fixture.h"

namespace sb {
namespace {

float diff(const Color& a, const Color& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

class Fill : public OffscreenRender<96, 128> {
protected:
    void SetUp() override {
        OffscreenRender::SetUp();
        counting_ = std::make_unique<RenderTarget>(kW, kH, 0, true);
    }
    void TearDown() override { counting_.reset(); }

    MeshRenderer& box(const Vec3& pos, const Color& c, const Vec3& scale) {
        auto& go = w->create("box");
        go.transform().setPosition(pos);
        go.transform().setLocalScale(scale);
        auto m = std::make_shared<Material>();
        m->color = c;
        m->unlit = true;
        auto& r = go.addComponent<MeshRenderer>();
        r.setSharedMaterial(std::move(m));
        return r;
    }
    SpriteRenderer& sprite(const Vec3& pos, const Color& c, const Vec2& size) {
        auto& go = w->create("sprite");
        go.transform().setPosition(pos);
        auto& s = go.addComponent<SpriteRenderer>();
        s.color = c;
        s.size = size;
        return s;
    }
    FillCount count() {
        display_->render(*w);
        return display_->renderer().countFill(*w, *counting_);
    }
    static long pixelsOf(const Texture& t, const Color& c) {
        long n = 0;
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x) {
                const Color p = t.pixel(x, y);
                n += std::abs(p.r - c.r) < 0.02f && std::abs(p.g - c.g) < 0.02f && std::abs(p.b - c.b) < 0.02f;
            }
        return n;
    }

    std::unique_ptr<RenderTarget> counting_;
};

// A wall behind a nearer panel, made far first: drawn nearest first, the hidden part of the wall is
// never shaded, so the opaque fragments are exactly the covered pixels, batched or not. The sky sprite
// is shaded only where neither covers it, and does not hide the wall though it hangs in front of it.
TEST_F(Fill, OpaqueNearestFirstAndTheBackgroundOnlyWhereNothingIs) {
    camera({0, 0, -10}).farClipPlane = 100;
    box({0, 0, 20}, {0, 1, 0, 1}, {20, 20, 1});  // the wall, beyond the sky
    box({0, 0, 0}, {1, 0, 0, 1}, {2, 2, 1});     // the panel
    auto& sky = sprite({0, 0, 5}, {0, 0, 1, 1}, {100, 100});
    sky.background = true;
    for (bool batching : {false, true}) {
        SCOPED_TRACE(batching ? "batched" : "unbatched");
        RenderWorld::of(*w).batching = batching;
        for (int i = 0; i <= StaticBatches::kSettleFrames; ++i) display_->render(*w);
        const FillCount f = count();
        const Texture img = frame();
        const long red = pixelsOf(img, {1, 0, 0, 1}), green = pixelsOf(img, {0, 1, 0, 1}), blue = pixelsOf(img, {0, 0, 1, 1});
        ASSERT_GT(red, 100);
        ASSERT_GT(green, red);  // the wall shows round the panel, in front of the sky
        EXPECT_EQ(red + green + blue, kW * kH);
        EXPECT_EQ(f.pixels, kW * kH);
        EXPECT_EQ(f.staticBatches + f.meshes, red + green);
        EXPECT_EQ(batching ? f.meshes : f.staticBatches, 0);
        EXPECT_EQ(f.sky, blue);
        EXPECT_EQ(f.transparent + f.overlay, 0);
        EXPECT_DOUBLE_EQ(f.perPixel(f.total()), 1.0);
    }
}

// Blended items and the UI are counted wherever they are drawn; the count leaves the batches alone.
TEST_F(Fill, TransparentAndUiPassesCountWhatTheyCover) {
    camera({0, 0, -10});
    box({0, 0, 0}, {1, 0, 0, 1}, {2, 2, 1});
    sprite({0, 0, -1}, {1, 1, 1, 0.5f}, {100, 100});  // in front of everything: every pixel
    auto& canvas = w->create("Canvas");
    canvas.addComponent<Canvas>();
    auto& panel = w->create("Bottom half", &canvas.transform());
    auto& rect = panel.addComponent<RectTransform>();
    rect.setAnchors({0, 0}, {1, 0.5f});
    rect.setSizeDelta({0, 0});
    panel.addComponent<Image>().color = {0, 0, 0, 0.5f};
    // A clear layer over the whole screen (a hit area) changes no pixel: it is not drawn at all.
    auto& clear = w->create("Hit area", &canvas.transform());
    auto& clearRect = clear.addComponent<RectTransform>();
    clearRect.setAnchors({0, 0}, {1, 1});
    clearRect.setSizeDelta({0, 0});
    clear.addComponent<Image>().color = {1, 1, 1, 0};
    w->step(1.0 / 60);
    // One frame short of settling: counting draws the frame again, but does not settle the box.
    auto& batches = RenderWorld::of(*w).staticBatches();
    for (int i = 0; i < StaticBatches::kSettleFrames; ++i) display_->render(*w);
    const FillCount f = display_->renderer().countFill(*w, *counting_);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(display_->renderer().countFill(*w, *counting_).total(), f.total());
    EXPECT_EQ(batches.memberCount(), 0u);
    display_->render(*w);
    EXPECT_EQ(batches.memberCount(), 1u);

    EXPECT_EQ(f.transparent, kW * kH);
    EXPECT_EQ(f.overlay, kW * kH / 2);
    EXPECT_GT(f.meshes, 0);
    EXPECT_EQ(count().total(), f.total());  // the same, batched
    EXPECT_FALSE(display_->stats().sceneCovered);

    RenderTarget plain(kW, kH);
    EXPECT_THROW(display_->renderer().countFill(*w, plain), RenderError);
}

UiDrawList quads(std::initializer_list<std::array<float, 5>> list, std::shared_ptr<Texture> tex = nullptr) {
    UiDrawList ui;
    for (const auto& q : list) {
        auto base = static_cast<std::uint32_t>(ui.vertices.size());
        const Color c{1, 1, 1, q[4]};
        ui.vertices.push_back({{q[0], q[1]}, {0, 0}, c});
        ui.vertices.push_back({{q[2], q[1]}, {1, 0}, c});
        ui.vertices.push_back({{q[2], q[3]}, {1, 1}, c});
        ui.vertices.push_back({{q[0], q[3]}, {0, 1}, c});
        ui.indices.insert(ui.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    ui.batches.push_back({std::move(tex), 0, ui.indices.size(), {}});
    return ui;
}

TEST(OverlayCover, OnlyAnOpaqueUntexturedQuadOverTheWholeScreenHidesWhatIsBelow) {
    constexpr float W = 96, H = 128;
    EXPECT_EQ(overlayCover(quads({{0, 0, W, H, 1}}), 96, 128), 0u);
    EXPECT_EQ(overlayCover(quads({{-5, -5, W + 5, H + 5, 1}}), 96, 128), 0u);  // larger is fine
    EXPECT_EQ(overlayCover(quads({{0, 0, W, H, 1}, {10, 10, 20, 20, 0.5f}, {0, 0, W, H, 1}}), 96, 128), 12u);  // the last
    EXPECT_EQ(overlayCover(quads({{0, 0, W, H, 0.99f}}), 96, 128), kNoCover);
    EXPECT_EQ(overlayCover(quads({{0, 1, W, H, 1}}), 96, 128), kNoCover);  // a row short
    EXPECT_EQ(overlayCover(quads({{0, 0, W, H, 1}}, Texture::solid({1, 1, 1, 1})), 96, 128), kNoCover);
    UiDrawList clipped = quads({{0, 0, W, H, 1}});
    clipped.batches[0].clip = {0, 0, W, H / 2};
    EXPECT_EQ(overlayCover(clipped, 96, 128), kNoCover);
    // Both triangles on the same half (they meet along an edge, not the diagonal).
    UiDrawList half = quads({{0, 0, W, H, 1}});
    half.indices = {0, 1, 2, 1, 2, 3};
    EXPECT_EQ(overlayCover(half, 96, 128), kNoCover);
    UiDrawList broken = quads({{0, 0, W, H, 1}});
    broken.indices[2] = 99;
    EXPECT_EQ(overlayCover(broken, 96, 128), kNoCover);
}

// The scene under an opaque full-screen image is not drawn, and the picture is the one it would be.
TEST_F(Fill, AnOpaqueFullScreenImageLeavesOutTheSceneAndTheUiUnderIt) {
    camera({0, 0, -10});
    box({0, 0, 0}, {1, 0, 0, 1}, {2, 2, 1});
    auto& canvas = w->create("Canvas");
    canvas.addComponent<Canvas>();
    auto image = [&](const char* name, Vec2 lo, Vec2 hi, Color c) -> Image& {
        auto& go = w->create(name, &canvas.transform());
        auto& rect = go.addComponent<RectTransform>();
        rect.setAnchors(lo, hi);
        rect.setSizeDelta({0, 0});
        auto& img = go.addComponent<Image>();
        img.color = c;
        return img;
    };
    image("Under", {0, 0}, {0.5f, 1}, {0, 1, 0, 1});
    Image& cover = image("Cover", {0, 0}, {1, 1}, {0.2f, 0.3f, 0.4f, 0.999f});
    image("Label", {0.25f, 0.25f}, {0.75f, 0.5f}, {1, 1, 0, 1});
    w->step(1.0 / 60);
    const Texture nearly = frame();
    EXPECT_FALSE(display_->stats().sceneCovered);
    cover.color.a = 1;
    w->step(1.0 / 60);
    const Texture covered = frame();
    EXPECT_TRUE(display_->stats().sceneCovered);
    EXPECT_EQ(display_->stats().instances, 0);
    EXPECT_NEAR(covered.pixel(kW / 2, kH / 8).b, 0.4f, 0.01f);
    EXPECT_GT(covered.pixel(kW / 2, kH * 5 / 8).g, 0.95f);  // the label on top still shows
    EXPECT_GT(covered.pixel(kW / 2, kH * 5 / 8).r, 0.95f);
    for (int y = 0; y < kH; y += 3)
        for (int x = 0; x < kW; x += 3) ASSERT_LT(diff(covered.pixel(x, y), nearly.pixel(x, y)), 0.01f) << x << "," << y;
    const FillCount f = count();
    EXPECT_EQ(f.staticBatches + f.meshes + f.sky + f.transparent, 0);
    EXPECT_EQ(f.overlay, kW * kH + kW * kH / 8);
}

}  // namespace
}  // namespace sb
