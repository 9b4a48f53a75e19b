/*
 * Checks raycasts, sphere casts, sphere overlaps and collider bounds against a small fixed scene,
 * plus the table of layer names. SetUp places a wall above a ground slab, and down() casts through
 * both, so the name or distance of the hit tells which collider a mask, trigger setting or pose
 * change let through. Queries work without a step: with autoSyncTransforms on they pick up moved
 * transforms themselves, otherwise they see the last synced pose. The layer name table is shared
 * static state, so its test resets it before and after.
 */
#include "engine/base/log.h"
#include "physics_fixture.h"

namespace sb::test {
namespace {

class Queries : public PhysicsTest {
protected:
    // These are layer indices, not masks: queries need them shifted, as in 1u << kGround.
    static constexpr int kGround = 8;
    static constexpr int kStar = 9;

    // A wall on Default in front of a ground slab on layer 8, both below a ray cast straight down.
    void SetUp() override {
        // The wall's top is at 1 + 0.1 = 1.1 and the ground's at -1 + 0.5 = -0.5. From y = 5 that
        // makes the hit distances 3.9 and 5.5, used throughout the tests below.
        box("Wall", Vec3(0, 1, 0), Vec3(2, 0.2f, 2), false);
        box("Ground", Vec3(0, -1, 0), Vec3(4, 1, 4), false, "Untagged", kGround);
    }
    std::optional<RaycastHit> down(std::uint32_t mask, QueryTriggers q = QueryTriggers::UseGlobal) {
        // The direction has length 10 on purpose. Hit distances still come out in world units (5.5
        // to the ground), so the cast must not scale them by the direction's length.
        return phys().raycast(Vec3(0, 5, 0), Vec3(0, -10, 0), 10, mask, q);
    }
    static std::string nameOf(const std::optional<RaycastHit>& h) { return h ? h->gameObject()->name : "none"; }
};

TEST_F(Queries, RaycastSeesOnlyTheLayersOfItsMask) {
    struct Case {
        std::uint32_t mask;
        const char* hit;
    };
    // Where a mask admits both boxes the wall wins because it is nearer. "Ground" as the answer
    // therefore proves the wall was filtered out.
    const Case cases[] = {
        {LayerMask::kAllLayers, "Wall"},
        {LayerMask::kDefaultRaycastLayers, "Wall"},
        {1u << kGround, "Ground"},
        {~1u, "Ground"},  // everything but Default
        {1u << 3, "none"},
        {0u, "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(nameOf(down(c.mask)), c.hit) << std::hex << c.mask;

    auto& wall = *w->find("Wall");
    // Only the layer field changes, with no step before the next cast, so the filter has to read
    // the current value.
    wall.layer = LayerMask::kIgnoreRaycastLayer;
    EXPECT_EQ(nameOf(down(LayerMask::kDefaultRaycastLayers)), "Ground") << "the default mask skips Ignore Raycast";
    wall.layer = 40;  // outside 0..31: matches no mask
    EXPECT_EQ(nameOf(down(LayerMask::kAllLayers)), "Ground");
}

TEST_F(Queries, RaycastHitCarriesPointNormalDistanceAndCollider) {
    auto hit = down(1u << kGround);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 5.5f, 1e-4f);
    EXPECT_NEAR(glm::distance(hit->point, Vec3(0, -0.5f, 0)), 0, 1e-4f);
    EXPECT_NEAR(glm::distance(hit->normal, Vec3(0, 1, 0)), 0, 1e-4f);
    EXPECT_EQ(hit->collider.get(), w->find("Ground")->getComponent<BoxCollider>());
    EXPECT_EQ(hit->rigidbody(), nullptr);

    // A box turned 45 degrees about z shows a slanted face to a ray along -x.
    auto& tilted = box("Tilted", Vec3(10, 0, 0), Vec3(1), false);
    tilted.transform().setLocalEulerAngles(Vec3(0, 0, 45));
    // The ray runs at y = 0.2 to stay clear of the box's corner, which points along +x at y = 0.
    // It meets a flat face, whose normal has x and y parts of sqrt(0.5).
    auto side = phys().raycast(Vec3(15, 0.2f, 0), Vec3(-1, 0, 0), 10);
    ASSERT_TRUE(side);
    EXPECT_EQ(side->gameObject(), &tilted);
    EXPECT_NEAR(side->normal.x, std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(std::abs(side->normal.y), std::sqrt(0.5f), 1e-3f);

    EXPECT_FALSE(phys().raycast(Vec3(0, 5, 0), Vec3(0, -1, 0), 3.5f, 1u << kGround)) << "beyond maxDistance";
    EXPECT_FALSE(phys().raycast(Vec3(0, 5, 0), Vec3(0), 10)) << "no direction";
    EXPECT_FALSE(phys().raycast(Vec3(0, 5, 0), Vec3(0, -1, 0), -1)) << "negative distance";
    // A NaN origin has to come back as no hit, not as a hit with NaN values.
    EXPECT_FALSE(phys().raycast(Vec3(NAN, 5, 0), Vec3(0, -1, 0), 10));
}

TEST_F(Queries, TriggersAreSkippedUnlessAsked) {
    // The star's top is at 3.1, above the wall's, so it is the first hit as soon as triggers
    // count.
    box("Star", Vec3(0, 3, 0), Vec3(0.2f), true, "star", kStar);
    const std::uint32_t all = LayerMask::kAllLayers;
    EXPECT_EQ(nameOf(down(all)), "Wall");
    EXPECT_EQ(nameOf(down(all, QueryTriggers::Collide)), "Star");
    EXPECT_EQ(nameOf(down(all, QueryTriggers::Ignore)), "Wall");
    // The switch decides only for UseGlobal; an explicit Ignore still wins. It stays on to the end
    // of the test, which is why the last sphereCast finds the star without naming a trigger mode.
    phys().queriesHitTriggers = true;
    EXPECT_EQ(nameOf(down(all)), "Star");
    EXPECT_EQ(nameOf(down(all, QueryTriggers::Ignore)), "Wall");
    EXPECT_FALSE(phys().sphereCast(Vec3(0, 5, 0), 0.1f, Vec3(0, -1, 0), 10, 1u << kStar, QueryTriggers::Ignore));
    EXPECT_TRUE(phys().sphereCast(Vec3(0, 5, 0), 0.1f, Vec3(0, -1, 0), 10, 1u << kStar));
}

TEST_F(Queries, CastsStartingInsideAColliderDoNotHitIt) {
    // From inside the wall: the ground below is the first hit.
    EXPECT_EQ(nameOf(phys().raycast(Vec3(0, 1, 0), Vec3(0, -1, 0), 10)), "Ground");
    // The hits must come sorted by distance, nearest first.
    auto all = phys().raycastAll(Vec3(0, 5, 0), Vec3(0, -1, 0), 10);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].gameObject()->name, "Wall");
    EXPECT_EQ(all[1].gameObject()->name, "Ground");
    EXPECT_LT(all[0].distance, all[1].distance);

    // A sphere that starts overlapping the wall only sees the ground.
    auto hit = phys().sphereCast(Vec3(0, 1.15f, 0), 0.1f, Vec3(0, -1, 0), 10);
    // The sphere's underside starts at 1.15 - 0.1 = 1.05, below the wall's top at 1.1.
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject()->name, "Ground");
}

TEST_F(Queries, SphereCastHitsWhatAThinRayMisses) {
    auto& pole = w->create("Pole");
    pole.transform().setPosition(Vec3(0.3f, 0, 5));
    pole.addComponent<CapsuleCollider>().radius = 0.1f;  // upright, 2 high
    const Vec3 from(0, 0, 2);
    EXPECT_FALSE(phys().raycast(from, Vec3(0, 0, 1), 10)) << "the ray passes 0.2 beside the pole";
    auto hit = phys().sphereCast(from, 0.25f, Vec3(0, 0, 1), 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject(), &pole);
    // The sphere's centre stops where it touches the pole: sqrt(0.35² - 0.3²) before the pole's z.
    const float expected = 3.f - std::sqrt(0.35f * 0.35f - 0.3f * 0.3f);
    // sqrt(0.1225 - 0.09) is 0.18, so the centre travels 2.82. The casts below rely on that: 2.5
    // ends too early, and a radius of 0.15 reaches only 0.15 + 0.1 = 0.25 of the 0.3 sideways
    // offset.
    EXPECT_NEAR(hit->distance, expected, 2e-3f);
    // The hit's own y is used on both sides, so only the horizontal distance to the pole's axis is
    // measured.
    EXPECT_NEAR(glm::length(hit->point - Vec3(0.3f, hit->point.y, 5)), 0.1f, 2e-3f) << "the point is on the pole";
    EXPECT_LT(hit->normal.z, 0.f) << "the normal faces the cast";
    EXPECT_LT(hit->normal.x, 0.f);
    EXPECT_FALSE(phys().sphereCast(from, 0.25f, Vec3(0, 0, 1), 2.5f)) << "stops short";
    EXPECT_FALSE(phys().sphereCast(from, 0.15f, Vec3(0, 0, 1), 10)) << "too thin";
}

TEST_F(Queries, OverlapSphereListsTouchingCollidersInCreationOrder) {
    box("Star", Vec3(0, 1.3f, 0), Vec3(0.2f), true, "star", kStar);
    auto names = [&](const std::vector<Collider*>& list) {
        std::vector<std::string> out;
        for (auto* c : list) out.push_back(c->gameObject().name);
        return out;
    };
    const Vec3 c(0, 0.5f, 0);
    // From y = 0.5 the wall is 0.4 away, the star 0.7 and the ground 1.0, so the radii 0.1, 0.45
    // and 1.05 reach none, one and all three. The star is nearer than the ground yet listed after
    // it, which shows creation order rather than distance.
    EXPECT_EQ(names(phys().overlapSphere(c, 0.1f)), std::vector<std::string>{});
    EXPECT_EQ(names(phys().overlapSphere(c, 0.45f)), std::vector<std::string>{"Wall"});
    EXPECT_EQ(names(phys().overlapSphere(c, 1.05f)), (std::vector<std::string>{"Wall", "Ground"}));
    EXPECT_EQ(names(phys().overlapSphere(c, 1.05f, LayerMask::kAllLayers, QueryTriggers::Collide)),
              (std::vector<std::string>{"Wall", "Ground", "Star"}));
    EXPECT_EQ(names(phys().overlapSphere(c, 1.05f, 1u << kGround)), std::vector<std::string>{"Ground"});
}

TEST_F(Queries, QueriesSeeTransformsMovedThisFrameAndSkipDisabledColliders) {
    auto& wall = *w->find("Wall");
    step();
    wall.transform().setPosition(Vec3(0, 3, 0));  // no step in between
    auto hit = down(LayerMask::kAllLayers);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 1.9f, 1e-4f);

