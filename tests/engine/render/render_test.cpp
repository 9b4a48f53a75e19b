// Renders through a real GLES 3 context (offscreen: no display server needed) and checks pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "engine/core/world.h"
#include "engine/host/demo_scene.h"
#include "engine/input/input.h"
#include "engine/render/display.h"
#include "engine/render/render.h"
#include "engine/ui/canvas.h"
#include "engine/render/overlay.h"
#include "engine/ui/image.h"
#include "offscreen_fixture.h"
#include "engine/ui/rect_transform.h"

namespace sb {
namespace {

constexpr int kW = 540, kH = 960;

float diff(const Color& a, const Color& b) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

class Render : public OffscreenRender<kW, kH> {
protected:
    MeshRenderer& box(const Vec3& pos, std::shared_ptr<Material> m, const Vec3& scale = Vec3(1)) {
        auto& go = w->create("box");
        go.transform().setPosition(pos);
        go.transform().setLocalScale(scale);
        auto& r = go.addComponent<MeshRenderer>();
        r.setSharedMaterial(std::move(m));
        return r;
    }
    static std::shared_ptr<Material> unlit(const Color& c) {
        auto m = std::make_shared<Material>();
        m->color = c;
        m->unlit = true;
        return m;
    }
    static Color at(const Texture& t, Vec3 screen) {
        return t.pixel(static_cast<int>(std::lround(screen.x)), static_cast<int>(std::lround(screen.y)));
    }

};

// Walks from a screen point up and down until the colour jumps: the on-screen extent of a flat face.
struct Span {
    int top, bottom;
    int height() const { return bottom - top; }
};
Span verticalSpan(const Texture& t, int x, int y) {
    auto edge = [&](int step) {
        int yy = y;
        while (yy + step >= 0 && yy + step < t.height && diff(t.pixel(x, yy + step), t.pixel(x, yy)) < 0.04f) yy += step;
        return yy;
    };
    return {edge(-1), edge(1)};
}

TEST_F(Render, DemoSceneShowsBoxesInPerspectiveWithFog) {
    registerDemoScene(0);
    w->loadSceneNow(0);
    for (int i = 0; i < 30; ++i) w->step(1.0 / 60);
    Texture img = frame();
    const std::string png = std::string(SKYBEAT_BINARY_DIR) + "/render-demo.png";
    img.savePng(png);  // kept as a CI artifact
    ASSERT_TRUE(std::filesystem::exists(png));

    // Not blank: many colours, and the sky at the top is the camera's background.
    std::set<std::uint32_t> colours;
    for (int y = 0; y < kH; y += 7)
        for (int x = 0; x < kW; x += 7) {
            const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * kW + x) * 4];
            colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    EXPECT_GT(colours.size(), 50u);
    EXPECT_LT(diff(img.pixel(kW / 2, 2), DemoLayout::fogColor()), 0.02f);

    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    const Vec3 nearS = cam->worldToScreenPoint(DemoLayout::boxCentre(0, 1));
    const Vec3 farS = cam->worldToScreenPoint(DemoLayout::boxCentre(0, 6));
    const Color nearC = at(img, nearS), farC = at(img, farS);
    // The near box is drawn in the box colour (lit, lightly fogged): warm, red well above blue.
    EXPECT_GT(nearC.r - nearC.b, 0.2f) << nearC.r << " " << nearC.g << " " << nearC.b;
    // Perspective: the near box is lower on the screen and taller than the far one.
    EXPECT_GT(nearS.y, farS.y);
    Span nearSpan = verticalSpan(img, static_cast<int>(nearS.x), static_cast<int>(nearS.y));
    Span farSpan = verticalSpan(img, static_cast<int>(farS.x), static_cast<int>(farS.y));
    EXPECT_GT(nearSpan.height(), 2 * farSpan.height());
    EXPECT_GT(farSpan.height(), 5);
    // The projected height agrees with what was drawn (within a few pixels).
    const Vec3 frontFace = DemoLayout::boxCentre(0, 1) - Vec3(0, 0, 0.7f);
    const float expectedNear = cam->worldToScreenPoint(frontFace - Vec3(0, 1.5f, 0)).y -
                               cam->worldToScreenPoint(frontFace + Vec3(0, 1.5f, 0)).y;
    EXPECT_NEAR(nearSpan.height(), expectedNear, 6);
    // Fog: the far box is tinted towards the fog colour.
    EXPECT_LT(diff(farC, DemoLayout::fogColor()), diff(nearC, DemoLayout::fogColor()));
    EXPECT_GT(farC.b - farC.r, nearC.b - nearC.r + 0.2f);

