/*
 * Builds the triangles for images: plain, nine-slice and partly filled. Image::populate() picks
 * the shape by type and passes filled images to buildFill(), which emits a cut quad for straight
 * fills or calls radialFill() for angular ones. These all append to a UiGeometry through quad()
 * and fan(), with texture coordinates following the position in the rectangle, so a partial fill
 * reveals the picture instead of squeezing it. Positions have y up while v runs down, and
 * triangles are kept counter-clockwise.
 */
#include "engine/ui/image.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace sb {

Vec2 uvAt(const UiRect& r, Vec4 uv, Vec2 p) {
    // A side of zero length maps to 0 instead of dividing by zero.
    const Vec2 s{r.size.x != 0 ? (p.x - r.min.x) / r.size.x : 0.f, r.size.y != 0 ? (p.y - r.min.y) / r.size.y : 0.f};
    // y up in the rect, v down in the texture: the rect's top is v0.
    return {uv.x + s.x * (uv.z - uv.x), uv.w + s.y * (uv.y - uv.w)};
}

void UiGeometry::quad(Vec2 min, Vec2 max, Vec4 uv, const Color& c) {
    // Indices count from the vertices already present, so several shapes can share one geometry.
    const auto base = static_cast<std::uint32_t>(vertices.size());
    vertices.push_back({{min.x, min.y}, {uv.x, uv.w}, c});
    vertices.push_back({{max.x, min.y}, {uv.z, uv.w}, c});
    vertices.push_back({{max.x, max.y}, {uv.z, uv.y}, c});
    vertices.push_back({{min.x, max.y}, {uv.x, uv.y}, c});
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void UiGeometry::fan(std::span<const Vec2> pts, const UiRect& rect, Vec4 uv, const Color& c) {
    if (pts.size() < 3) return;
    const auto base = static_cast<std::uint32_t>(vertices.size());
    for (const auto& p : pts) vertices.push_back({p, uvAt(rect, uv, p), c});
    // n points give n - 2 triangles, all sharing the first point.
    for (std::uint32_t i = 1; i + 1 < pts.size(); ++i) indices.insert(indices.end(), {base, base + i, base + i + 1});
}

float UiGeometry::area() const {
    float a = 0;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const Vec2 p = vertices[indices[i]].pos, q = vertices[indices[i + 1]].pos, r = vertices[indices[i + 2]].pos;
        a += 0.5f * ((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y));
    }
    return a;
}

namespace {

constexpr float kPi = 3.14159265358979f;

float normDeg(float a) {
    // fmod keeps the sign of its input, so -90 stays -90 here and becomes 270 below.
    a = std::fmod(a, 360.f);
    return a < 0 ? a + 360.f : a;
}

// Where a ray from `c` (inside or on the edge of `r`) leaves `r`.
Vec2 exitPoint(const UiRect& r, Vec2 c, float deg) {
    const float rad = deg * kPi / 180.f;
    Vec2 d{std::cos(rad), std::sin(rad)};
    // Rounding can make cos(90 degrees) a tiny negative number. From a point on the left edge,
    // that would give tx = 0 and stop the ray at its start instead of at the top corner.
    if (std::abs(d.x) < 1e-6f) d.x = 0;
    if (std::abs(d.y) < 1e-6f) d.y = 0;
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float tx = d.x > 0 ? (r.max().x - c.x) / d.x : d.x < 0 ? (r.min.x - c.x) / d.x : inf;
    const float ty = d.y > 0 ? (r.max().y - c.y) / d.y : d.y < 0 ? (r.min.y - c.y) / d.y : inf;
    // The nearer of the two side crossings is where the ray leaves. A ray that points outwards
    // from an edge gives 0 and stays at `c`.
    const float t = std::max(0.f, std::min(tx, ty));
    return {std::clamp(c.x + d.x * t, r.min.x, r.max().x), std::clamp(c.y + d.y * t, r.min.y, r.max().y)};
}

// The part of `r` swept from `startDeg` by `sweepDeg` (negative: clockwise) about `c`, as a fan.
void radialFill(UiGeometry& out, const UiRect& r, Vec4 uv, const Color& col, Vec2 c, float startDeg, float sweepDeg) {
    const float total = std::abs(sweepDeg);
    if (total <= 0) return;
    const float dir = sweepDeg < 0 ? -1.f : 1.f;
    // Fixed-size buffers: at most the four corners lie inside a sweep.
    std::pair<float, Vec2> corners[4];  // (distance along the sweep, corner)
    std::size_t nc = 0;
    const Vec2 cs[4] = {r.min, {r.max().x, r.min.y}, r.max(), {r.min.x, r.max().y}};
    for (const auto& k : cs) {
        // When the centre is itself a corner, as in a 90 degree fill, that corner has no direction
        // from it.
        if (glm::length(k - c) < 1e-5f) continue;
        const float ang = std::atan2(k.y - c.y, k.x - c.x) * 180.f / kPi;
        // Measures in the direction of travel: from 90 going clockwise, a corner at 45 degrees
        // lies (45 - 90) * -1 = 45 along.
        const float along = normDeg((ang - startDeg) * dir);
        // Corners at either end of the sweep are left out because exitPoint() already supplies
        // those points.
        if (along > 1e-4f && along < total - 1e-4f) corners[nc++] = {along, k};
    }
    for (std::size_t i = 1; i < nc; ++i)  // insertion sort of up to four
        for (std::size_t j = i; j > 0 && corners[j].first < corners[j - 1].first; --j) std::swap(corners[j], corners[j - 1]);
    // Room for the centre, the start, four corners and the end.
    Vec2 pts[7];
    std::size_t np = 0;
    pts[np++] = c;
    pts[np++] = exitPoint(r, c, startDeg);
    for (std::size_t i = 0; i < nc; ++i) pts[np++] = corners[i].second;
    pts[np++] = exitPoint(r, c, startDeg + sweepDeg);
    // The centre stays first, since fan() builds its triangles from it; only the outline is
    // reversed.
    if (sweepDeg < 0) std::reverse(pts + 1, pts + np);  // keep the fan counter-clockwise
    // Past 180 degrees the outline is no longer convex, but the fan still covers it because every
    // outline point is visible from the centre.
    out.fan({pts, np}, r, uv, col);
}

}  // namespace

