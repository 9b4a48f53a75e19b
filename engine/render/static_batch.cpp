/*
 * Merges opaque mesh renderers that have stopped changing into world-space chunks, so that they
 * need not be drawn one by one. Each update compares a renderer with the snapshot in its slot: a
 * changed one leaves its chunk and goes to the loose list, and one unchanged for long enough joins
 * the chunk for its material, layer, lighting and cell. Changed chunks are then rebuilt within a
 * vertex budget, and joins over the budget wait. A rebuild also sorts triangles into facing
 * groups, which the facing tests can rule out for a given eye or view direction.
 */
#include "engine/render/static_batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "engine/core/game_object.h"
#include "engine/render/frustum.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"

namespace sb {

// A single instance, so renderers without a material share one id and can share chunks.
const Material& defaultMeshMaterial() {
    static const Material m;
    return m;
}

bool lightsPerVertex(const Mesh& mesh, const Material& material) {
    return !material.doubleSided && mesh.hasFaceNormals();
}

bool FacingGroup::mayFace(const Vec3& eye) const {
    // Two unit vectors are at most 2 apart, so this spread means any direction is possible and the
    // group can't be ruled out.
    if (spread >= 2.f) return true;
    // For a triangle with unit normal n through p, it faces the eye when dot(n, eye - p) > 0. Over the
    // group: dot(n, eye - p) <= dot(normal, eye) - minPlane + spread * |eye - p|.
    const float reach = glm::length(eye - centre) + radius;
    // An upper bound, so false means that no triangle faces the eye, while true may be a near
    // miss. For a floor with normal (0, 1, 0), minPlane 0 and spread 0, an eye at y = -1 gives -1
    // and the group is rejected. The tolerance below grows with distance, as rounding errors do.
    const float bound = glm::dot(normal, eye) - minPlane + spread * reach;
    return bound > -1e-4f * (reach + 1.f);
}

bool FacingGroup::mayFaceAlong(const Vec3& forward) const {
    // Every ray of the view runs along `forward`: a triangle faces it when dot(n, -forward) > 0.
    return spread >= 2.f || -glm::dot(normal, forward) + spread > -1e-4f;
}

// Members join by material id, so the first one's material stands for the whole chunk.
const Material& StaticChunk::material() const {
    const Material* m = members.empty() ? nullptr : members.front()->sharedMaterial();
    return m ? *m : defaultMeshMaterial();
}

namespace {

int cellOf(float v) {
    // Floor, not truncation, keeps the cells on either side of zero apart: -0.5 cells gives -1 and
    // 0.5 gives 0. The clamp comes before the cast because converting an out-of-range float to int
    // is undefined.
    const float c = std::floor(v / StaticBatches::kCellSize);
    return std::isfinite(c) ? static_cast<int>(std::clamp(c, -1e9f, 1e9f)) : 0;
}

// Orders the chunk's triangles by the way they face: up, sideways by compass direction, down, then
// degenerate ones; triangles whose normals agree to about a thousandth form one group. Nearby groups
// then tend to face the camera together, so the drawn ones form few runs.
void groupByFacing(StaticChunk& c) {
    struct Tri {
        int cls;
        float azimuth;
        std::int32_t key[3];
        Vec3 normal;
        std::uint32_t first;
    };
    std::vector<Tri> tris;
    tris.reserve(c.indices.size() / 3);
    for (std::uint32_t t = 0; t + 2 < c.indices.size(); t += 3) {
        const Vec3& a = c.vertices[c.indices[t]].position;
        const Vec3& b = c.vertices[c.indices[t + 1]].position;
        const Vec3& d = c.vertices[c.indices[t + 2]].position;
        // The winding decides the front face (mesh.h), whatever the shading normals say.
        Vec3 n = glm::cross(b - a, d - a);
        const float len = glm::length(n);
        // Starts in class 3, degenerate; a triangle with almost no area or with non-finite corners
        // stays there.
        Tri tri{3, 0, {0, 0, 0}, Vec3(0), t};
        if (len > 1e-12f && std::isfinite(len)) {
            n /= len;
            tri.cls = n.y > 0.7f ? 0 : n.y < -0.7f ? 2 : 1;
            // Steps of 1/1024: a component of 0.7071 becomes 724.
            for (int i = 0; i < 3; ++i) tri.key[i] = static_cast<std::int32_t>(std::lround(n[i] * 1024.f));
            // From the key, so that triangles of one group sort as one.
            tri.azimuth = std::atan2(static_cast<float>(tri.key[2]), static_cast<float>(tri.key[0]));
            tri.normal = n;
        }
        tris.push_back(tri);
    }
    auto groupKey = [](const Tri& t) { return std::tuple(t.cls, t.key[0], t.key[1], t.key[2]); };
    // Azimuth is derived from the key, so equal keys end up next to each other, which the grouping
    // loop below relies on. The stable sort keeps the source order within a group.
    std::stable_sort(tris.begin(), tris.end(), [&](const Tri& x, const Tri& y) {
        if (x.cls != y.cls) return x.cls < y.cls;
        if (x.azimuth != y.azimuth) return x.azimuth < y.azimuth;
        return groupKey(x) < groupKey(y);
    });
    std::vector<std::uint32_t> sorted;
    sorted.reserve(c.indices.size());
    c.groups.clear();
    for (std::size_t i = 0; i < tris.size();) {
        std::size_t j = i;
        FacingGroup g;
        g.firstIndex = static_cast<std::uint32_t>(sorted.size());
        g.normal = tris[i].normal;
        Vec3 lo(INFINITY), hi(-INFINITY);
        for (; j < tris.size() && groupKey(tris[j]) == groupKey(tris[i]); ++j)
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t v = c.indices[tris[j].first + k];
                sorted.push_back(v);
                lo = glm::min(lo, c.vertices[v].position);
                hi = glm::max(hi, c.vertices[v].position);
            }
        g.indexCount = static_cast<std::uint32_t>(sorted.size()) - g.firstIndex;
        // The sphere around the group's bounding box holds all its vertices, as mayFace needs for
        // its longest eye distance.
        g.centre = (lo + hi) * 0.5f;
        g.radius = glm::length(hi - lo) * 0.5f;
        if (tris[i].cls == 3) {
            g.spread = 2.f;
        } else {
            g.minPlane = INFINITY;
            for (std::uint32_t k = g.firstIndex; k < g.firstIndex + g.indexCount; ++k)
                g.minPlane = std::min(g.minPlane, glm::dot(g.normal, c.vertices[sorted[k]].position));
            // Equal keys limit each component's difference to 1/1024, so the spread stays below
            // about 0.0017.
            for (std::size_t k = i; k < j; ++k) g.spread = std::max(g.spread, glm::length(tris[k].normal - g.normal));
        }
        c.groups.push_back(g);
        i = j;
    }
    c.indices = std::move(sorted);
}

// The matrices are compared byte by byte: 0.0 against -0.0 counts as a move, while an unchanged
// NaN does not.
bool sameLook(const StaticSlot& s, std::uint64_t poseCount, const Mat4& model, const std::shared_ptr<Mesh>& mesh,
              std::uint64_t materialId, const Vec4& tint, int layer) {
    // Owner comparison: a new mesh at a freed mesh's address is still a different mesh. A transform
    // whose change count stayed has not moved; a moved count may still be the same pose.
    return s.materialId == materialId && s.layer == layer && s.tint == tint && s.meshVersion == mesh->version &&
           !s.mesh.owner_before(mesh) && !mesh.owner_before(s.mesh) &&
           (s.poseCount == poseCount || std::memcmp(&s.model[0][0], &model[0][0], sizeof(Mat4)) == 0);
}

}  // namespace

