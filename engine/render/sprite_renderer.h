#pragma once
// SpriteRenderer: a textured quad in the world, for backgrounds, overlays and flat props.
// The quad lies in the object's XY plane facing -z (a camera looking down +z sees its front), centred
// on the object, `sprite.worldSize()` large (or `size` when non-zero) times the transform's scale.
// With `billboard` it turns to face the drawing camera (keeping its position and scale).
// Sprites are drawn in the transparent pass (straight alpha), ordered by `sortingOrder` and then back to
// front; they test depth but do not write it, and take fog only when `fog` is set.
// A `background` sprite (the sky) is drawn behind the whole scene instead: right after the opaque pass,
// opaque (its alpha is not blended), at the far plane, so only the pixels nothing else covers are
// shaded; backgrounds are ordered by `sortingOrder`, then creation.
// Without a sprite it draws a plain `color` quad of `size` (1 x 1 when `size` is zero).
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/render_slot.h"
#include "engine/render/texture.h"

namespace sb {

class SpriteRenderer : public ComponentOf<SpriteRenderer> {
public:
    static constexpr const char* kTypeName = "SpriteRenderer";

    AssetRef<Sprite> sprite;
    Color color{1, 1, 1, 1};
    Vec2 size{0, 0};  // world units; zero: from the sprite
    bool flipX = false;
    bool flipY = false;
    bool billboard = false;
    bool fog = false;
    bool background = false;
    int sortingOrder = 0;

    void setSprite(std::shared_ptr<Sprite> s) {
        sprite.path = s ? s->path : std::string();
        sprite.ptr = std::move(s);
    }
    // Quad size in local units before the transform's scale.
    Vec2 quadSize() const;

    void reflect(Fields& f) override;
    void onEnable() override;
    void onDisable() override;

    RenderSlot renderSlot;  // internal
};

}  // namespace sb