    phys().autoSyncTransforms = false;
    // The wall really is back at y = 1, but the next cast must still report 1.9, from the pose at
    // y = 3, until syncTransforms runs.
    wall.transform().setPosition(Vec3(0, 1, 0));
    EXPECT_NEAR(down(LayerMask::kAllLayers)->distance, 1.9f, 1e-4f) << "without auto sync: the last synced pose";
    phys().syncTransforms();
    EXPECT_NEAR(down(LayerMask::kAllLayers)->distance, 3.9f, 1e-4f);
    phys().autoSyncTransforms = true;

    wall.getComponent<BoxCollider>()->setEnabled(false);
    EXPECT_EQ(nameOf(down(LayerMask::kAllLayers)), "Ground");
    // Enabling the collider while its object is inactive must not bring it back; it needs both
    // flags.
    wall.setActive(false);
    wall.getComponent<BoxCollider>()->setEnabled(true);
    EXPECT_EQ(nameOf(down(LayerMask::kAllLayers)), "Ground");
    wall.setActive(true);
    EXPECT_EQ(nameOf(down(LayerMask::kAllLayers)), "Wall");
}

TEST_F(Queries, BoundsFollowTheTransform) {
    auto& b = box("B", Vec3(1, 2, 3), Vec3(2, 1, 1), false);
    b.getComponent<BoxCollider>()->center = Vec3(0, 1, 0);
    b.transform().setLocalScale(Vec3(2, 1, 1));
    b.transform().setLocalEulerAngles(Vec3(0, 90, 0));
    // The centre offset gives (1, 2 + 1, 3). The scaled x size is 2 * 2 = 4, and the 90 degree
    // turn lays it along z, so the half sizes are 0.5, 0.5 and 2. Along z the box therefore
    // reaches 5, while along x it ends at 1.5.
    const Bounds bounds = b.getComponent<BoxCollider>()->bounds();
    EXPECT_NEAR(glm::distance(bounds.center, Vec3(1, 3, 3)), 0, 1e-5f);
    EXPECT_NEAR(glm::distance(bounds.extents, Vec3(0.5f, 0.5f, 2)), 0, 1e-5f);
    EXPECT_TRUE(bounds.contains(Vec3(1, 3, 4.9f)));
    EXPECT_FALSE(bounds.contains(Vec3(1.6f, 3, 3)));
}

