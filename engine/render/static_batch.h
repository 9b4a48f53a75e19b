#pragma once
// Static batching: most of a level never moves once it is placed, so its meshes are merged into
// world-space vertex buffers and drawn with a cheap vertex shader, a few draws for the whole view.
//
// Each rendered frame (with `RenderWorld::batching` on) every listed mesh renderer's look is compared
// with the last frame's: its world pose (the transform's change count, else its localToWorld
// matrix), mesh (and its version), material id, tint and layer.
// A renderer whose look has not changed for `kSettleFrames` frames in a row, and that is drawn in the
// opaque pass, joins the chunk of its material, layer, lighting kind and world cell (`kCellSize`, by the
// centre of its bounds). Any change to a member's look, its material turning transparent, or its
// object going inactive or the renderer disabled takes it out of its chunk again; it is then drawn on
// its own (instanced) until it has settled again. A chunk whose members changed is rebuilt before it is
// drawn; each chunk keeps its world bounds, so chunks out of view are culled like single objects, and
// its triangles sorted into facing groups (FacingGroup), so the ones turned away are not sent.
// A frame builds about `kBuildBudget` vertices of chunks that only gained members (a whole level
// settles in one frame otherwise); the joiners of the chunks left over stay on their own one more
// frame. A chunk that lost a member is always rebuilt at once, as what left must not be drawn there.
//
// Moving objects never settle, so they keep the per-object path. With batching off the world's chunks
// are dissolved and every object is its own draw.
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/core/math.h"

namespace sb {

class MeshRenderer;
struct Material;
struct Mesh;

// The material drawn for a renderer without one: plain white, lit.
const Material& defaultMeshMaterial();

// Lighting per vertex is exact for a single-sided material on a mesh whose triangles each have one
// normal (every built-in primitive); anything else is lit per fragment.
bool lightsPerVertex(const Mesh& mesh, const Material& material);

struct StaticVertex {
    Vec3 position;  // world
    Vec3 normal;    // world, unit length
    Vec2 uv;
    Vec4 tint;
};
static_assert(sizeof(StaticVertex) == 48);

// Triangles of a batch that face (nearly) one way, consecutive in its index list. A single-sided batch
// leaves out the groups that surely face away from the camera (the rasteriser would cull them anyway,
// but only after shading their vertices).
struct FacingGroup {
    Vec3 normal{0, 1, 0};  // unit
    float spread = 0;      // largest distance of a triangle's unit normal from `normal`; 2: always drawn
    float minPlane = 0;    // least dot(normal, p) over the group's vertices
    Vec3 centre{0};        // bounding sphere of the vertices
    float radius = 0;
    std::uint32_t firstIndex = 0, indexCount = 0;

    // False only when every triangle of the group faces away from `eye` (a perspective view).
    bool mayFace(const Vec3& eye) const;
    // The same for an orthographic view looking along `forward` (unit).
    bool mayFaceAlong(const Vec3& forward) const;
};

struct StaticChunk {
    std::uint64_t materialId = 0;
    int layer = 0;
    bool vertexLit = true;
    std::vector<MeshRenderer*> members;
    std::vector<StaticVertex> vertices;
    std::vector<std::uint32_t> indices;  // sorted by facing (groups)
    std::vector<FacingGroup> groups;
    Vec3 boundsMin{0}, boundsMax{0};
    std::uint64_t version = 0;  // counts rebuilds, for the GPU copy
    bool dirty = true;
    bool shrunk = false;        // a member left since the last rebuild
    std::size_t builtMembers = 0;  // members at the last rebuild: later ones only joined since

    // The members' material (they all share it), or the default one.
    const Material& material() const;
};

class StaticBatches {
public:
    static constexpr int kSettleFrames = 10;
    static constexpr float kCellSize = 16.f;  // world units
    static constexpr std::size_t kBuildBudget = 4096;  // vertices per frame of chunks that only grew

    StaticBatches() = default;
    ~StaticBatches();
    StaticBatches(const StaticBatches&) = delete;
    StaticBatches& operator=(const StaticBatches&) = delete;

    // Once per rendered frame over the listed renderers: members that changed leave, settled renderers
    // join, changed chunks are rebuilt. `loose` receives the renderers drawn on their own (every one
    // that is not a member, drawable or not). With `advance` false, unchanged renderers do not count
    // the frame towards settling (a second drawing of the same frame).
    void update(const std::vector<MeshRenderer*>& renderers, std::vector<MeshRenderer*>& loose, bool advance = true);
    // A renderer that is no longer listed (disabled, inactive, destroyed).
    void remove(MeshRenderer& r);
    // Every member leaves; chunks are released.
    void clear();

    const std::vector<std::shared_ptr<StaticChunk>>& chunks() const { return list_; }
    std::size_t memberCount() const;
    std::uint64_t rebuilds() const { return rebuilds_; }  // chunk rebuilds so far

private:
    using Key = std::tuple<std::uint64_t, int, bool, int, int, int>;  // material, layer, vertexLit, cell
    void leave(MeshRenderer& r);
    void join(MeshRenderer& r, const Material& material, const Mesh& mesh);
    static void rebuild(StaticChunk& c);
    // Takes the members that joined since the chunk was built out again, into `loose`.
    static void deferJoins(StaticChunk& c, std::vector<MeshRenderer*>& loose);

    std::map<Key, std::shared_ptr<StaticChunk>> byKey_;
    std::vector<std::shared_ptr<StaticChunk>> list_;  // drawing order: creation
    std::uint64_t rebuilds_ = 0;
};

}  // namespace sb