StaticBatches::~StaticBatches() { clear(); }

std::size_t StaticBatches::memberCount() const {
    std::size_t n = 0;
    for (const auto& c : list_) n += c->members.size();
    return n;
}

// On return, each renderer passed in is either a chunk member or appended to `loose`, which is not
// cleared here. With `advance` false, unchanged renderers gain no settling time.
void StaticBatches::update(const std::vector<MeshRenderer*>& renderers, std::vector<MeshRenderer*>& loose, bool advance) {
    for (MeshRenderer* r : renderers) {
        StaticSlot& s = r->staticSlot;
        const std::shared_ptr<Mesh>* meshRef = r->isActiveAndEnabled() ? &r->resolvedMesh() : nullptr;
        if (!meshRef || !*meshRef || (*meshRef)->indices.empty()) {
            if (s.chunk) leave(*r);
            s.settled = 0;
            // Marks the snapshot as void: `same` needs a layer of at least 0, so the renderer
            // starts settling afresh when it comes back.
            s.layer = -1;
            loose.push_back(r);
            continue;
        }
        const std::shared_ptr<Mesh>& mesh = *meshRef;
        const Material* mat = r->sharedMaterial() ? r->sharedMaterial() : &defaultMeshMaterial();
        const std::uint64_t poseCount = r->transform().changeCount();
        const Mat4& model = r->transform().localToWorld();
        const Vec4 tint{r->color.r, r->color.g, r->color.b, r->color.a};
        const int layer = r->gameObject().layer;
        const bool opaque = !mat->transparent() && tint.w >= 1.f;
        const bool same = s.layer >= 0 && sameLook(s, poseCount, model, mesh, mat->id(), tint, layer);
        // Stored even when only the matrices matched, so the next call can skip comparing them.
        s.poseCount = poseCount;
        if (s.chunk) {
            // A material can turn double-sided, or a mesh lose its face normals, in place.
            if (same && opaque && s.chunk->vertexLit == lightsPerVertex(*mesh, *mat)) continue;
            // This resets `settled`, so a renderer that is still `same` but no longer fits its
            // chunk has to settle again before it joins another.
            leave(*r);
        }
        if (same) {
            if (advance) s.settled = std::min(s.settled + 1, kSettleFrames);
        } else {
            s.model = model;
            s.mesh = mesh;
            s.meshVersion = mesh->version;
            s.materialId = mat->id();
            s.tint = tint;
            s.layer = layer;
            s.settled = 0;
        }
        if (opaque && s.settled >= kSettleFrames) join(*r, *mat, *mesh);
        else loose.push_back(r);
    }
    std::size_t built = 0;  // vertices
    for (auto it = byKey_.begin(); it != byKey_.end();) {
        StaticChunk& c = *it->second;
        // The budget is checked before a build, so one large chunk can exceed it but is never put
        // off for ever. A shrunk chunk can't wait: its buffers still hold the geometry of members
        // that left.
        if (c.dirty && !c.shrunk && built >= kBuildBudget) deferJoins(c, loose);
        // Either every member left, or the chunk was new and all its joins were put off; those
        // make it again next time.
        if (c.members.empty()) {
            std::erase(list_, it->second);
            it = byKey_.erase(it);
            continue;
        }
        if (c.dirty) {
            rebuild(c);
            built += c.vertices.size();
            ++rebuilds_;
        }
        ++it;
    }
}

