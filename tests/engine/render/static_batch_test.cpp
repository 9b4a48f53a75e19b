// Static batches: settled meshes merged per material and cell, culled per chunk, back-facing groups
// left out; the picture must not change, and a member that moves, changes or goes away must leave.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/display.h"
#include "engine/render/render.h"
#include "offscreen_fixture.h"

namespace sb {
namespace {

constexpr int kW = 270, kH = 480;

class StaticBatch : public OffscreenRender<kW, kH> {
protected:
    RenderWorld& rw() { return RenderWorld::of(*w); }
    // Enough frames for everything unchanged to settle into batches (a large field is built over a
    // few frames).
    Texture settled() {
        for (int i = 0; i < StaticBatches::kSettleFrames; ++i) display_->render(*w);
        std::size_t before;
        do {
            before = rw().staticBatches().memberCount();
            display_->render(*w);
        } while (rw().staticBatches().memberCount() != before);
        return frame();
    }
    Texture unbatched() {
        rw().batching = false;
        Texture t = frame();
        rw().batching = true;
        return t;
    }
    const RenderStats& stats() const { return display_->stats(); }

    Camera& camera(const Vec3& pos, const Vec3& euler) {
        Camera& c = OffscreenRender::camera(pos, euler);
        c.farClipPlane = 300;
        return c;
    }
    MeshRenderer& piece(const char* primitive, const Vec3& pos, std::shared_ptr<Material> m, const Vec3& euler = Vec3(0),
                        const Vec3& scale = Vec3(1)) {
        auto& go = w->create(primitive);
        go.transform().setPosition(pos);
        go.transform().setEulerAngles(euler);
        go.transform().setLocalScale(scale);
        auto& r = go.addComponent<MeshRenderer>();
        r.primitive = primitive;
        r.setSharedMaterial(std::move(m));
        return r;
    }
    static std::shared_ptr<Material> lit(const Color& c) {
        auto m = std::make_shared<Material>();
        m->color = c;
        return m;
    }
};

// Channels more than one level apart (rounding of the same light computed on the CPU or the GPU may
// move a channel by one).
// Static batches place their vertices in world space on the CPU; the GPU places a per-object vertex
// with the same matrix but may round differently, so a texture sample can move by a rounding step.
// A few channels of a whole frame may then be two levels off; anything wrong shows in thousands.
constexpr int kRoundingSlack = 8;
int differing(const Texture& a, const Texture& b) {
    if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 1 << 30;
    int n = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) n += std::abs(a.rgba[i] - b.rgba[i]) > 1;
    return n;
}

bool isBackground(const Texture& t, const Vec3& screen) {
    Color c = t.pixel(static_cast<int>(std::lround(screen.x)), static_cast<int>(std::lround(screen.y)));
    return c.r + c.g + c.b < 0.02f;
}

TEST_F(StaticBatch, SettledSceneLooksTheSameAsOneDrawPerObjectFromEverySide) {
    Camera& cam = camera({0, 9, -16}, {25, 0, 0});
    auto textured = lit({0.9f, 0.8f, 0.6f, 1});
    auto checker = Texture::create(8, 8, {1, 1, 1, 1});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 2) checker->setPixel(x, y, {0.4f, 0.5f, 0.6f, 1});
    textured->mainTexture.ptr = checker;
    textured->tiling = {2, 3};
    auto unlitMat = lit({0.2f, 0.9f, 0.3f, 1});
    unlitMat->unlit = true;
    auto twoSided = lit({0.9f, 0.3f, 0.3f, 1});
    twoSided->doubleSided = true;
    auto emissive = lit({0.3f, 0.3f, 0.9f, 1});
    emissive->emission = {0.2f, 0.1f, 0, 1};
    const char* kinds[] = {"box", "wedge", "prism", "cylinder", "cone", "sphere"};
    std::shared_ptr<Material> mats[] = {textured, unlitMat, emissive, nullptr};
    int n = 0;
    for (int x = -4; x <= 4; ++x)
        for (int z = 0; z < 8; ++z, ++n) {
            const Vec3 euler{0, static_cast<float>(n * 37 % 360), n % 7 == 0 ? 20.f : 0.f};
            // A mirrored piece (negative scale) turns its winding round.
            const Vec3 scale = n % 11 == 0 ? Vec3(-1, 1, 1) : Vec3(0.8f, 0.6f + 0.2f * (n % 4), 0.8f);
            auto& r = piece(kinds[n % 6], {x * 1.8f, 0, z * 2.2f}, mats[n % 4], euler, scale);
            if (n % 5 == 0) r.color = {1, 0.6f, 0.6f, 1};
        }
    piece("plane", {0, -1, 8}, twoSided);  // seen from below too
    // A mesh with smooth normals is lit per fragment in its own kind of batch.
    nlohmann::json smooth = {{"positions", {-1, 0, 0, 0, 1.5, 0, 1, 0, 0}},
                             {"normals", {-0.7, 0, -0.7, 0, 0, -1, 0.7, 0, -0.7}},
                             {"indices", {0, 1, 2}}};
    piece("box", {0, 2, -2}, lit({1, 1, 0, 1})).setMesh(Mesh::fromJson(smooth, "smooth"));
    const int total = n + 2;

