#pragma once
// The GLES 3.0 forward renderer. Needs a current GL context (a Display makes one) for its whole life.
//
// Per camera (in increasing depth): clear as the camera says; opaque meshes: first the static batches
// in view (static_batch.h: settled meshes merged in world space per material and cell), nearest first,
// then the other meshes culled against the view frustum and grouped by mesh + material into instanced
// draws (per-instance matrix and tint through instanced vertex attributes; with
// `RenderWorld::batching` off there are no static batches and every object is its own draw); then
// the transparent pass back to front (transparent meshes, sprites, particle systems), ordered by
// sorting order first. After the last camera the UI overlay is drawn on top: screen-space triangles
// in draw order, straight (not premultiplied) alpha, each batch clipped by its scissor rectangle
// (triangles with alpha 0 at every corner change no pixel and are left out). When
// the UI holds an opaque quad over the whole screen (overlayCover), the cameras and the UI under it
// are not drawn at all: the picture is the same.
//
// Shading: flat per-face normals from the meshes, one directional light (the first Light, else
// `RenderWorld::lighting`) plus hemispheric ambient, texture x material colour x tint, emission, and the
// height fog of height_fog.h computed per fragment. The light is computed per vertex where that gives
// the same result (flat faces, single-sided materials), else per fragment; static batches lit per
// vertex carry it baked in. Left-handed view and projection: +x right on screen, +z into the screen
// (glm perspectiveLH_NO). Shaders are `#version 300 es` only.
//
// GPU copies of meshes, textures and static batches are made on first use and again when their
// `version` changes (a batch's also when the light does); copies of what no longer exists are
// released after each frame. Per-frame instance data goes into a pair of buffers used on alternate
// frames that keep their storage.
// The window keeps a frame that would look like the last one (picture_record.h records what is read
// here): whatever the renderer comes to read must be recorded there too.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/gl.h"
#include "engine/render/render_target.h"

namespace sb {

class World;
class Camera;
struct UiDrawList;

struct RenderStats {
    int drawCalls = 0;
    int instances = 0;  // mesh instances drawn (static batch members included)
    int staticDraws = 0;      // draws of static batches
    int staticInstances = 0;  // mesh instances drawn through them
    int backFacesSkipped = 0;  // triangles of static batches left out as facing away
    int culled = 0;     // mesh renderers outside the frustum
    int triangles = 0;
    int transparent = 0;  // items of the transparent pass
    int particles = 0;
    // GPU copies made this frame (first use or a new version).
    int meshUploads = 0;
    int textureUploads = 0;
    int chunkUploads = 0;  // static batch vertex buffers (a rebuild, or the light changed)
    std::int64_t uploadBytes = 0;
    bool sceneCovered = false;  // an opaque full-screen layer of the UI hid the cameras: they were not drawn
};

// The fragments of one frame that passed the depth and scissor tests, pass by pass: each of them was
// shaded (the programs never discard, so hidden fragments are rejected before shading). Over `pixels`
// it is the frame's fill cost in pixels shaded per screen pixel. Counted by Renderer::countFill.
struct FillCount {
    std::int64_t pixels = 0;         // of the target
    std::int64_t staticBatches = 0;  // opaque pass: static batches
    std::int64_t meshes = 0;         // opaque pass: the other meshes
    std::int64_t sky = 0;            // background sprites behind the scene
    std::int64_t transparent = 0;    // transparent meshes, sprites, particles
    std::int64_t overlay = 0;        // the UI
    std::int64_t total() const { return staticBatches + meshes + sky + transparent + overlay; }
    double perPixel(std::int64_t fragments) const { return pixels > 0 ? static_cast<double>(fragments) / pixels : 0; }
};

// The full text of one program's two stages, exactly as the renderer compiles them (defines included).
struct ShaderProgramSource {
    std::string name;
    std::string vertex;
    std::string fragment;
};
// The first index of the last quad of `ui` that covers the whole `width` x `height` screen in an opaque
// colour (untextured, alpha 1, unclipped): what is drawn before it cannot show. kNoCover when none does.
constexpr std::size_t kNoCover = static_cast<std::size_t>(-1);
std::size_t overlayCover(const UiDrawList& ui, int width, int height);

// Every program the renderer builds, in the order it links them; needs no GL context.
std::vector<ShaderProgramSource> rendererShaderSources();

class Renderer {
public:
    Renderer();  // throws RenderError (no context, shader failure)
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Every camera of the world, then its UI's draw list (when it has a UI), into `target`.
    // Without a camera the target is cleared black first.
    void render(World& world, RenderTarget& target);
    void renderCamera(World& world, Camera& camera, RenderTarget& target);
    // The UI's triangles from index `from` on (what an opaque cover hides is left out).
    void drawUi(const UiDrawList& ui, RenderTarget& target, std::size_t from = 0);

    const RenderStats& stats() const { return stats_; }  // of the last render()

    // Draws the world again as the last render() did, into `target` (same size, with a stencil, not
    // multisampled; its picture is left undefined), counting the fragments each pass lets through
    // with the stencil buffer. Call it right after render() of the same, unchanged world: static
    // batches are not advanced by it. A diagnostic (slow: the stencil is read back after every pass).
    // Throws RenderError for a target without a stencil.
    FillCount countFill(World& world, RenderTarget& target);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    RenderStats stats_;
};

}  // namespace sb
