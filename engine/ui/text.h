#pragma once
// Text: a UTF-8 string drawn with a TrueType font (SDL2_ttf), the shipped DejaVu Sans by default.
// The string is rasterised white into a texture of its own at the screen's pixel size
// (fontSize x canvas scale) and tinted by the colour, so colour and alpha changes (tweens) cost nothing;
// the texture is made again only when the string, font, size, style, alignment, line spacing, wrap width
// or canvas scale change. Rasterising happens when the UI's draw list is built, so a text that is never
// drawn (headless runs) is never rasterised; a text that is disabled or whose object is deactivated lets
// go of its texture (and the renderer of its copy) and is rasterised again when next drawn. Lines break at '\n' and, with `wrap` on, between words that would pass the
// rectangle's width. The block is placed in the rectangle by `alignment` and may overflow it.
// A font that cannot be loaded is logged once and its texts draw nothing. Like every graphic, a text is
// a raycast target unless told otherwise; a press on a label still reaches the button it sits in.
#include <memory>
#include <string>

#include "engine/ui/graphic.h"

namespace sb {

enum class TextAnchor {
    UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
    MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
    LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
};
enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

inline constexpr const char* kDefaultFont = "fonts/DejaVuSans.ttf";
inline constexpr const char* kDefaultBoldFont = "fonts/DejaVuSans-Bold.ttf";

class Text : public GraphicOf<Text> {
public:
    static constexpr const char* kTypeName = "Text";

    std::string text;
    std::string font = kDefaultFont;  // asset path
    int fontSize = 14;                // canvas units
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1.f;
    bool wrap = true;

    void reflect(Fields& f) override;
    void onDisable() override;

    void setText(std::string s) { text = std::move(s); }
    const std::string& getText() const { return text; }

    std::shared_ptr<Texture> mainTexture() const override { return texture_; }
    void populate(UiGeometry& out, const UiRect& rect, float canvasScale) override;
    bool pixelSnap() const override { return true; }

    // How many times this text was rasterised (and, for all texts, since start-up).
    std::uint64_t renderCount() const { return renders_; }
    static std::uint64_t totalRenderCount();
    // Size of the rasterised block in canvas units at the last draw.
    Vec2 renderedSize() const { return renderedSize_; }

    Text() = default;
    Text(const Text& o);  // a copy renders its own texture

private:
    void releasePixels();
    struct Key {
        std::string text, font;
        int pixelSize = 0, style = 0, align = 0, wrapWidth = 0;
        float lineSpacing = 1;
        bool operator==(const Key&) const = default;
    };
    std::shared_ptr<Texture> texture_;
    Key key_;
    bool rendered_ = false;
    std::uint64_t renders_ = 0;
    Vec2 renderedSize_{0, 0};
    float renderedScale_ = 1;
};

}  // namespace sb