    // The last pose again through an orthographic view, where facing follows the view direction.
    const Vec3 poses[][2] = {{{0, 9, -16}, {25, 0, 0}},
                             {{14, 4, 20}, {10, -120, 0}},
                             {{0, -6, 8}, {-70, 0, 0}},
                             {{-3, 12, -5}, {60, 35, 0}}};
    for (const auto& pose : poses) {
        SCOPED_TRACE("camera at " + std::to_string(pose[0].x) + " " + std::to_string(pose[0].y));
        cam.orthographic = &pose == &poses[3];
        cam.orthographicSize = 9;
        cam.transform().setPosition(pose[0]);
        cam.transform().setEulerAngles(pose[1]);
        Texture single = unbatched();
        const RenderStats s = stats();
        Texture batched = settled();
        const RenderStats b = stats();
        EXPECT_EQ(s.drawCalls, s.instances);
        EXPECT_EQ(s.staticInstances, 0);
        EXPECT_EQ(s.instances + s.culled, total);
        // Whole chunks are culled, so a chunk in view draws members a single cull would drop.
        EXPECT_EQ(b.instances + b.culled, total);
        EXPECT_GE(b.instances, s.instances);
        EXPECT_EQ(b.staticInstances, b.instances);
        EXPECT_GT(b.backFacesSkipped, 0);
        EXPECT_LE(differing(batched, single), kRoundingSlack);
        if (&pose == &poses[0]) {  // the whole field in view
            EXPECT_EQ(b.instances, total);
            EXPECT_LT(b.drawCalls, s.drawCalls / 4);
            EXPECT_LT(b.triangles, s.triangles * 3 / 4);
        }
    }
}

TEST_F(StaticBatch, MembersThatMoveChangeOrGoAwayLeaveTheirBatch) {
    Camera& cam = camera({0, 6, -12}, {20, 0, 0});
    auto mat = lit({0.8f, 0.7f, 0.5f, 1});
    MeshRenderer* boxes[9];
    for (int i = 0; i < 9; ++i) boxes[i] = &piece("box", {(i % 3 - 1) * 2.5f, 0, (i / 3) * 2.5f}, mat);
    settled();
    ASSERT_EQ(stats().staticInstances, 9);
    const std::uint64_t rebuilds = rw().staticBatches().rebuilds();
    frame();
    EXPECT_EQ(rw().staticBatches().rebuilds(), rebuilds) << "nothing changed, nothing is rebuilt";

    // Moved: drawn on its own where it now is, at once; back in a batch once it has settled.
    Transform& moved = boxes[4]->transform();
    moved.setPosition(moved.position() + Vec3(0, 1.5f, 0));
    Texture now = frame();
    EXPECT_EQ(stats().staticInstances, 8);
    EXPECT_EQ(stats().instances, 9);
    EXPECT_LE(differing(now, unbatched()), kRoundingSlack);
    EXPECT_LE(differing(settled(), now), kRoundingSlack);
    EXPECT_EQ(stats().staticInstances, 9);

    // A tint, a mesh edit and another mesh each take the member out until it settles again.
    boxes[0]->color = {0.5f, 1, 0.5f, 1};
    frame();
    EXPECT_EQ(stats().staticInstances, 8);
    auto own = std::make_shared<Mesh>(*Mesh::primitive("box"));
    boxes[1]->setMesh(own);
    frame();
    EXPECT_EQ(stats().staticInstances, 7);
    settled();
    EXPECT_EQ(stats().staticInstances, 9);
    for (auto& p : own->positions) p.y *= 2;
    own->recalculateBounds();
    own->touch();
    now = frame();
    EXPECT_EQ(stats().staticInstances, 8);
    EXPECT_LE(differing(now, unbatched()), kRoundingSlack);

    // Fading the shared material out moves every member to the transparent pass.
    settled();
    mat->color.a = 0.5f;
    frame();
    EXPECT_EQ(stats().staticInstances, 0);
    EXPECT_EQ(stats().transparent, 9);
    mat->color.a = 1;
    settled();

    // Deactivated, disabled, destroyed: gone from the picture at once.
    const Vec3 at[3] = {cam.worldToScreenPoint(boxes[6]->transform().position()),
                        cam.worldToScreenPoint(boxes[2]->transform().position()),
                        cam.worldToScreenPoint(boxes[8]->transform().position())};
    Texture before = frame();
    for (const Vec3& p : at) ASSERT_FALSE(isBackground(before, p));
    boxes[6]->gameObject().setActive(false);
    boxes[2]->setEnabled(false);
    w->destroy(boxes[8]->gameObject());
    Texture after = frame();
    EXPECT_EQ(stats().instances, 6);
    EXPECT_EQ(stats().staticInstances, 6);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(isBackground(after, at[i])) << i;
    w->step(1.0 / 60);  // the destroyed object goes
    EXPECT_EQ(rw().staticBatches().memberCount(), 6u);
    boxes[6]->gameObject().setActive(true);
    EXPECT_FALSE(isBackground(frame(), at[0]));

    // Batching off dissolves the batches: one draw per object.
    rw().batching = false;
    frame();
    EXPECT_EQ(rw().staticBatches().memberCount(), 0u);
    EXPECT_EQ(stats().drawCalls, 7);
}

