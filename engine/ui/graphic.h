#pragma once
// Graphics: UI elements that draw (images, texts). A graphic fills its object's rectangle; it is hit by
// the pointer where its rectangle is when `raycastTarget` is on, whatever its colour or alpha.
// The drawn colour is `color` times the tint of a control using it (pressed, disabled) times the alpha
// of enclosing canvas groups.
#include <memory>
#include <span>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/render/overlay.h"
#include "engine/render/texture.h"
#include "engine/ui/rect_transform.h"

namespace sb {

// Triangles of one graphic in its own local space (canvas units, y up); uv v runs down the texture.
struct UiGeometry {
    std::vector<UiVertex> vertices;
    std::vector<std::uint32_t> indices;
    void clear() {
        vertices.clear();
        indices.clear();
    }
    // An axis-aligned quad; uv = (u0, v0, u1, v1) with v0 at the top edge.
    void quad(Vec2 min, Vec2 max, Vec4 uv, const Color& c);
    // A convex polygon as a fan from its first point; uvs mapped from `rect` onto `uv`.
    void fan(std::span<const Vec2> points, const UiRect& rect, Vec4 uv, const Color& c);
    // Signed area of the triangles (positive for counter-clockwise ones), for checks.
    float area() const;
};

// The uv at a local point, mapping `rect` onto `uv` (v0 at the rect's top).
Vec2 uvAt(const UiRect& rect, Vec4 uv, Vec2 p);

class Graphic : public Component {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;

    void setColor(const Color& c) { color = c; }
    Color getColor() const { return color; }
    void setAlpha(float a) { color.a = a; }
    float getAlpha() const { return color.a; }

    // Texture of every triangle this graphic makes; null = untextured.
    virtual std::shared_ptr<Texture> mainTexture() const { return nullptr; }
    // Appends this graphic's triangles for `rect`; `canvasScale` is screen pixels per canvas unit.
    // Colours are `color` (the UI applies tint and group alpha).
    virtual void populate(UiGeometry& out, const UiRect& rect, float canvasScale) = 0;
    // Whether the UI should move the result to whole screen pixels (crisp text).
    virtual bool pixelSnap() const { return false; }

    // Set by the control using this graphic, each frame; white when none.
    const Color& tint() const { return tint_; }
    void setTint(const Color& c) { tint_ = c; }

protected:
    void reflectGraphic(Fields& f) {
        f.field("color", color);
        f.field("raycastTarget", raycastTarget);
    }

private:
    Color tint_{1, 1, 1, 1};
};

template <class T>
class GraphicOf : public Graphic {
public:
    const char* typeName() const override { return T::kTypeName; }
    std::unique_ptr<Component> clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
};

}  // namespace sb
