// The render components and assets as scene files name them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/assets/assets.h"
#include "engine/core/world.h"
#include "engine/render/render.h"

namespace sb {
namespace {

// Points asset loading at the fixture folder for the length of one test. The world is a member, so
// it exists before SetUp and outlives TearDown.
class SceneFile : public ::testing::Test {
protected:
    // Both steps must come before a scene is built: the variable decides where asset paths are
    // looked up, and the scene file names components that have to be registered. The folder is one
    // string literal joined from the macro and the text after it.
    void SetUp() override {
        setenv("SKYBEAT_DATA_DIR", SKYBEAT_SOURCE_DIR "/tests/engine/render/fixtures", 1);
        registerRenderComponents();
    }
    // The environment belongs to the whole process, so the variable would otherwise leak into
    // later tests. It is removed, not put back to an earlier value.
    void TearDown() override { unsetenv("SKYBEAT_DATA_DIR"); }
    WorldScope w;
};

TEST_F(SceneFile, FieldsAndAssetsLoadByTheirNames) {
    Assets::buildScene("scene.json");
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->fieldOfView, 80);
    EXPECT_FLOAT_EQ(cam->nearClipPlane, 0.1f);
    EXPECT_EQ(cam->backgroundColor, Color::fromBytes(126, 207, 255));
    auto* fog = cam->gameObject().getComponent<HeightFog>();
    ASSERT_NE(fog, nullptr);
    EXPECT_FLOAT_EQ(fog->baseline, -2.5f);
    EXPECT_EQ(RenderWorld::of(*w).fogFor(cam), fog);

    auto* roof = w->find("Roof")->getComponent<MeshRenderer>();
    ASSERT_NE(roof->resolvedMesh(), nullptr);
    EXPECT_EQ(roof->resolvedMesh()->triangleCount(), 2u);
    // Two triangles with three corners each give 6 positions; corners are not shared, so each face
    // can have its own normal.
    EXPECT_EQ(roof->resolvedMesh()->positions.size(), 6u);  // no normals given: flat
    ASSERT_NE(roof->sharedMaterial(), nullptr);
    EXPECT_EQ(roof->sharedMaterial()->tiling, Vec2(2, 1));
    auto tex = roof->sharedMaterial()->mainTexture.ptr;
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width, 4);
    EXPECT_EQ(tex->pixel(0, 0), (Color{1, 0, 0, 1}));
    // Half alpha has no exact 8-bit value (127/255 is 0.498, 128/255 is 0.502), hence the
    // tolerance.
    EXPECT_NEAR(tex->pixel(3, 1).a, 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(roof->color.a, 0.5f);
    // The same path is the same (shared) material everywhere in the world.
    EXPECT_EQ(Assets::load<Material>("materials/roof.json").get(), roof->sharedMaterial());

    auto* post = w->find("Post")->getComponent<MeshRenderer>();
    // Compares pointers: asking for a primitive by name again gives the same mesh.
    EXPECT_EQ(post->resolvedMesh(), Mesh::primitive("cylinder"));
    EXPECT_TRUE(post->sharedMaterial()->unlit);

    auto* bg = w->find("Background")->getComponent<SpriteRenderer>();
    ASSERT_NE(bg->sprite.get(), nullptr);
    EXPECT_EQ(bg->sprite->texture, tex);  // one texture per path
    EXPECT_EQ(bg->quadSize(), Vec2(1, 1));  // half of 4 x 2 pixels at 2 pixels per unit
    EXPECT_TRUE(bg->billboard);
    EXPECT_EQ(bg->sortingOrder, -5);

    auto* puff = w->find("Puff")->getComponent<ParticleSystem>();
    ASSERT_EQ(puff->bursts.size(), 1u);
    EXPECT_EQ(puff->bursts[0].count, 12);
    EXPECT_EQ(puff->shape, EmitShape::Sphere);
    EXPECT_EQ(puff->simulationSpace, SimulationSpace::World);
    // The reference resolves to the live transform even though the World space chosen above does
    // not call for it.
    EXPECT_EQ(puff->customSimulationSpace.get(), &w->find("Roof")->transform());
    ASSERT_EQ(puff->colorOverLifetime.size(), 2u);
    EXPECT_EQ(puff->colorOverLifetime[1].color.a, 0.f);
    EXPECT_EQ(puff->startLifetime, Vec2(0.4f, 0.7f));

    auto* stars = w->find("Stars")->getComponent<StarBurst>();
    EXPECT_EQ(stars->starCount, 2);
    ASSERT_EQ(stars->points.size(), 1u);
    EXPECT_EQ(stars->points[0].get(), &w->find("Post")->transform());
    EXPECT_FLOAT_EQ(w->find("Sun")->getComponent<Light>()->intensity, 0.7f);
    EXPECT_EQ(RenderWorld::of(*w).light(), w->find("Sun")->getComponent<Light>());
}

TEST_F(SceneFile, BadAssetsNameTheFile) {
    // Passes when the load throws an AssetError whose message contains the needle. A load that
    // succeeds is recorded as a failure without ending the test, so the remaining cases still run.
    auto expectError = [](auto&& load, const std::string& needle) {
        try {
            load();
            ADD_FAILURE() << "loaded";
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(needle), std::string::npos) << e.what();
        }
    };
    expectError([] { Assets::load<Material>("materials/broken.json"); }, "materials/broken.json");
    expectError([] { Assets::load<Material>("materials/missing.json"); }, "missing.json");
    expectError([] { Assets::load<Texture>("textures/missing.png"); }, "missing.png");
    // This file loads fine as a material in the test above, so the error comes from asking for the
    // wrong type.
    expectError([] { Assets::load<Mesh>("materials/roof.json"); }, "materials/roof.json");  // not a mesh
    expectError([] { Assets::load<Sprite>("meshes/ramp.json"); }, "texture");  // a sprite needs one
}

}  // namespace
}  // namespace sb
