#pragma once
// Render module: cameras, mesh and sprite renderers, materials, particles, height fog, and the GLES 3.0
// renderer with its window/offscreen display.
//
//   sb::registerRenderComponents();                       // once, with the other modules
//   auto display = sb::Display::open({.offscreen = true});  // 540 x 960 frame, no window
//   ... sb::world().step(1.0 / 60) ...
//   display->render(sb::world());
//   display->savePng("frame.png");
//
// - camera.h           Camera: field of view, clip planes, background colour, Camera::main(), screen
//                      and world point conversions (screen origin bottom left).
// - mesh_renderer.h    MeshRenderer: a primitive ("box", "plane", ...) or mesh asset with a material.
// - mesh.h             Mesh data, the primitives and the mesh JSON format; winding convention.
// - material.h         Material asset: colour, texture, tiling, emission, unlit, blend; shared versus
//                      instanced materials.
// - sprite_renderer.h  SpriteRenderer: backgrounds and overlays, optional billboard.
// - particle_system.h  ParticleSystem: play/stop/emit, shapes, spaces, over-lifetime colour and size;
//                      stepped by the world in scaled time, random draws from sb::random().
// - star_burst.h       StarBurst: bursts of spinning stars on a particle preset.
// - height_fog.h       HeightFog: colour, baseline, density and falloff; on/off by enabling it.
// - light.h            Light: the directional light.
// - render_world.h     per-world lists and settings (lighting, batching switch, screen size, UI overlay).
// - renderer.h         the renderer: batching, culling, passes, the UI overlay.
// - static_batch.h     static batches: settled meshes merged in world space per material and cell.
// - render_target.h    offscreen framebuffers, capture() and savePng().
// - display.h          Display: window (letterboxed) or offscreen context.
// - texture.h          Texture (CPU image) and Sprite.
//
// Asset loaders registered here (scene fields of these types take asset paths):
//   Texture   ".png"/".jpg" files through SDL2_image
//   Sprite    an image file (the whole image, 100 pixels per unit), or a JSON file / inline object
//             { "texture": "ui/atlas.png", "uv": [u0, v0, u1, v1], "pixelsPerUnit": 100, "border": [l, b, r, t] }
//   Material  a JSON file or inline object (material.h)
//   Mesh      a JSON file or inline object (mesh.h), e.g. { "inline": { "primitive": "cylinder" } }

#include "engine/render/camera.h"
#include "engine/render/height_fog.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_world.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/star_burst.h"
#include "engine/render/texture.h"

namespace sb {

// Registers Camera, MeshRenderer, SpriteRenderer, ParticleSystem, StarBurst, HeightFog and Light, and the
// asset loaders above.
void registerRenderComponents();

}  // namespace sb