// Joins append to the members, and without a departure the first `builtMembers` are exactly those
// in the buffers. With 5 built and 7 members, the last two go back to `loose` and the chunk is up
// to date again.
void StaticBatches::deferJoins(StaticChunk& c, std::vector<MeshRenderer*>& loose) {
    while (c.members.size() > c.builtMembers) {
        MeshRenderer* r = c.members.back();
        c.members.pop_back();
        r->staticSlot.chunk = nullptr;
        r->staticSlot.index = -1;  // still settled: it joins next frame
        loose.push_back(r);
    }
    c.dirty = false;
}

void StaticBatches::join(MeshRenderer& r, const Material& material, const Mesh& mesh) {
    StaticSlot& s = r.staticSlot;
    Vec3 lo, hi;
    transformBounds(s.model, mesh.boundsMin, mesh.boundsMax, lo, hi);
    const Vec3 centre = (lo + hi) * 0.5f;
    const bool vertexLit = lightsPerVertex(mesh, material);
    // The cell comes from the centre of the world bounds, so a large mesh can reach past its cell.
    // Tint is left out because it is stored per vertex, which lets differently coloured members
    // share a chunk.
    const Key key{material.id(), s.layer, vertexLit, cellOf(centre.x), cellOf(centre.y), cellOf(centre.z)};
    auto& chunk = byKey_[key];
    if (!chunk) {
        chunk = std::make_shared<StaticChunk>();
        chunk->materialId = material.id();
        chunk->layer = s.layer;
        chunk->vertexLit = vertexLit;
        list_.push_back(chunk);
    }
    s.chunk = chunk.get();
    s.index = static_cast<int>(chunk->members.size());
    chunk->members.push_back(&r);
    chunk->dirty = true;
}

