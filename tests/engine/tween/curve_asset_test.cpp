// An editor curve as a component field, read from scene JSON by its field names.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/assets/assets.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/tween/animation_curve.h"

namespace sb {
namespace {

struct Jumper : ComponentOf<Jumper> {
    static constexpr const char* kTypeName = "TweenTestJumper";
    AnimationCurve curveJump;
    // The name given here is the key looked up under "fields" in the scene JSON, so the two must
    // match.
    void reflect(Fields& f) override { f.field("curveJump", curveJump); }
};

TEST(CurveAssetTest, SceneFieldsFillTheKeysAndWrapModes) {
    // Registration has to come before buildScene, which finds the component by its type name.
    ComponentRegistry::add<Jumper>();
    WorldScope w;
    const auto doc = nlohmann::json::parse(R"({"objects": [{"name": "runner", "components": [
        {"type": "TweenTestJumper", "fields": {"curveJump": {
            "keys": [{"time": 0, "value": 0, "inTangent": 0, "outTangent": 2},
                     {"time": 1, "value": 1, "inTangent": 0, "outTangent": 0}],
            "preWrapMode": 0, "postWrapMode": 1}}}]}]})");
    Assets::buildScene(doc, "curve test");
    GameObject* runner = w->find("runner");
    ASSERT_NE(runner, nullptr);
    const AnimationCurve& c = runner->getComponent<Jumper>()->curveJump;
    ASSERT_EQ(c.keys.size(), 2u);
    EXPECT_EQ(c.keys[0].outTangent, 2.f);
    EXPECT_EQ(c.postWrap, CurveWrap::Loop);
    // Cubic Hermite halfway between the keys: the start tangent 2 has weight 0.125 and gives 0.25,
    // the end value 1 has weight 0.5 and gives 0.5, and the zero start value and end tangent add
    // nothing. The result is 0.75.
    EXPECT_FLOAT_EQ(c.evaluate(0.5f), 0.125f * 2 + 0.5f);
    // A copy of the template keeps its own curve.
    GameObject& copy = w->instantiate(*runner);
    EXPECT_EQ(copy.getComponent<Jumper>()->curveJump.keys.size(), 2u);
}

}  // namespace
}  // namespace sb