// A level that settles all at once is built over a few frames: the pieces not built yet are drawn on
// their own meanwhile, so every frame looks the same; a chunk that loses a member meanwhile is
// rebuilt at once.
TEST_F(StaticBatch, ALargeFieldIsBuiltOverAFewFramesAndLooksTheSameThroughout) {
    Camera& cam = camera({0, 40, -40}, {45, 0, 0});
    cam.farClipPlane = 400;
    auto mat = lit({0.7f, 0.6f, 0.8f, 1});
    std::vector<MeshRenderer*> pieces;
    for (int cx = -3; cx <= 3; ++cx)
        for (int cz = 0; cz < 4; ++cz)
            for (int i = 0; i < 4; ++i)
                pieces.push_back(&piece("sphere", {cx * StaticBatches::kCellSize + i * 2.f, 0, cz * StaticBatches::kCellSize}, mat));
    const auto total = pieces.size();
    for (int i = 0; i + 1 < StaticBatches::kSettleFrames; ++i) frame();
    const Texture reference = unbatched();
    std::uint64_t rebuilds = rw().staticBatches().rebuilds();
    int frames = 0;
    bool movedOne = false;
    while (rw().staticBatches().memberCount() < total && frames < 30) {
        Texture now = frame();
        ++frames;
        EXPECT_EQ(stats().instances + stats().culled, static_cast<int>(total));
        EXPECT_LE(differing(now, reference), kRoundingSlack) << "frame " << frames;
        std::size_t vertices = 0, largest = 0;
        for (const auto& c : rw().staticBatches().chunks()) largest = std::max(largest, c->vertices.size());
        vertices = (rw().staticBatches().rebuilds() - rebuilds) * largest;
        EXPECT_LE(vertices, StaticBatches::kBuildBudget + 2 * largest) << "frame " << frames;
        rebuilds = rw().staticBatches().rebuilds();
        if (!movedOne && rw().staticBatches().memberCount() > 0) {
            // A built member goes while other chunks still wait: it must vanish from its chunk now.
            movedOne = true;
            pieces.front()->gameObject().setActive(false);
            Texture gone = frame();
            ++frames;
            EXPECT_EQ(stats().instances + stats().culled, static_cast<int>(total) - 1);
            rw().batching = false;
            EXPECT_LE(differing(gone, frame()), kRoundingSlack);
            rw().batching = true;
            pieces.front()->gameObject().setActive(true);
            rebuilds = rw().staticBatches().rebuilds();
        }
    }
    EXPECT_GT(frames, 1) << "the field is large enough to need more than one frame";
    settled();
    EXPECT_EQ(rw().staticBatches().memberCount(), total);
    EXPECT_LE(differing(frame(), reference), kRoundingSlack);
}

TEST_F(StaticBatch, ChunksOutOfViewAreCulledWithAllTheirMembers) {
    camera({0, 3, -10}, {10, 0, 0});
    auto mat = lit({0.7f, 0.7f, 0.7f, 1});
    // Three clusters a few cells apart: ahead, far behind the camera, far to the side.
    const Vec3 centres[] = {{0, 0, 5}, {0, 0, -200}, {250, 0, 5}};
    for (const Vec3& c : centres)
        for (int i = 0; i < 4; ++i) piece("box", c + Vec3(i * 1.5f, 0, 0), mat);
    // Far out of any sensible cell, and a broken pose: batched or not, nothing breaks.
    piece("box", {3e12f, 0, 0}, mat);
    piece("box", {NAN, 0, 5}, mat);
    Texture batched = settled();
    const RenderStats s = stats();
    EXPECT_EQ(s.instances + s.culled, 14);
    EXPECT_EQ(s.culled, 9);  // the two clusters out of view and the far piece
    EXPECT_EQ(s.staticInstances, s.instances);
    EXPECT_LE(s.staticDraws, 3);
    EXPECT_LE(differing(batched, unbatched()), kRoundingSlack);
}

TEST_F(StaticBatch, CameraLayersAndSecondCameraSeeTheirOwnChunks) {
    Camera& main = camera({0, 3, -10}, {10, 0, 0});
    main.cullingMask = 1u << 0;
    auto mat = lit({0.6f, 0.6f, 0.9f, 1});
    piece("box", {-1, 0, 0}, mat);
    auto& other = piece("box", {1, 0, 0}, mat);
    other.gameObject().layer = 5;
    settled();
    EXPECT_EQ(stats().staticInstances, 1);
    EXPECT_EQ(rw().staticBatches().chunks().size(), 2u);
    main.cullingMask = ~0u;
    Texture both = frame();
    EXPECT_EQ(stats().staticInstances, 2);
    EXPECT_LE(differing(both, unbatched()), kRoundingSlack);
}

}  // namespace
}  // namespace sb