void StaticBatches::leave(MeshRenderer& r) {
    StaticSlot& s = r.staticSlot;
    StaticChunk* c = s.chunk;
    if (!c) return;
    auto& m = c->members;
    if (s.index >= 0 && s.index < static_cast<int>(m.size()) && m[s.index] == &r) {
        // The last member fills the gap: when A leaves [A, B, C], the list becomes [C, B] and C's
        // index becomes 0. The order then no longer matches the buffers, so `shrunk` has to force
        // a rebuild.
        m[s.index] = m.back();
        m[s.index]->staticSlot.index = s.index;
        m.pop_back();
    }
    c->dirty = true;
    c->shrunk = true;
    s.chunk = nullptr;
    s.index = -1;
    s.settled = 0;
}

// Chunks hold raw pointers to their members, so a renderer must be taken out before it is
// destroyed. `settled` is cleared here too because leave() returns early for a renderer without a
// chunk.
void StaticBatches::remove(MeshRenderer& r) {
    leave(r);
    r.staticSlot.settled = 0;
    r.staticSlot.layer = -1;
}

void StaticBatches::clear() {
    for (auto& c : list_)
        for (MeshRenderer* r : c->members) {
            // Slots point at chunks without owning them, so they are reset before the chunks are
            // released.
            r->staticSlot.chunk = nullptr;
            r->staticSlot.index = -1;
            r->staticSlot.settled = 0;
        }
    list_.clear();
    byKey_.clear();
}

void StaticBatches::rebuild(StaticChunk& c) {
    c.vertices.clear();
    c.indices.clear();
    c.boundsMin = Vec3(INFINITY);
    c.boundsMax = Vec3(-INFINITY);
    for (MeshRenderer* r : c.members) {
        const StaticSlot& s = r->staticSlot;
        const Mesh& mesh = *r->resolvedMesh();  // the slot's mesh: members were checked this frame
        const Mat4& m = s.model;
        const glm::mat3 m3(m);
        // Normals go through the inverse transpose of rotation x scale, as in the per-object shader.
        const Vec3 s2{glm::dot(m3[0], m3[0]), glm::dot(m3[1], m3[1]), glm::dot(m3[2], m3[2])};
        const auto base = static_cast<std::uint32_t>(c.vertices.size());
        const std::size_t n = mesh.positions.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Vec3 normal = i < mesh.normals.size() ? mesh.normals[i] : Vec3(0, 1, 0);
            Vec3 wn = m3 * (normal / glm::max(s2, Vec3(1e-12f)));
            const float len = glm::length(wn);
            wn = len > 0 ? wn / len : Vec3(0, 1, 0);
            c.vertices.push_back({Vec3(m * Vec4(mesh.positions[i], 1)), wn, i < mesh.uvs.size() ? mesh.uvs[i] : Vec2(0), s.tint});
        }
        std::size_t first = c.indices.size();
        for (auto i : mesh.indices)
            if (i < n) c.indices.push_back(base + i);
        // Cuts each member to whole triangles, 8 indices to 6 for example, so that a leftover
        // can't shift the triangles of the members after it.
        c.indices.resize(first + (c.indices.size() - first) / 3 * 3);
        Vec3 lo, hi;
        transformBounds(m, mesh.boundsMin, mesh.boundsMax, lo, hi);
        c.boundsMin = glm::min(c.boundsMin, lo);
        c.boundsMax = glm::max(c.boundsMax, hi);
    }
    groupByFacing(c);
    ++c.version;
    c.dirty = false;
    c.shrunk = false;
    // Recorded for deferJoins, which takes back only the members added after this point.
    c.builtMembers = c.members.size();
}

}  // namespace sb