void buildFill(UiGeometry& out, const UiRect& r, Vec4 uv, const Color& c, FillMethod method, int origin, float amount,
               bool clockwise) {
    // Repeats the clamp of setFillAmount() because reflect() exposes the field directly. NaN and
    // infinity count as empty.
    amount = std::clamp(std::isfinite(amount) ? amount : 0.f, 0.f, 1.f);
    if (amount <= 0) return;
    const Vec2 mn = r.min, mx = r.max();
    switch (method) {
        case FillMethod::Horizontal: {
            const float w = r.size.x * amount;
            // With a width of 200 and an amount of 0.25, origin 1 covers the right 50 units; other
            // origins cover the left 50.
            const Vec2 a = origin == 1 ? Vec2(mx.x - w, mn.y) : mn;
            const Vec2 b = origin == 1 ? mx : Vec2(mn.x + w, mx.y);
            const Vec2 ua = uvAt(r, uv, a), ub = uvAt(r, uv, b);
            // `a` is the bottom corner, so its v is the lower edge of the picture, while quad()
            // expects the top v first.
            out.quad(a, b, {ua.x, ub.y, ub.x, ua.y}, c);
            return;
        }
        case FillMethod::Vertical: {
            const float h = r.size.y * amount;
            const Vec2 a = origin == 1 ? Vec2(mn.x, mx.y - h) : mn;
            const Vec2 b = origin == 1 ? mx : Vec2(mx.x, mn.y + h);
            const Vec2 ua = uvAt(r, uv, a), ub = uvAt(r, uv, b);
            out.quad(a, b, {ua.x, ub.y, ub.x, ua.y}, c);
            return;
        }
        case FillMethod::Radial360: {
            if (amount >= 1) {
                out.quad(mn, mx, uv, c);
                return;
            }
            static constexpr float kStart[4] = {270, 0, 90, 180};  // bottom, right, top, left
            const float start = kStart[std::clamp(origin, 0, 3)];
            // Origin 2 at amount 0.25 clockwise goes from 90 to 0 degrees, which fills the top
            // right quarter.
            radialFill(out, r, uv, c, r.center(), start, (clockwise ? -360.f : 360.f) * amount);
            return;
        }
        case FillMethod::Radial180: {
            // Centre on an edge's middle, sweeping the half facing into the rect.
            static constexpr Vec2 kCentre[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
            static constexpr float kInward[4] = {90, 0, 270, 180};
            const int o = std::clamp(origin, 0, 3);
            // Starts along the edge, a quarter turn from the inward direction. Origin 0 clockwise
            // starts at 180, so amount 0.5 ends at 90 and fills the left half.
            const float start = clockwise ? kInward[o] + 90 : kInward[o] - 90;
            radialFill(out, r, uv, c, r.at(kCentre[o]), start, (clockwise ? -180.f : 180.f) * amount);
            return;
        }
        case FillMethod::Radial90: {
            static constexpr Vec2 kCorner[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            static constexpr float kInward[4] = {45, 315, 225, 135};
            const int o = std::clamp(origin, 0, 3);
            // Starts on one side of the corner and ends on the other at full amount: origin 0
            // clockwise goes from 90 to 0 degrees.
            const float start = clockwise ? kInward[o] + 45 : kInward[o] - 45;
            radialFill(out, r, uv, c, r.at(kCorner[o]), start, (clockwise ? -90.f : 90.f) * amount);
            return;
        }
    }
}

void Image::reflect(Fields& f) {
    reflectGraphic(f);
    f.field("sprite", sprite);
    f.field("type", type);
    f.field("fillMethod", fillMethod);
    f.field("fillOrigin", fillOrigin);
    f.field("fillAmount", fillAmount);
    f.field("fillClockwise", fillClockwise);
    f.field("fillCenter", fillCenter);
    f.field("preserveAspect", preserveAspect);
}

void Image::setFillAmount(float v) { fillAmount = std::clamp(std::isfinite(v) ? v : 0.f, 0.f, 1.f); }

std::shared_ptr<Texture> Image::mainTexture() const { return sprite ? sprite->texture : nullptr; }

Vec2 Image::nativeSize() const {
    if (!sprite || !sprite->texture) return {0, 0};
    const Sprite& s = *sprite.get();
    const float ppu = s.pixelsPerUnit > 0 ? s.pixelsPerUnit : 100.f;
    // abs() lets a sprite with mirrored uv keep a positive size. A 256-pixel-wide texture with u
    // from 0.25 to 0.5 gives 64 pixels, which is 32 units at 200 pixels per unit.
    const Vec2 px{std::abs(s.uv.z - s.uv.x) * float(s.texture->width), std::abs(s.uv.w - s.uv.y) * float(s.texture->height)};
    return px * (100.f / ppu);
}

void Image::setNativeSize() {
    const Vec2 n = nativeSize();
    // Without a sprite or texture the size is zero, and the rectangle is left as it was.
    if (n.x <= 0 || n.y <= 0) return;
    if (auto* rt = gameObject().getComponent<RectTransform>()) {
        rt->anchorMax = rt->anchorMin;
        rt->sizeDelta = n;
    }
}

void Image::populate(UiGeometry& out, const UiRect& rect, float) {
    const Vec4 uv = sprite ? sprite->uv : Vec4(0, 0, 1, 1);
    if (rect.size.x <= 0 || rect.size.y <= 0) return;
    switch (type) {
        case ImageType::Filled:
            buildFill(out, rect, uv, color, fillMethod, fillOrigin, fillAmount, fillClockwise);
            return;
        case ImageType::Sliced: {
            // With no texture there are no borders to measure, so it is drawn as a single quad
            // below.
            if (!sprite || !sprite->texture) break;
            const Sprite& s = *sprite.get();
            const float ppu = s.pixelsPerUnit > 0 ? s.pixelsPerUnit : 100.f;
            // Borders in canvas units: left, bottom, right, top.
            Vec4 b = s.border * (100.f / ppu);
            // Borders that do not fit shrink together: 30 + 30 in a width of 40 scale by 2/3 to 20
            // each, and the empty middle column is skipped in the loop.
            const float sx = b.x + b.z > rect.size.x ? rect.size.x / (b.x + b.z) : 1.f;
            const float sy = b.y + b.w > rect.size.y ? rect.size.y / (b.y + b.w) : 1.f;
            b.x *= sx;
            b.z *= sx;
            b.y *= sy;
            b.w *= sy;
            const float tw = float(s.texture->width), th = float(s.texture->height);
            const float xs[4] = {rect.min.x, rect.min.x + b.x, rect.max().x - b.z, rect.max().x};
            const float ys[4] = {rect.min.y, rect.min.y + b.y, rect.max().y - b.w, rect.max().y};
            // Uses the unshrunk border in texture pixels, so a shrunk corner shows its whole
            // picture at a smaller size.
            const float bu[4] = {uv.x, uv.x + s.border.x / tw, uv.z - s.border.z / tw, uv.z};
            // v runs down: bottom row of the rect is v1.
            const float bv[4] = {uv.w, uv.w - s.border.y / th, uv.y + s.border.w / th, uv.y};
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    if (i == 1 && j == 1 && !fillCenter) continue;
                    if (xs[i + 1] - xs[i] <= 0 || ys[j + 1] - ys[j] <= 0) continue;
                    // Row j runs upwards, so its top edge takes bv[j + 1], the smaller v in an
                    // unmirrored sprite.
                    out.quad({xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {bu[i], bv[j + 1], bu[i + 1], bv[j]}, color);
                }
            return;
        }
        case ImageType::Simple:
        case ImageType::Tiled:
            break;
    }
    UiRect r = rect;
    if (preserveAspect) {
        const Vec2 n = nativeSize();
        if (n.x > 0 && n.y > 0) {
            // The smaller ratio fits both sides: a 100 x 50 sprite in 200 x 200 gets k = 2 and is
            // drawn 200 x 100, centred. Filled images and textured sliced ones return earlier and
            // ignore preserveAspect.
            const float k = std::min(rect.size.x / n.x, rect.size.y / n.y);
            r.size = n * k;
            r.min = rect.center() - r.size * 0.5f;
        }
    }
    out.quad(r.min, r.max(), uv, color);
}

}  // namespace sb
