/*
 * Checks the data a mesh renderer draws with: built-in primitive shapes, meshes and materials read
 * from JSON, and the materials that renderers share or copy. The JSON tests parse text held in the
 * test and expect either a complete object or std::invalid_argument. The last tests put renderers
 * in a world and compare pointers, because whether two of them hold the same material object
 * decides how far a change reaches.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/base/log.h"
#include "engine/core/world.h"
#include "engine/render/render.h"

namespace sb {
namespace {

// Every primitive is closed or flat, winds its faces outwards and has flat (per-face) normals.
TEST(Primitives, FacesPointOutwardsWithFlatNormals) {
    for (const auto& name : Mesh::primitiveNames()) {
        SCOPED_TRACE(name);
        auto m = Mesh::primitive(name);
        ASSERT_NO_THROW(m->validate());
        ASSERT_FALSE(m->indices.empty());
        // The mean of the vertices serves as the inner point. It need not be the exact centre,
        // because any point inside a convex shape lies behind all of its faces.
        Vec3 centre{0};  // inside every convex primitive
        for (auto& p : m->positions) centre += p / static_cast<float>(m->positions.size());
        for (std::size_t i = 0; i < m->indices.size(); i += 3) {
            Vec3 a = m->positions[m->indices[i]], b = m->positions[m->indices[i + 1]], c = m->positions[m->indices[i + 2]];
            // The cross product follows the winding order, so comparing it with the stored normals
            // catches a flipped triangle as well as a wrong normal. The 0.999 limit allows about
            // 2.5 degrees.
            Vec3 wound = glm::normalize(glm::cross(b - a, c - a));
            for (int k = 0; k < 3; ++k) EXPECT_GT(glm::dot(m->normals[m->indices[i + k]], wound), 0.999f) << "triangle " << i / 3;
            // In a flat shape the mean lies in the plane of the faces, so the dot product would be
            // zero and say nothing about direction.
            if (name != "plane" && name != "quad") {
                EXPECT_GT(glm::dot(wound, (a + b + c) / 3.f - centre), 0.f) << "triangle " << i / 3 << " faces inwards";
            }
        }
    }
}

TEST(Primitives, SizesAndFacing) {
    auto box = Mesh::primitive("box");
    EXPECT_EQ(box->boundsMin, Vec3(-0.5f));
    EXPECT_EQ(box->boundsMax, Vec3(0.5f));
    EXPECT_EQ(box->triangleCount(), 12u);
    auto plane = Mesh::primitive("plane");
    EXPECT_EQ(plane->boundsMax, Vec3(5, 0, 5));
    EXPECT_EQ(plane->normals[0], Vec3(0, 1, 0));
    EXPECT_EQ(Mesh::primitive("quad")->normals[0], Vec3(0, 0, -1));  // towards a camera looking down +z
    EXPECT_FLOAT_EQ(Mesh::primitive("cylinder")->boundsMax.y, 1.f);
    EXPECT_FLOAT_EQ(Mesh::primitive("sphere")->boundsMax.y, 0.5f);
    // This compares pointers: asking twice for a name gives the same mesh object, so a change made
    // through one holder would show in all the others.
    EXPECT_EQ(Mesh::primitive("box"), box);  // shared
    EXPECT_THROW(Mesh::primitive("teapot"), std::invalid_argument);
}

TEST(MeshJson, TrianglesWithoutNormalsGetFaceNormals) {
    // Four corners are shared by two triangles. Both wind so that the cross product points along
    // -z; for the first, (0,1,0) x (1,0,0) = (0,0,-1). Giving each triangle its own corners turns
    // 4 positions into 6.
    auto j = nlohmann::json::parse(R"({"positions": [0,0,0, 0,1,0, 1,0,0, 1,1,0], "indices": [0,1,2, 2,1,3]})");
    auto m = Mesh::fromJson(j, "roof.json");
    ASSERT_NO_THROW(m->validate());
    EXPECT_EQ(m->positions.size(), 6u);  // split per triangle
    for (auto& n : m->normals) EXPECT_EQ(n, Vec3(0, 0, -1));
    EXPECT_EQ(m->boundsMax, Vec3(1, 1, 0));

    // With normals given and no indices, the three positions are kept as they are, and the normals
    // of length 2 are scaled to length 1.
    auto smooth = Mesh::fromJson(nlohmann::json::parse(R"({"positions": [0,0,0, 0,1,0, 1,0,0], "normals": [0,0,-2, 0,0,-2, 0,0,-2],
        "uvs": [0,0, 0,1, 1,0]})"), "tri");
    EXPECT_EQ(smooth->positions.size(), 3u);
    EXPECT_EQ(smooth->normals[0], Vec3(0, 0, -1));  // normalised
    EXPECT_EQ(Mesh::fromJson(nlohmann::json::parse(R"({"primitive": "cone"})"), "c"), Mesh::primitive("cone"));
}

// The cases cover a wrong root type, missing or incomplete positions, an index equal to the vertex
// count, an index count that is not a multiple of three, a negative index, normals or uvs that are
// too few, a non-number and an unknown primitive.
TEST(MeshJson, BadDataIsRefusedWithTheFileName) {
    const char* cases[] = {
        R"([1, 2, 3])",
        R"({})",
        R"({"positions": [0, 0]})",
        R"({"positions": [0,0,0, 0,1,0, 1,0,0], "indices": [0, 1, 3]})",
        R"({"positions": [0,0,0, 0,1,0, 1,0,0], "indices": [0, 1]})",
        R"({"positions": [0,0,0, 0,1,0, 1,0,0], "indices": [0, -1, 2]})",
        R"({"positions": [0,0,0, 0,1,0, 1,0,0], "normals": [0,0,1]})",
        R"({"positions": [0,0,0, 0,1,0, 1,0,0], "uvs": [0,0]})",
        R"({"positions": [0,0,"x", 0,1,0, 1,0,0]})",
        R"({"primitive": "teapot"})",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        try {
            // Each text is valid JSON, so the refusal comes from fromJson. A parse error has
            // another exception type, would slip past the catch and fail the test.
            Mesh::fromJson(nlohmann::json::parse(c), "props/odd.json");
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("props/odd.json"), std::string::npos) << e.what();
        }
    }
}

TEST(MaterialJson, ReadsEveryKey) {
    auto m = Material::fromJson(nlohmann::json::parse(R"({"color": "#FF800080", "tiling": [2, 3], "offset": [0.5, 0],
        "emission": [0.1, 0.2, 0.3], "unlit": true, "blend": "additive", "fog": false, "doubleSided": true})"), "m");
    EXPECT_NEAR(m->color.g, 128 / 255.f, 1e-6);
    // Alpha is the last pair of the hex colour. Read with alpha first, the same text would give 1
    // here instead of 128 / 255.
    EXPECT_NEAR(m->color.a, 128 / 255.f, 1e-6);
    EXPECT_EQ(m->tiling, Vec2(2, 3));
    EXPECT_EQ(m->offset, Vec2(0.5f, 0));
    EXPECT_FLOAT_EQ(m->emission.b, 0.3f);
    EXPECT_TRUE(m->unlit);
    EXPECT_EQ(m->blend, BlendMode::Additive);
    EXPECT_FALSE(m->fog);
    EXPECT_TRUE(m->doubleSided);
}

TEST(MaterialJson, BadValuesAreRefused) {
    // The root must be an object, a hex colour needs valid digits in a full-length string, and
    // each key insists on its own type instead of converting, so "yes" is not taken as true.
    const char* cases[] = {R"("red")", R"({"color": "#12345"})", R"({"color": "#GG0000"})", R"({"color": [1, 0]})",
                           R"({"tiling": 2})", R"({"unlit": "yes"})", R"({"blend": "multiply"})", R"({"texture": 4})"};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        EXPECT_THROW(Material::fromJson(nlohmann::json::parse(c), "m"), std::invalid_argument);
    }
}

TEST(Material, PassAndNamedProperties) {
    Material m;
    EXPECT_FALSE(m.transparent());
    m.setColor("_Color", {1, 1, 1, 0.45f});  // a fade tween on an opaque material
    // Transparency follows from the colour's alpha even though the blend mode was never set, so a
    // fade changes the pass by itself.
    EXPECT_TRUE(m.transparent());
    EXPECT_EQ(m.getColor("_Color").a, 0.45f);
    m.setColor("_EmissionColor", {0.5f, 0, 0, 1});
    EXPECT_EQ(m.emission.r, 0.5f);
    // The first two names write to the material's own fields, while this one has no field checked
    // here and is kept under its name.
    m.setColor("_Tint", {0, 1, 0, 1});
    EXPECT_TRUE(m.hasProperty("_Tint"));
    EXPECT_EQ(m.getColor("_Tint").g, 1.f);
    auto tex = Texture::solid({1, 0, 0, 1});
    m.setTexture("_MainTex", tex);
    EXPECT_EQ(m.mainTexture.ptr, tex);
    Material copy = m;
    EXPECT_NE(copy.id(), m.id());  // batches never merge a copy with its original
    // The copy has a new id but points to the same texture object.
    EXPECT_EQ(copy.getTexture("_MainTex"), tex);
}

// The level material of the three looks is one shared object: a texture change reaches every piece;
// an instanced material belongs to its renderer only.
TEST(MeshRendererMaterial, SharedChangesReachAllInstancedOnlyOne) {
    WorldScope w;
    auto shared = std::make_shared<Material>();
    auto& a = w->create("a").addComponent<MeshRenderer>();
    auto& b = w->create("b").addComponent<MeshRenderer>();
    a.setSharedMaterial(shared);
    b.setSharedMaterial(shared);
    auto look2 = Texture::solid({0, 0, 1, 1});
    shared->mainTexture.ptr = look2;
    EXPECT_EQ(a.sharedMaterial()->mainTexture.ptr, look2);
    EXPECT_EQ(b.sharedMaterial()->mainTexture.ptr, look2);

    // The first call gives b a private copy of the shared material; later calls return that same
    // object, so the reference stays usable for the rest of the test.
    Material& own = b.material();
    own.color = {1, 0, 0, 1};
    EXPECT_TRUE(b.hasInstancedMaterial());
    EXPECT_EQ(&b.material(), &own);  // made once
    EXPECT_EQ(shared->color, (Color{1, 1, 1, 1}));
    EXPECT_EQ(own.mainTexture.ptr, look2);  // copied from the shared one
    // Once copied, the instance no longer follows the shared material, so clearing the texture
    // there leaves it untouched.
    shared->mainTexture.ptr = nullptr;
    EXPECT_EQ(own.mainTexture.ptr, look2);

    // A copy of the object shares the instance until it asks for its own.
    auto& c = *w->instantiate(b.gameObject()).getComponent<MeshRenderer>();
    EXPECT_EQ(c.sharedMaterial(), &own);
    // Asking for c's own material makes a further copy, so editing it cannot alter b.
    EXPECT_NE(&c.material(), &own);
}

TEST(MeshRendererMaterial, UnknownPrimitiveDrawsNothingAndSaysSo) {
    WorldScope w;
    // The capture has to exist before the mesh is resolved, or the error would be logged unseen.
    log::Capture log;
    auto& r = w->create("odd").addComponent<MeshRenderer>();
    r.primitive = "dodecahedron";
    EXPECT_EQ(r.resolvedMesh(), nullptr);
    EXPECT_TRUE(log.containsAt(log::Level::Error, "dodecahedron"));
    r.primitive = "cone";
    // A failed lookup does not stick: changing the name makes the next call resolve again.
    EXPECT_EQ(r.resolvedMesh(), Mesh::primitive("cone"));
}

}  // namespace
}  // namespace sb