    // Switching the camera's fog off shows the far box in its own colour again.
    cam->gameObject().getComponent<HeightFog>()->setEnabled(false);
    Texture clear = frame();
    Color farClear = at(clear, farS);
    EXPECT_GT(farClear.r - farClear.b, 0.25f);
}

TEST_F(Render, BatchedAndUnbatchedDrawTheSamePicture) {
    camera({0, 5, -12}, {15, 0, 0});
    std::shared_ptr<Material> mats[3] = {unlit({1, 0, 0, 1}), unlit({0, 1, 0, 1}), unlit({0, 0, 1, 1})};
    mats[1]->unlit = false;
    int n = 0;
    for (int x = -6; x <= 6; ++x)
        for (int z = 0; z < 20; ++z) box({x * 1.5f, 0, z * 2.f}, mats[n++ % 3], Vec3(0.8f));
    for (int i = 0; i < 10; ++i) box({0, 0, -30.f - i}, mats[0]);  // behind the camera
    auto& rw = RenderWorld::of(*w);

    rw.batching = true;
    Texture batched = frame();
    RenderStats b = display_->stats();
    rw.batching = false;
    Texture single = frame();
    RenderStats s = display_->stats();

    EXPECT_GE(b.culled, 10);  // those behind, and the row ends outside the view
    EXPECT_EQ(s.culled, b.culled);
    EXPECT_EQ(b.instances, s.instances);
    EXPECT_EQ(b.drawCalls, 3);  // one per mesh + material
    EXPECT_EQ(s.drawCalls, s.instances);
    EXPECT_EQ(b.triangles, s.triangles);
    ASSERT_EQ(batched.rgba.size(), single.rgba.size());
    int differing = 0;
    for (std::size_t i = 0; i < batched.rgba.size(); ++i) differing += std::abs(batched.rgba[i] - single.rgba[i]) > 1;
    EXPECT_EQ(differing, 0);
}

TEST_F(Render, TransparentItemsBlendBackToFrontAndKeepWhatIsBehind) {
    camera({0, 0, -5});
    auto sprite = [&](const Vec3& pos, const Color& c) -> SpriteRenderer& {
        auto& go = w->create("sprite");
        go.transform().setPosition(pos);
        auto& s = go.addComponent<SpriteRenderer>();
        s.color = c;
        s.size = {2, 2};
        return s;
    };
    // Made near first: the pass must sort, not keep creation order.
    auto& red = sprite({0, 0, 0}, {1, 0, 0, 0.6f});
    auto& blue = sprite({0, 0, 2}, {0, 0, 1, 0.6f});
    Vec3 centre{kW / 2.f, kH / 2.f, 0};
    Color c = at(frame(), centre);
    EXPECT_GT(c.r, c.b);  // red over blue
    EXPECT_GT(c.b, 0.1f);  // blue shows through
    red.transform().setPosition({0, 0, 4});
    c = at(frame(), centre);
    EXPECT_GT(c.b, c.r);

    // An opaque box behind a fading (transparent) material still shows.
    blue.gameObject().setActive(false);
    red.gameObject().setActive(false);
    box({0, 0, 6}, unlit({0, 1, 0, 1}), Vec3(3));
    auto fade = unlit({1, 1, 1, 1});
    box({0, 0, 1}, fade, {2, 2, 0.1f});
    EXPECT_GT(at(frame(), centre).r, 0.95f);  // opaque white in front
    fade->setColor("_Color", {1, 1, 1, 0.3f});
    c = at(frame(), centre);
    EXPECT_GT(c.g, 0.95f);
    EXPECT_NEAR(c.r, 0.3f, 0.02f);

    // A particle system draws in the same pass.
    auto& fx = w->create("fx").addComponent<ParticleSystem>();
    fx.stop(false, true);
    fx.startSpeed = {0, 0};
    fx.startSize = {3, 3};
    fx.startColor = {1, 0, 1, 1};
    fx.shape = EmitShape::Point;
    fx.emit(1);
    c = at(frame(), centre);
    EXPECT_GT(c.r, 0.9f);
    EXPECT_GT(c.b, 0.9f);
}

TEST_F(Render, SharedMaterialTextureSwapShowsOnEveryRendererNextFrame) {
    camera({0, 0, -5});
    auto level = std::make_shared<Material>();
    level->unlit = true;
    level->mainTexture.ptr = Texture::solid({1, 0, 0, 1});
    auto& left = box({-1, 0, 0}, level);
    auto& right = box({1, 0, 0}, level);
    Camera& cam = *Camera::main();
    Vec3 l = cam.worldToScreenPoint(left.transform().position() - Vec3(0, 0, 0.5f));
    Vec3 r = cam.worldToScreenPoint(right.transform().position() - Vec3(0, 0, 0.5f));
    Texture img = frame();
    EXPECT_GT(at(img, l).r, 0.95f);
    EXPECT_GT(at(img, r).r, 0.95f);

    auto look2 = Texture::solid({0, 0, 1, 1});
    level->mainTexture.ptr = look2;
    img = frame();
    EXPECT_GT(at(img, l).b, 0.95f);
    EXPECT_GT(at(img, r).b, 0.95f);

    // Editing a texture's pixels shows once it is touched.
    look2->setPixel(0, 0, {0, 1, 0, 1});
    look2->touch();
    EXPECT_GT(at(frame(), l).g, 0.95f);

    // An instanced material changes one renderer only.
    right.material().color = {0, 0, 0, 1};
    img = frame();
    EXPECT_GT(at(img, l).g, 0.95f);
    EXPECT_LT(at(img, r).g, 0.05f);
}

TEST_F(Render, UiOverlayUsesTopLeftPixelsScissorsAndStraightAlpha) {
    camera({0, 0, -5}).backgroundColor = {0, 0, 1, 1};
    display_->render(*w);
    UiDrawList ui;
    auto quad = [&](float x0, float y0, float x1, float y1, Color c) {
        auto base = static_cast<std::uint32_t>(ui.vertices.size());
        ui.vertices.push_back({{x0, y0}, {0, 0}, c});
        ui.vertices.push_back({{x1, y0}, {1, 0}, c});
        ui.vertices.push_back({{x1, y1}, {1, 1}, c});
        ui.vertices.push_back({{x0, y1}, {0, 1}, c});
        ui.indices.insert(ui.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    quad(10, 20, 110, 70, {1, 0, 0, 1});
    quad(200, 300, 300, 400, {1, 1, 1, 0.5f});
    ui.batches.push_back({nullptr, 0, 6, {10, 20, 50, 50}});  // clipped to 50 x 50
    ui.batches.push_back({nullptr, 6, 6, {}});
    display_->renderer().drawUi(ui, display_->target());
    Texture img = display_->capture();
    EXPECT_GT(img.pixel(15, 25).r, 0.95f);  // rows top to bottom, like the UI
    EXPECT_LT(img.pixel(15, 25).b, 0.05f);
    EXPECT_LT(img.pixel(80, 25).r, 0.05f);  // outside the scissor
    EXPECT_LT(img.pixel(15, 75).r, 0.05f);
    Color half = img.pixel(250, 350);
    EXPECT_NEAR(half.r, 0.5f, 0.02f);  // white at half alpha over blue
    EXPECT_NEAR(half.b, 1.f, 0.02f);
}

// The UI module's own draw list lands where its layout says: canvas y up, screen rows top down.
TEST_F(Render, CanvasImagesDrawOverTheFrame) {
    camera({0, 0, -5}).backgroundColor = {0, 0, 1, 1};
    auto& canvas = w->create("Canvas");
    canvas.addComponent<Canvas>();
    auto& panel = w->create("Top half", &canvas.transform());
    auto& rect = panel.addComponent<RectTransform>();
    rect.setAnchors({0, 0.5f}, {1, 1});
    rect.setSizeDelta({0, 0});
    panel.addComponent<Image>().color = {1, 0, 0, 1};
    w->step(1.0 / 60);
    Texture img = frame();
    EXPECT_GT(img.pixel(kW / 2, kH / 4).r, 0.95f);
    EXPECT_GT(img.pixel(kW / 2, kH * 3 / 4).b, 0.95f);
    EXPECT_LT(img.pixel(kW / 2, kH * 3 / 4).r, 0.05f);
}

// A text's pixels go once the renderer has them; it keeps drawing from its copy until the image changes.
TEST_F(Render, ReleasedPixelsKeepDrawingUntilTheImageChanges) {
    camera({0, 0, -5}).backgroundColor = {0, 0, 1, 1};
    auto& canvas = w->create("Canvas");
    canvas.addComponent<Canvas>();
    auto& panel = w->create("Label", &canvas.transform());
    auto& rect = panel.addComponent<RectTransform>();
    rect.setAnchors({0, 0.5f}, {1, 1});
    rect.setSizeDelta({0, 0});
    auto tex = Texture::create(4, 4, {0, 1, 0, 1});
    tex->releaseAfterUpload = true;
    panel.addComponent<Image>().sprite.ptr = Sprite::of(tex);
    w->step(1.0 / 60);
    EXPECT_GT(frame().pixel(kW / 2, kH / 4).g, 0.95f);
    EXPECT_TRUE(tex->rgba.empty());
    w->step(1.0 / 60);
    Texture again = frame();
    EXPECT_GT(again.pixel(kW / 2, kH / 4).g, 0.95f);
    EXPECT_LT(again.pixel(kW / 2, kH / 4).r, 0.05f);  // not drawn white from missing pixels
    tex->rgba.assign(4 * 4 * 4, 255);
    for (std::size_t i = 1; i < tex->rgba.size(); i += 4) tex->rgba[i] = tex->rgba[i + 1] = 0;  // red
    tex->touch();
    w->step(1.0 / 60);
    Texture red = frame();
    EXPECT_GT(red.pixel(kW / 2, kH / 4).r, 0.95f);
    EXPECT_LT(red.pixel(kW / 2, kH / 4).g, 0.05f);
}

}  // namespace
}  // namespace sb
