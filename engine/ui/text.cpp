/*
 * Draws a string as one textured quad. populate works out the pixel size and wrap width, compares
 * them and the other text settings with the key of the last rasterisation, and rebuilds the
 * texture only on a difference. The quad is then sized from the texture and placed by the
 * alignment. Disabling drops both texture and key, so the next populate starts afresh.
 */
#include "engine/ui/text.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/ui/font.h"

namespace sb {

namespace {
std::atomic<std::uint64_t> g_renders{0};
}

std::uint64_t Text::totalRenderCount() { return g_renders.load(); }

// Texture, key and counters are left at their defaults, so the copy rasterises for itself on its
// first populate.
Text::Text(const Text& o)
    : GraphicOf<Text>(o),
      text(o.text),
      font(o.font),
      fontSize(o.fontSize),
      fontStyle(o.fontStyle),
      alignment(o.alignment),
      lineSpacing(o.lineSpacing),
      wrap(o.wrap) {}

void Text::reflect(Fields& f) {
    reflectGraphic(f);
    f.field("text", text);
    f.field("font", font);
    f.field("fontSize", fontSize);
    f.field("fontStyle", fontStyle);
    f.field("alignment", alignment);
    f.field("lineSpacing", lineSpacing);
    f.field("wrap", wrap);
}

void Text::populate(UiGeometry& out, const UiRect& rect, float scale) {
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    if (text.empty()) return;
    const int a = std::clamp(static_cast<int>(alignment), 0, 8);
    // The anchors are numbered row by row, three to a row: MiddleRight is 5, giving column 2 and
    // row 1.
    const int column = a % 3, row = a / 3;
    const bool bold = fontStyle == FontStyle::Bold || fontStyle == FontStyle::BoldItalic;
    // Compared field by field against the last rasterisation, so an unchanged text copies no string.
    const bool boldFile = bold && font == kDefaultFont;
    const int pixelSize = std::max(1, static_cast<int>(std::lround(float(fontSize) * scale)));
    // Zero stands for no wrapping, so a very narrow rectangle is held at 1 pixel. A width of 100.7
    // at scale 1.5 is 151.05 and wraps at 151.
    const int wrapWidth = wrap ? std::max(1, static_cast<int>(std::floor(rect.size.x * scale))) : 0;
    const bool same = rendered_ && key_.text == text && (boldFile ? key_.font == kDefaultBoldFont : key_.font == font) &&
                      key_.pixelSize == pixelSize && key_.style == static_cast<int>(fontStyle) && key_.align == column &&
                      key_.wrapWidth == wrapWidth && key_.lineSpacing == lineSpacing;
    if (!same) {
        if (!texture_) {
            texture_ = std::make_shared<Texture>();
            texture_->releaseAfterUpload = true;  // drawn from the GPU copy; about 100 KB a label
        }
        key_.text = text;
        key_.font = boldFile ? std::string(kDefaultBoldFont) : font;
        key_.pixelSize = pixelSize;
        key_.style = static_cast<int>(fontStyle);
        key_.align = column;
        key_.wrapWidth = wrapWidth;
        key_.lineSpacing = lineSpacing;
        TextLayout layout;
        layout.font = key_.font;
        layout.pixelSize = pixelSize;
        layout.bold = bold && !boldFile;  // the bold file needs no synthetic bold
        layout.italic = fontStyle == FontStyle::Italic || fontStyle == FontStyle::BoldItalic;
        layout.align = column;
        layout.lineSpacing = lineSpacing;
        layout.wrapWidth = wrapWidth;
        rasterizeText(text, layout, *texture_);
        rendered_ = true;
        renderedScale_ = scale;
        ++renders_;
        ++g_renders;
    }
    if (!texture_ || texture_->width <= 0 || texture_->height <= 0) return;
    // Texture pixels go back to canvas units by the scale they were made at: 300 pixels at scale
    // 1.5 are 200 units wide.
    const Vec2 size{float(texture_->width) / renderedScale_, float(texture_->height) / renderedScale_};
    renderedSize_ = size;
    Vec2 min;
    min.x = column == 0 ? rect.min.x : column == 1 ? rect.center().x - size.x * 0.5f : rect.max().x - size.x;
    // The y axis points up here, so the upper row hangs the block from the rectangle's max y.
    min.y = row == 0 ? rect.max().y - size.y : row == 1 ? rect.center().y - size.y * 0.5f : rect.min.y;
    out.quad(min, min + size, {0, 0, 1, 1}, color);
}

void Text::onDisable() { releasePixels(); }

void Text::releasePixels() {
    // The renderer frees its copy once the last holder of the texture lets go of it.
    texture_.reset();
    // Without a texture the old key must not match, or an unchanged text would stay blank when
    // enabled again.
    rendered_ = false;
    key_ = {};
}

}  // namespace sb
