#pragma once
// The rules a frame of the game must pass, whatever the screen: it is not almost one colour, and every
// text on it stands out from what is behind it (contrast 3:1 or more). The texts are read from the
// scene at the frame's step (their screen boxes and colours) and checked against the PNG.
//
// Header-only, like run_frames.h.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "support/run_frames.h"

namespace support {

struct ShownText {
    std::string name;
    std::string text;
    float x0, y0, x1, y1;  // screen pixels
    Rgb colour;
};

inline double luminance(const Rgb& c) {
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

inline double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The share of the frame taken by its most common colour (channels in steps of 16).
inline double topColourShare(const Frame& f) {
    std::map<int, long> bins;
    for (const Rgb& p : f.px) ++bins[(p.r / 16) << 8 | (p.g / 16) << 4 | (p.b / 16)];
    long top = 0;
    for (const auto& [bin, n] : bins) top = std::max(top, n);
    return f.px.empty() ? 0 : static_cast<double>(top) / static_cast<double>(f.px.size());
}

// What is behind a text: the pixels of its box that are far from the text's own colour. The text
// must stand out from the mean of them. `behind` counts them (few: the text fills its box), `ink` the
// pixels near the text's colour (none: something is drawn over the text, a dialog or its dimming).
inline double textContrast(const Frame& f, const ShownText& t, long& behind, long& ink) {
    double sum = 0;
    behind = 0;
    ink = 0;
    const int x0 = std::clamp(static_cast<int>(t.x0), 0, f.w - 1), x1 = std::clamp(static_cast<int>(t.x1), 0, f.w);
    const int y0 = std::clamp(static_cast<int>(t.y0), 0, f.h - 1), y1 = std::clamp(static_cast<int>(t.y1), 0, f.h);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb& p = f.at(x, y);
            if (std::abs(p.r - t.colour.r) + std::abs(p.g - t.colour.g) + std::abs(p.b - t.colour.b) < 120) {
                ++ink;
                continue;
            }
            sum += luminance(p);
            ++behind;
        }
    if (behind == 0) return 21;
    return contrast(luminance(t.colour), sum / static_cast<double>(behind));
}

// The opaque texts drawn now: active, not blank, not faded by a canvas group; `keep` picks by object.
template <class Keep>
std::vector<ShownText> shownTexts(Keep keep) {
    std::vector<ShownText> out;
    for (sb::GameObject* go : sb::world().allObjects()) {
        if (!go || go->destroyed() || !go->activeInHierarchy() || !keep(*go)) continue;
        auto* text = go->getComponent<sb::Text>();
        auto* rt = go->getComponent<sb::RectTransform>();
        if (!text || !rt || !text->enabled() || text->text.find_first_not_of(" \n") == std::string::npos ||
            text->color.a < 0.95f)
            continue;
        bool faded = false;
        for (sb::Transform* t = &go->transform(); t && !faded; t = t->parent())
            if (auto* g = t->gameObject().getComponent<sb::CanvasGroup>(); g && g->alpha < 0.95f) faded = true;
        if (faded) continue;
        const sb::Vec4 b = rt->screenBounds();
        out.push_back({go->name, text->text, b.x, b.y, b.z, b.w,
                       Rgb{static_cast<int>(text->color.r * 255), static_cast<int>(text->color.g * 255),
                           static_cast<int>(text->color.b * 255)}});
    }
    return out;
}

}  // namespace support
