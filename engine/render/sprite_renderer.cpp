/*
 * Gives a sprite component its quad size and saved fields, and registers it with the current
 * render world while it is enabled.
 */
#include "engine/core/game_object.h"
#include "engine/render/sprite_renderer.h"

#include "engine/render/render_world.h"

namespace sb {

Vec2 SpriteRenderer::quadSize() const {
    // One non-zero component is enough to override the sprite: {2, 0} gives a quad of zero height.
    if (size.x != 0 || size.y != 0) return size;
    if (sprite.ptr && sprite.ptr->texture) return sprite.ptr->worldSize();
    return {1, 1};
}

void SpriteRenderer::reflect(Fields& f) {
    f.field("sprite", sprite);
    f.field("color", color);
    f.field("size", size);
    f.field("flipX", flipX);
    f.field("flipY", flipY);
    f.field("billboard", billboard);
    f.field("fog", fog);
    f.field("background", background);
    f.field("sortingOrder", sortingOrder);
}

void SpriteRenderer::onEnable() { RenderWorld::current().add(*this); }
void SpriteRenderer::onDisable() {
    if (renderSlot.world) renderSlot.world->remove(*this);
}

}  // namespace sb
