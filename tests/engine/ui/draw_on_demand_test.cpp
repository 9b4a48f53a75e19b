// The UI does its layout and draw-list work only for the frames someone draws or hit tests, and what is
// drawn is still the frame's own state.
#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_fixture.h"

namespace sb::test {
namespace {

class DrawOnDemandTest : public UiFixture {
protected:
    Text& label(const std::string& s, GameObject* parent = nullptr) {
        auto& rt = element("label", {0, 0}, {0.5f, 0.5f}, {500, 1500}, {600, 200}, parent);
        Text& t = rt.gameObject().addComponent<Text>();
        t.text = s;
        t.fontSize = 40;
        return t;
    }
    // Screen bounds of the vertices of graphic `i` (4 vertices each) in the draw list.
    static Vec4 quadBounds(const UiDrawList& dl, std::size_t i) {
        Vec4 b{1e9f, 1e9f, -1e9f, -1e9f};
        for (std::size_t k = 4 * i; k < 4 * i + 4; ++k) {
            const Vec2 p = dl.vertices.at(k).pos;
            b = {std::min(b.x, p.x), std::min(b.y, p.y), std::max(b.z, p.x), std::max(b.w, p.y)};
        }
        return b;
    }
};

TEST_F(DrawOnDemandTest, UndrawnFramesBuildNothingAndTheNextDrawShowsTheLatestState) {
    Image& img = box("box", {500, 1000}, {100, 100});
    Text& t = label("first");
    const std::uint64_t rendersBefore = Text::totalRenderCount();
    stepUndrawn(5);
    EXPECT_EQ(ui().drawListBuilds(), 0u);
    EXPECT_EQ(ui().layoutCount(), 0u);
    EXPECT_EQ(t.renderCount(), 0u);
    EXPECT_EQ(Text::totalRenderCount(), rendersBefore);

    t.setText("second");
    RectTransform& rt = *img.gameObject().getComponent<RectTransform>();
    rt.anchoredPosition = {300, 1000};
    stepUndrawn(3);
    EXPECT_EQ(rt.screenBounds(), Vec4(250, 950, 350, 1050));  // reading a result lays out
    EXPECT_EQ(ui().layoutCount(), 1u);
    const UiDrawList& dl = ui().drawList();
    EXPECT_EQ(ui().layoutCount(), 1u);
    EXPECT_EQ(ui().drawListBuilds(), 1u);
    EXPECT_EQ(t.renderCount(), 1u);  // only the string that is drawn
    ASSERT_EQ(dl.vertices.size(), 8u);
    EXPECT_EQ(quadBounds(dl, 0), Vec4(250, 950, 350, 1050));
    ui().drawList();
    EXPECT_EQ(ui().drawListBuilds(), 1u);  // asked twice in one frame, built once

    // Drawn like that again: the same pixels, no second rasterisation.
    const auto tex = t.mainTexture();
    const auto version = tex->version;
    step();
    EXPECT_EQ(ui().drawListBuilds(), 2u);
    EXPECT_EQ(t.renderCount(), 1u);
    EXPECT_EQ(tex->version, version);
    t.setText("third");
    stepUndrawn();
    EXPECT_EQ(t.renderCount(), 1u);
    step();
    EXPECT_EQ(t.renderCount(), 2u);
    EXPECT_GT(tex->version, version);
}

TEST_F(DrawOnDemandTest, AMovedOrResizedParentMovesItsChildren) {
    auto& parent = element("parent", {0, 0}, {0.5f, 0.5f}, {500, 1000}, {400, 400});
    Image& child = box("child", {100, 100}, {100, 100}, &parent.gameObject());  // parent-local centre
    step();
    ASSERT_EQ(ui().drawList().vertices.size(), 4u);
    EXPECT_EQ(quadBounds(ui().drawList(), 0), Vec4(350, 1050, 450, 1150));
    EXPECT_EQ(ui().raycast({400, 1100}), &child);

    const struct {
        const char* label;
        std::function<void()> change;
        Vec4 bounds;  // screen
    } cases[] = {
        {"anchored position", [&] { parent.anchoredPosition = {600, 900}; }, {450, 1150, 550, 1250}},
        {"transform position", [&] { parent.transform().setLocalPosition({-100, 0, 0}); }, {350, 1150, 450, 1250}},
        {"size about the pivot", [&] { parent.sizeDelta = {600, 400}; }, {250, 1150, 350, 1250}},
        {"scale", [&] { parent.transform().setLocalScale({2, 2, 1}); }, {0, 1200, 200, 1400}},
    };
    for (const auto& c : cases) {
        c.change();
        step();
        ASSERT_EQ(ui().drawList().vertices.size(), 4u) << c.label;
        EXPECT_EQ(quadBounds(ui().drawList(), 0), c.bounds) << c.label;
        const Vec2 centre{(c.bounds.x + c.bounds.z) / 2, (c.bounds.y + c.bounds.w) / 2};
        EXPECT_EQ(ui().raycast(centre), &child) << c.label;
        EXPECT_EQ(ui().raycast({400, 1100}), nullptr) << c.label;
    }
    parent.gameObject().setActive(false);
    stepUndrawn();
    EXPECT_EQ(ui().raycast({100, 1300}), nullptr);  // hit tests lay out what the frame left undone
    EXPECT_TRUE(ui().drawList().vertices.empty());
}

TEST_F(DrawOnDemandTest, TwoWorldsEachReadTheirOwnFrame) {
    RectTransform& mine = element("mine", {0, 0}, {0.5f, 0.5f}, {500, 1000}, {100, 100});
    stepUndrawn();
    {
        WorldScope other;
        input().setScreenSize({500, 500});
        GameObject& c = other->create("Canvas");
        c.addComponent<Canvas>().referenceResolution = {500, 500};
        RectTransform& theirs = other->create("theirs", &c.transform()).addComponent<RectTransform>();
        theirs.anchorMin = theirs.anchorMax = {0, 0};
        theirs.anchoredPosition = {100, 100};
        theirs.sizeDelta = {20, 20};
        other->step(kStep);
        EXPECT_EQ(theirs.screenBounds(), Vec4(90, 390, 110, 410));
        EXPECT_EQ(mine.screenBounds(), Vec4(450, 950, 550, 1050));
        mine.anchoredPosition = {100, 100};
        other->step(kStep);
        EXPECT_EQ(theirs.screenBounds(), Vec4(90, 390, 110, 410));
    }
    stepUndrawn();
    EXPECT_EQ(mine.screenBounds(), Vec4(50, 1850, 150, 1950));
}

// Game code changing the UI inside a frame, from update() and from lateUpdate().
struct HudWriter : ComponentOf<HudWriter> {
    static constexpr const char* kTypeName = "HudWriter";
    RectTransform* moved = nullptr;
    Text* score = nullptr;
    int frame = 0;
    void update() override {
        if (++frame == 3) moved->anchoredPosition = {200, 200};
    }
    void lateUpdate() override {
        if (frame == 3) score->setText("300");
    }
};

TEST_F(DrawOnDemandTest, AChangeMadeDuringAFrameShowsInThatFrame) {
    Image& img = box("box", {500, 1000}, {100, 100});
    Text& t = label("0");
    auto& writer = w->create("writer").addComponent<HudWriter>();
    writer.moved = img.gameObject().getComponent<RectTransform>();
    writer.score = &t;
    step(2);
    EXPECT_EQ(quadBounds(ui().drawList(), 0), Vec4(450, 950, 550, 1050));
    const Vec2 zeroSize = t.renderedSize();
    step();  // frame 3
    EXPECT_EQ(quadBounds(ui().drawList(), 0), Vec4(150, 1750, 250, 1850));
    EXPECT_EQ(t.renderCount(), 2u);
    EXPECT_GT(t.renderedSize().x, zeroSize.x);  // "300" is wider than "0"
}

TEST_F(DrawOnDemandTest, RoutingLaysOutOnlyToHitTestOrServeAPress) {
    Image& img = box("button", {500, 1000}, {200, 200});  // screen 400..600 x 900..1100
    Button& b = img.gameObject().addComponent<Button>();
    int clicks = 0;
    b.onClick.addListener([&] { ++clicks; });
    stepUndrawn();
    const auto layouts = [] { return ui().layoutCount(); };
    EXPECT_EQ(layouts(), 0u);

    // A finger down beside the button and steering: one layout for the press, none while it moves.
    input().play(InputScript().down(0, {100, 300}).move(1, {150, 300}).move(2, {200, 320}).move(3, {250, 300}).up(4));
    stepUndrawn(6);
    EXPECT_EQ(layouts(), 1u);
    EXPECT_FALSE(ui().pressStartedOnUi());

    // A press on the button is served with fresh layouts while it lasts, and clicks.
    img.gameObject().getComponent<RectTransform>()->anchoredPosition = {500, 400};  // screen y 1500..1700
    input().play(InputScript().down(0, {500, 1600}).move(1, {510, 1600}).up(2));
    stepUndrawn(4);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(layouts(), 4u);  // down, move, up
    EXPECT_TRUE(ui().pressStartedOnUi());

    // Asked from game code in a frame whose routing did not lay out.
    input().play(InputScript().down(0, {100, 300}).move(2, {100, 310}).up(4));
    stepUndrawn(2);
    img.gameObject().getComponent<RectTransform>()->anchoredPosition = {100, 1700};  // under the finger
    stepUndrawn();
    EXPECT_TRUE(ui().isPointerOverUi());
}

TEST_F(DrawOnDemandTest, AHiddenTextLetsGoOfItsPixelsAndComesBackTheSame) {
    Text& t = label("Score 120");
    step();
    const auto first = t.mainTexture();
    ASSERT_TRUE(first);
    const std::vector<std::uint8_t> pixels = first->rgba;
    const int width = first->width, height = first->height;
    // White glyph coverage in the alpha channel: solid inside the strokes, clear around them.
    int solid = 0, clear = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i] & pixels[i + 1] & pixels[i + 2], 255);
        solid += pixels[i + 3] == 255;
        clear += pixels[i + 3] == 0;
    }
    EXPECT_GT(solid, 50);
    EXPECT_GT(clear, width * height / 3);
    EXPECT_EQ(first->pixel(0, 0).a, 0.f);

    t.gameObject().setActive(false);
    step();
    EXPECT_FALSE(t.mainTexture());
    EXPECT_TRUE(ui().drawList().vertices.empty());
    t.gameObject().setActive(true);
    step();
    ASSERT_TRUE(t.mainTexture());
    EXPECT_EQ(t.renderCount(), 2u);
    EXPECT_EQ(t.mainTexture()->width, width);
    EXPECT_EQ(t.mainTexture()->height, height);
    EXPECT_EQ(t.mainTexture()->rgba, pixels);
    EXPECT_EQ(ui().drawList().batches.at(0).texture, t.mainTexture());

    t.setEnabled(false);
    EXPECT_FALSE(t.mainTexture());
}

}  // namespace
}  // namespace sb::test
