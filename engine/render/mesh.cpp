/*
 * Builds, loads and checks triangle meshes. Built-in shapes go through a small builder that
 * computes each face's normal, and they are made on first request and then handed out as the same
 * shared object. Loading from JSON reads positions first, because the later sizes and indices are
 * checked against them, then either takes the given normals or splits the mesh into flat
 * triangles. Bounds and the remembered flat-shading answer do not follow edits by themselves:
 * after changing vertex data by hand, call recalculateBounds() and touch().
 */
#include "engine/render/mesh.h"

#include <cmath>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace sb {
namespace {

constexpr float kPi = 3.14159265358979f;

// Each added face appends its own vertices and indexes them from the count before the call, so
// faces share no vertices and edges stay hard. done() moves the mesh out, so a builder is good for
// one mesh.
class Builder {
public:
    explicit Builder(std::string name) { m_.name = std::move(name); }
    // A triangle with its face normal (from the winding).
    void tri(Vec3 a, Vec3 b, Vec3 c, Vec2 ua = {0, 0}, Vec2 ub = {1, 0}, Vec2 uc = {0, 1}) {
        // The corners must not lie on one line: the cross product would be zero and could not be
        // normalised.
        Vec3 n = glm::normalize(glm::cross(b - a, c - a));
        auto base = static_cast<std::uint32_t>(m_.positions.size());
        for (auto [p, uv] : {std::pair{a, ua}, std::pair{b, ub}, std::pair{c, uc}}) {
            m_.positions.push_back(p);
            m_.normals.push_back(n);
            m_.uvs.push_back(uv);
        }
        m_.indices.insert(m_.indices.end(), {base, base + 1, base + 2});
    }
    // A flat quad a-b-c-d in order around its front face, a at the bottom left and b above it as seen
    // from the front.
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
        // The normal comes from a, b and c alone, so d has to lie in their plane.
        Vec3 n = glm::normalize(glm::cross(b - a, c - a));
        auto base = static_cast<std::uint32_t>(m_.positions.size());
        // v runs down, so a at the bottom left gets (0, 1) and b above it gets (0, 0).
        const Vec2 uv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        const Vec3 p[4] = {a, b, c, d};
        for (int i = 0; i < 4; ++i) {
            m_.positions.push_back(p[i]);
            m_.normals.push_back(n);
            m_.uvs.push_back(uv[i]);
        }
        // Splits along the diagonal a-c, both halves with the same winding. With 8 vertices
        // already stored, the indices are 8, 9, 10 and 8, 10, 11.
        m_.indices.insert(m_.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    std::shared_ptr<Mesh> done() {
        m_.recalculateBounds();
        return std::make_shared<Mesh>(std::move(m_));
    }

private:
    Mesh m_;
};

// Quads are given counter-clockwise as seen from outside in a right-handed picture, which is what
// cross(b - a, c - a) pointing outwards means.
std::shared_ptr<Mesh> makeBox() {
    Builder b("box");
    const float h = 0.5f;
    b.quad({-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h});  // -z
    b.quad({h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h});      // +z
    b.quad({-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h});  // -x
    b.quad({h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h});      // +x
    b.quad({-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h});      // +y
    b.quad({-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h});  // -y
    return b.done();
}

std::shared_ptr<Mesh> makePlane() {
    Builder b("plane");
    const float h = 5.f;
    // b - a is (0, 0, 10) and c - a is (10, 0, 10); their cross product (0, 100, 0) points up.
    b.quad({-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h});
    return b.done();
}

std::shared_ptr<Mesh> makeQuad() {
    Builder b("quad");
    const float h = 0.5f;
    b.quad({-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0});
    return b.done();
}

// Point i of n on a circle about the y axis, starting at +z and turning towards +x: with n = 12, i
// = 3 lies on +x. The i % n makes ring(n) exactly the same point as ring(0), so the last side
// closes without a rounding gap.
Vec3 ring(int i, int n, float r, float y) {
    float a = 2 * kPi * static_cast<float>(i % n) / n;
    return {r * std::sin(a), y, r * std::cos(a)};
}

std::shared_ptr<Mesh> makeCylinder() {
    Builder b("cylinder");
    const int n = 12;
    const float r = 0.5f, h = 1.f;
    for (int i = 0; i < n; ++i) {
        Vec3 a0 = ring(i, n, r, -h), a1 = ring(i + 1, n, r, -h), b0 = ring(i, n, r, h), b1 = ring(i + 1, n, r, h);
        // Starting at a1 rather than a0 is what turns the normal outwards; with the two swapped
        // the side would face inwards and be culled.
        b.quad(a1, b1, b0, a0);
        b.tri({0, h, 0}, b0, b1, {0.5f, 0.5f}, {0, 0}, {1, 0});
        // The bottom cap takes the ring points in the opposite order to the top cap, since its
        // normal has to point down.
        b.tri({0, -h, 0}, a1, a0, {0.5f, 0.5f}, {0, 1}, {1, 1});
    }
    return b.done();
}

std::shared_ptr<Mesh> makeCone() {
    Builder b("cone");
    const int n = 12;
    const float r = 0.5f;
    for (int i = 0; i < n; ++i) {
        Vec3 a0 = ring(i, n, r, -0.5f), a1 = ring(i + 1, n, r, -0.5f);
        b.tri({0, 0.5f, 0}, a0, a1, {0.5f, 0}, {0, 1}, {1, 1});
        b.tri({0, -0.5f, 0}, a1, a0, {0.5f, 0.5f}, {0, 1}, {1, 1});
    }
    return b.done();
}

// Starts from the 12 corners and 20 faces of an icosahedron, splits each face into four and pushes
// the new points out to the unit sphere. The scaling to radius 0.5 comes last, because the texture
// coordinates are computed from unit vectors.
std::shared_ptr<Mesh> makeSphere() {
    const float t = (1.f + std::sqrt(5.f)) / 2.f;
    std::vector<Vec3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<glm::uvec3> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                 {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                                 {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (auto& p : v) p = glm::normalize(p);
    // Midpoints already made, by edge. Two faces share an edge and run along it in opposite
    // directions, so the key is the sorted pair: (5, 11) and (11, 5) find the same point. The 30
    // edges take v from 12 to 42 points.
    std::map<std::pair<unsigned, unsigned>, unsigned> mids;
    auto mid = [&](unsigned a, unsigned c) {
        auto key = std::minmax(a, c);
        if (auto it = mids.find(key); it != mids.end()) return it->second;
        v.push_back(glm::normalize(v[a] + v[c]));
        return mids[key] = static_cast<unsigned>(v.size() - 1);
    };
    std::vector<glm::uvec3> f2;
    for (auto& tri : f) {
        unsigned a = mid(tri.x, tri.y), bb = mid(tri.y, tri.z), c = mid(tri.z, tri.x);
        // Three corner triangles and the middle one, all in the winding of the original face so
        // the normals still point outwards.
        f2.insert(f2.end(), {{tri.x, a, c}, {tri.y, bb, a}, {tri.z, c, bb}, {a, bb, c}});
    }
    // u is the heading about y and v the height: +z gives u = 0.5, and the top (y = 1) gives v =
    // 0.5 - 0.5 = 0.
    auto uvOf = [](Vec3 p) { return Vec2(0.5f + std::atan2(p.x, p.z) / (2 * kPi), 0.5f - std::asin(p.y) / kPi); };
    Builder b("sphere");
    for (auto& tri : f2) {
        Vec3 a = v[tri.x] * 0.5f, c1 = v[tri.y] * 0.5f, c2 = v[tri.z] * 0.5f;
        b.tri(a, c1, c2, uvOf(v[tri.x]), uvOf(v[tri.y]), uvOf(v[tri.z]));
    }
    return b.done();
}

std::shared_ptr<Mesh> makeWedge() {
    Builder b("wedge");
    const float h = 0.5f;
    b.quad({h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h});      // tall end, facing +z
    // b - a is (0, 1, 1) and c - a is (1, 1, 1), so the normal lies along (0, 1, -1): up and
    // towards the low end.
    b.quad({-h, -h, -h}, {-h, h, h}, {h, h, h}, {h, -h, -h});    // slope
    b.quad({-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h});  // bottom
    // On both sides u grows with z and v falls with y, so the corner lists differ only in their
    // winding.
    b.tri({-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {0, 1}, {1, 1}, {1, 0});  // -x side
    b.tri({h, -h, -h}, {h, h, h}, {h, -h, h}, {0, 1}, {1, 0}, {1, 1});     // +x side
    return b.done();
}

std::shared_ptr<Mesh> makePrism() {
    Builder b("prism");
    const float h = 0.5f;
    b.quad({-h, -h, -h}, {-h, -h, h}, {0, h, h}, {0, h, -h});    // left slope
    // Mirroring the left slope in x alone would reverse its winding, so the z order of the corners
    // is swapped too.
    b.quad({h, -h, h}, {h, -h, -h}, {0, h, -h}, {0, h, h});      // right slope
    b.quad({-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h});  // bottom
    b.tri({-h, -h, -h}, {0, h, -h}, {h, -h, -h}, {0, 1}, {0.5f, 0}, {1, 1});  // front gable (-z)
    b.tri({h, -h, h}, {0, h, h}, {-h, -h, h}, {0, 1}, {0.5f, 0}, {1, 1});     // back gable (+z)
    return b.done();
}

}  // namespace

// Starts from the first position, not from zero, so a mesh away from the origin gets a tight box:
// x values 2 and 3 give 2 to 3, not 0 to 3. An empty mesh gets a zero box.
void Mesh::recalculateBounds() {
    if (positions.empty()) {
        boundsMin = boundsMax = Vec3(0);
        return;
    }
    boundsMin = boundsMax = positions[0];
    for (auto& p : positions) {
        boundsMin = glm::min(boundsMin, p);
        boundsMax = glm::max(boundsMax, p);
    }
}

// The cached version starts at 0 and version at 1, so the first call computes. Data edited without
// touch() keeps the old answer. Normals are compared exactly, and a mesh without triangles counts
// as flat.
bool Mesh::hasFaceNormals() const {
    if (faceNormalsVersion_ == version) return faceNormals_;
    auto normal = [&](std::uint32_t i) { return i < normals.size() ? normals[i] : Vec3(0, 1, 0); };
    bool flat = true;
    // Written as t + 2 < size because size - 2 would wrap round for a mesh with fewer than two
    // indices.
    for (std::size_t t = 0; flat && t + 2 < indices.size(); t += 3)
        flat = normal(indices[t]) == normal(indices[t + 1]) && normal(indices[t]) == normal(indices[t + 2]);
    faceNormals_ = flat;
    faceNormalsVersion_ = version;
    return flat;
}

// Indices are used unchecked, so they must be in range beforehand. A square of 4 positions and 6
// indices becomes 6 positions with indices 0 to 5; positions that no triangle uses are dropped.
void Mesh::makeFlat() {
    std::vector<Vec3> pos, nrm;
    std::vector<Vec2> uv;
    std::vector<std::uint32_t> idx;
    pos.reserve(indices.size());
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        Vec3 a = positions[indices[i]], b = positions[indices[i + 1]], c = positions[indices[i + 2]];
        Vec3 n = glm::cross(b - a, c - a);
        float len = glm::length(n);
        // A triangle without area has no direction of its own; it gets +y instead of a division by
        // zero.
        n = len > 0 ? n / len : Vec3(0, 1, 0);
        for (int k = 0; k < 3; ++k) {
            idx.push_back(static_cast<std::uint32_t>(pos.size()));
            pos.push_back(positions[indices[i + k]]);
            nrm.push_back(n);
            uv.push_back(uvs.size() == positions.size() ? uvs[indices[i + k]] : Vec2(0));
        }
    }
    // The old arrays are replaced only now, since the loop reads them through the old indices up
    // to its last step.
    positions = std::move(pos);
    normals = std::move(nrm);
    uvs = std::move(uv);
    indices = std::move(idx);
    touch();
}

// Throws at the first mismatch found. An empty mesh passes, and the bounds are not compared with
// the positions.
void Mesh::validate() const {
    const std::string who = name.empty() ? "mesh" : "mesh '" + name + "'";
    if (normals.size() != positions.size()) throw std::invalid_argument(who + ": one normal per position needed");
    if (uvs.size() != positions.size()) throw std::invalid_argument(who + ": one uv per position needed");
    if (indices.size() % 3 != 0) throw std::invalid_argument(who + ": index count is not a multiple of 3");
    for (auto i : indices)
        if (i >= positions.size()) throw std::invalid_argument(who + ": index " + std::to_string(i) + " out of range");
}

std::shared_ptr<Mesh> Mesh::primitive(std::string_view name) {
    static std::map<std::string, std::shared_ptr<Mesh>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    std::shared_ptr<Mesh> m;
    if (name == "box") m = makeBox();
    else if (name == "plane") m = makePlane();
    else if (name == "quad") m = makeQuad();
    else if (name == "cylinder") m = makeCylinder();
    else if (name == "cone") m = makeCone();
    else if (name == "sphere") m = makeSphere();
    else if (name == "wedge") m = makeWedge();
    else if (name == "prism") m = makePrism();
    else throw std::invalid_argument("unknown primitive mesh '" + std::string(name) + "'");
    // Reached only for a known name, since the throw above leaves the cache as it was. A new
    // primitive needs a branch here and an entry in primitiveNames().
    cache.emplace(std::string(name), m);
    return m;
}

const std::vector<std::string>& Mesh::primitiveNames() {
    static const std::vector<std::string> names = {"box", "plane", "quad", "cylinder", "cone", "sphere", "wedge", "prism"};
    return names;
}

std::shared_ptr<Mesh> Mesh::fromJson(const nlohmann::json& j, const std::string& context) {
    auto fail = [&](const std::string& what) { return std::invalid_argument(context + ": " + what); };
    if (!j.is_object()) throw fail("a mesh is a JSON object");
    if (j.contains("primitive")) {
        if (!j["primitive"].is_string()) throw fail("'primitive' must be a name");
        try {
            // The shared primitive itself is returned, keeping its own name, and other keys of the
            // object are ignored. The catch below adds the context to an unknown name's message.
            return primitive(j["primitive"].get<std::string>());
        } catch (const std::invalid_argument& e) {
            throw fail(e.what());
        }
    }
    // Reads an optional flat array. A missing key and an empty array both give an empty result, so
    // the callers treat them alike. Seven numbers for positions fail, as 7 % 3 is 1.
    auto numbers = [&](const char* key, std::size_t group) {
        std::vector<float> out;
        if (!j.contains(key)) return out;
        const auto& a = j[key];
        if (!a.is_array()) throw fail(std::string("'") + key + "' must be an array of numbers");
        for (auto& v : a) {
            if (!v.is_number()) throw fail(std::string("'") + key + "' must be an array of numbers");
            out.push_back(v.get<float>());
            // A number such as 1e39 is a valid JSON double but too large for a float.
            if (!std::isfinite(out.back())) throw fail(std::string("'") + key + "' holds a number out of range");
        }
        if (out.size() % group) throw fail(std::string("'") + key + "' length is not a multiple of " + std::to_string(group));
        return out;
    };
    auto m = std::make_shared<Mesh>();
    m->name = context;
    auto p = numbers("positions", 3);
    if (p.empty()) throw fail("'positions' is missing or empty");
    for (std::size_t i = 0; i < p.size(); i += 3) m->positions.push_back({p[i], p[i + 1], p[i + 2]});
    auto uv = numbers("uvs", 2);
    for (std::size_t i = 0; i < uv.size(); i += 2) m->uvs.push_back({uv[i], uv[i + 1]});
    if (!m->uvs.empty() && m->uvs.size() != m->positions.size()) throw fail("one uv per position needed");
    if (m->uvs.empty()) m->uvs.assign(m->positions.size(), Vec2(0));
    if (j.contains("indices")) {
        if (!j["indices"].is_array()) throw fail("'indices' must be an array");
        for (auto& v : j["indices"]) {
            // The library keeps signed and unsigned integers as separate types, so a signed value
            // that is not negative is accepted too.
            if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<long long>() >= 0))
                throw fail("'indices' must hold whole numbers >= 0");
            // Read as 64 bits and checked before narrowing: 4294967296 would otherwise wrap to
            // index 0.
            auto i = v.get<std::uint64_t>();
            if (i >= m->positions.size()) throw fail("index " + std::to_string(i) + " out of range");
            m->indices.push_back(static_cast<std::uint32_t>(i));
        }
    } else {
        for (std::uint32_t i = 0; i < m->positions.size(); ++i) m->indices.push_back(i);
    }
    if (m->indices.size() % 3) throw fail("the index count is not a multiple of 3");
    auto n = numbers("normals", 3);
    if (n.empty()) {
        // Needs the indices checked and the uvs filled by now, since makeFlat() reads both.
        m->makeFlat();
    } else {
        if (n.size() / 3 != m->positions.size()) throw fail("one normal per position needed");
        for (std::size_t i = 0; i < n.size(); i += 3) {
            Vec3 v{n[i], n[i + 1], n[i + 2]};
            float len = glm::length(v);
            m->normals.push_back(len > 0 ? v / len : Vec3(0, 1, 0));
        }
    }
    // Comes last because makeFlat() may have dropped unused positions, which must not widen the
    // box.
    m->recalculateBounds();
    return m;
}

}  // namespace sb