TEST(LayerMaskNames, TableOfNamesAndMasks) {
    log::Capture capture;
    // Names set elsewhere in the process would otherwise make the "Ground" lookup below succeed
    // too early.
    LayerMask::resetLayerNames();
    EXPECT_EQ(LayerMask::nameToLayer("Default"), 0);
    EXPECT_EQ(LayerMask::nameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(LayerMask::nameToLayer("Ground"), -1);
    EXPECT_TRUE(LayerMask::setLayerName(8, "Ground"));
    EXPECT_TRUE(LayerMask::setLayerName(31, "Top"));
    EXPECT_FALSE(LayerMask::setLayerName(32, "Nope"));
    EXPECT_EQ(LayerMask::layerToName(8), "Ground");
    EXPECT_EQ(LayerMask::layerToName(-1), "");
    // An unknown name adds no bit and logs a warning; the known names still count.
    const LayerMask m = LayerMask::getMask({"Ground", "Top", "Missing"});
    EXPECT_EQ(static_cast<std::uint32_t>(m), (1u << 8) | (1u << 31));
    EXPECT_TRUE(m.contains(31));
    EXPECT_FALSE(m.contains(0));
    EXPECT_TRUE(capture.containsAt(log::Level::Warning, "No layer named 'Missing'"));
    LayerMask::resetLayerNames();
    EXPECT_EQ(LayerMask::nameToLayer("Ground"), -1);
}

}  // namespace
}  // namespace sb::test
