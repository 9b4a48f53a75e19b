/*
 * Checks when a text is rendered to its texture, how that texture is placed and tinted, and what
 * happens at the limits of size and with a missing font. A label is changed, a frame is run, and
 * the outcome is read from the render count, the texture or the draw list. Text, size and style
 * live in the pixels, while colour and vertical placement live in the quad and cost no new
 * rendering.
 */
#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_fixture.h"

namespace sb::test {
namespace {

class TextTest : public UiFixture {
protected:
    // The label is 600 x 200 around the middle of the screen. Its text is not rendered until a
    // test runs a frame, so a test can still change fields first.
    Text& label(const std::string& s) {
        auto& rt = element("label", {0, 0}, {0.5f, 0.5f}, {500, 1000}, {600, 200});
        Text& t = rt.gameObject().addComponent<Text>();
        t.text = s;
        t.fontSize = 40;
        return t;
    }
};

TEST_F(TextTest, RasterisedOnlyWhenSomethingThatShowsChanges) {
    Text& t = label("Score 10");
    step();
    ASSERT_EQ(t.renderCount(), 1u);
    ASSERT_TRUE(t.mainTexture());
    const auto tex = t.mainTexture();
    EXPECT_GT(tex->width, 100);
    EXPECT_GT(tex->height, 30);
    // Four bytes are held for each pixel.
    EXPECT_EQ(tex->rgba.size(), std::size_t(tex->width) * tex->height * 4);
    const auto version = tex->version;

    step(3);
    t.setColor({1, 0, 0, 0.5f});  // tinted, not re-rendered
    t.setText("Score 10");
    step();
    EXPECT_EQ(t.renderCount(), 1u);
    EXPECT_EQ(tex->version, version);

    // Changes pile up on the same label, and each must cost exactly one rendering. Some are plain
    // assignments with no setter call, so the label has to notice them by itself.
    const struct {
        const char* label;
        std::function<void()> change;
    } changes[] = {
        {"text", [&] { t.setText("Score 20"); }},
        {"size", [&] { t.fontSize = 30; }},
        {"style", [&] { t.fontStyle = FontStyle::Bold; }},
        {"alignment column", [&] { t.alignment = TextAnchor::UpperRight; }},
        {"screen scale", [&] { input().setScreenSize({500, 1000}); }},
    };
    std::uint64_t expected = 1;
    for (const auto& c : changes) {
        c.change();
        // The second frame shows that a change is rendered once and not again while nothing moves.
        step(2);
        EXPECT_EQ(t.renderCount(), ++expected) << c.label;
    }
    EXPECT_EQ(t.mainTexture(), tex);  // the same texture object, new pixels
    EXPECT_GT(tex->version, version);
    t.alignment = TextAnchor::LowerRight;  // same column: only the placement moves
    step();
    EXPECT_EQ(t.renderCount(), expected);
}

TEST_F(TextTest, DrawsTintedQuadsPlacedByAlignment) {
    Text& t = label("Hi");
    t.color = {0, 1, 0, 1};
    t.alignment = TextAnchor::UpperLeft;
    step();
    const auto& dl = ui().drawList();
    ASSERT_EQ(dl.batches.size(), 1u);
    EXPECT_EQ(dl.batches[0].texture, t.mainTexture());
    // Two letters but four vertices: the block is drawn as one textured quad, not one per glyph.
    ASSERT_EQ(dl.vertices.size(), 4u);
    EXPECT_EQ(dl.vertices[0].color, (Color{0, 1, 0, 1}));
    // The label spans x 200..800, y 900..1100 on screen; upper left puts the block at its corner.
    float minX = 1e9f, minY = 1e9f;
    for (const auto& v : dl.vertices) minX = std::min(minX, v.pos.x), minY = std::min(minY, v.pos.y);
    EXPECT_FLOAT_EQ(minX, 200.f);
    EXPECT_FLOAT_EQ(minY, 900.f);

    t.alignment = TextAnchor::LowerRight;
    step();
    float maxX = 0, maxY = 0;
    for (const auto& v : ui().drawList().vertices) maxX = std::max(maxX, v.pos.x), maxY = std::max(maxY, v.pos.y);
    EXPECT_FLOAT_EQ(maxX, 800.f);
    EXPECT_FLOAT_EQ(maxY, 1100.f);
}

TEST_F(TextTest, WrapsLongLinesAndKeepsNewlines) {
    Text& t = label("one two three four five six seven eight nine ten");
    step();
    // The height is copied as a number because later renderings reuse the same texture object.
    const int wrappedHeight = t.mainTexture()->height;
    EXPECT_LE(t.mainTexture()->width, 600);
    t.wrap = false;
    step();
    EXPECT_GT(t.mainTexture()->width, 600);
    // With wrapping off the ten words form one line, so this is the height of a single line.
    const int lineHeight = t.mainTexture()->height;
    EXPECT_GT(wrappedHeight, lineHeight);
    t.setText("a\nb\nc");
    step();
    EXPECT_GT(t.mainTexture()->height, 2 * lineHeight);
}

TEST_F(TextTest, HugeTextsAreCutToTheTextureCap) {
    Text& t = label(std::string(20000, 'W'));
    t.wrap = false;
    step();
    EXPECT_LE(t.mainTexture()->width, 4096);
    // The lower bound shows that the text is cut close to the cap rather than dropped or shrunk.
    EXPECT_GT(t.mainTexture()->width, 4000);
    std::string lines;
    for (int i = 0; i < 5000; ++i) lines += "line\n";
    t.setText(lines);
    t.fontSize = 100000;  // clamped
    step();
    EXPECT_LE(t.mainTexture()->height, 4096);
}

TEST_F(TextTest, AMissingFontIsLoggedOnceAndDrawsNothing) {
    log::Capture capture;
    Text& t = label("x");
    t.font = "fonts/missing.ttf";
    step(3);
    // New text needs the font again, which must not log a second error.
    t.setText("y");
    step();
    EXPECT_TRUE(ui().drawList().vertices.empty());
    int errors = 0;
    for (const auto& l : capture.lines()) errors += l.text.find("fonts/missing.ttf") != std::string::npos;
    EXPECT_EQ(errors, 1);
}

}  // namespace
}  // namespace sb::test
