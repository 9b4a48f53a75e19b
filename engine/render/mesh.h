#pragma once
// Meshes: indexed triangles with per-vertex normals and texture coordinates.
//
// Winding: for a triangle (a, b, c), cross(b - a, c - a) points out of its front face. The renderer
// culls back faces unless the material is double-sided.
//
// Built-in primitives, by name (shared, never changed; copy one before editing it):
//   "box"       1 x 1 x 1, centred
//   "plane"     10 x 10 on XZ, facing +y, centred
//   "quad"      1 x 1 on XY, facing -z (towards a camera looking down +z), centred
//   "cylinder"  radius 0.5, height 2 along y, centred, 12 sides
//   "cone"      radius 0.5 at y = -0.5, tip at y = 0.5, 12 sides
//   "sphere"    radius 0.5, a once-subdivided icosahedron (80 faces)
//   "wedge"     a ramp: 1 x 1 base, rising from height 0 at z = -0.5 to 1 at z = +0.5 (y from -0.5)
//   "prism"     a roof: 1 x 1 base, triangular section in XY with the ridge along z at y = 0.5
// Every primitive has one normal per face (flat shading: vertices are not shared between faces),
// which is the low-poly look of the game.
//
// Mesh JSON (an asset file or inline): { "positions": [x,y,z, ...], "normals": [...] (optional),
// "uvs": [u,v, ...] (optional), "indices": [...] (optional: consecutive triangles) } or
// { "primitive": "box" }. Without normals the mesh is split into separate triangles with face normals.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/math.h"

namespace sb {

struct Mesh {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;  // one per position
    std::vector<Vec2> uvs;      // one per position (v down, like textures)
    std::vector<std::uint32_t> indices;
    Vec3 boundsMin{0};
    Vec3 boundsMax{0};
    std::uint64_t version = 1;  // bump after editing so the renderer uploads again

    void touch() { ++version; }
    void recalculateBounds();
    // Splits shared vertices and gives every triangle its face normal.
    void makeFlat();
    // Throws std::invalid_argument when sizes or indices do not agree.
    void validate() const;
    std::size_t triangleCount() const { return indices.size() / 3; }
    // Every triangle's three normals are the same (flat shading); remembered per version.
    bool hasFaceNormals() const;

    // The shared primitive of that name; throws std::invalid_argument for an unknown name.
    static std::shared_ptr<Mesh> primitive(std::string_view name);
    static const std::vector<std::string>& primitiveNames();
    // Throws std::invalid_argument naming `context` on bad data.
    static std::shared_ptr<Mesh> fromJson(const nlohmann::json& j, const std::string& context);

    // Internal: the answer of hasFaceNormals() and the version it is for.
    mutable std::uint64_t faceNormalsVersion_ = 0;
    mutable bool faceNormals_ = false;
};

}  // namespace sb
