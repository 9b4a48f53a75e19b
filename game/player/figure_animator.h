#pragma once
// Poses an articulated low-poly figure (torso, head, arms, legs as child objects) from the animator's
// current state and normalised time. The animator is the one on this object or the nearest parent, so
// the model can sit under the object the controller drives.
//
// Elbows and knees (`elbowL`.., `kneeL`..) are optional joints below the arms and legs; a figure
// without them poses as one rigid limb.
//
// Skins: `skinColors` holds one colour scheme per character of the catalog, each "#shirt #trousers
// #skin" (a fourth colour, when given, paints `hat`); the hands (`handL`, `handR`) take the skin.
// Pieces whose material has a colour of its own (eyes, mouth, soles, shoes) keep it. The runner picks the scheme of the selected
// character; a figure with `followSkinSelect` off (the police) always wears the first.
#include <string>
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"

namespace sb {
class Animator;
class Transform;
}  // namespace sb

struct FigureColors {
    sb::Color shirt{1, 1, 1, 1};
    sb::Color trousers{1, 1, 1, 1};
    sb::Color skin{1, 1, 1, 1};
    sb::Color hat{1, 1, 1, 1};
    bool hasHat = false;
};

// Reads "#RRGGBB #RRGGBB #RRGGBB [#RRGGBB]"; false (and `out` untouched) on anything else.
bool parseFigureColors(const std::string& text, FigureColors& out);

// Local Euler angles (degrees) of each joint for one moment of a state.
struct FigurePose {
    sb::Vec3 torso{0, 0, 0};
    sb::Vec3 head{0, 0, 0};
    sb::Vec3 armL{0, 0, 0};
    sb::Vec3 armR{0, 0, 0};
    sb::Vec3 legL{0, 0, 0};
    sb::Vec3 legR{0, 0, 0};
    sb::Vec3 elbowL{0, 0, 0};  // negative x: the forearm comes forward
    sb::Vec3 elbowR{0, 0, 0};
    sb::Vec3 kneeL{0, 0, 0};  // positive x: the shin folds back
    sb::Vec3 kneeR{0, 0, 0};
    float bodyLift = 0;  // hips raised (negative: crouched), in model units
};

// The pose of state `state` at normalised time `t` (unwrapped); unknown states run.
FigurePose figurePoseFor(const std::string& state, float t);

class FigureAnimator : public sb::ComponentOf<FigureAnimator> {
public:
    static constexpr const char* kTypeName = "FigureAnimator";

    sb::Ref<sb::Transform> torso;
    sb::Ref<sb::Transform> head;
    sb::Ref<sb::Transform> armL;
    sb::Ref<sb::Transform> armR;
    sb::Ref<sb::Transform> legL;
    sb::Ref<sb::Transform> legR;
    sb::Ref<sb::Transform> hat;
    sb::Ref<sb::Transform> elbowL;
    sb::Ref<sb::Transform> elbowR;
    sb::Ref<sb::Transform> kneeL;
    sb::Ref<sb::Transform> kneeR;
    sb::Ref<sb::Transform> handL;
    sb::Ref<sb::Transform> handR;
    std::vector<std::string> skinColors;
    bool followSkinSelect = true;
    float blendSpeed = 14.f;  // how fast joints reach a new state's pose, per second

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& o) override;
    void start() override;
    void lateUpdate() override;

    // Paints the figure with scheme `index` of `skinColors` (out of range: the first; a bad entry logs
    // an error and leaves the colours as they are).
    void applySkin(int index);
    const std::string& poseState() const { return state_; }
    int skinShown() const { return skin_; }  // the scheme index last applied

private:
    sb::Animator* animator();
    void setPose(const FigurePose& p, float blend);

    sb::Animator* animator_ = nullptr;
    std::string state_;
    int skin_ = -2;
    std::uint64_t skinVersion_ = 0;  // PlayerPrefsController::SkinSelectVersion() when last read
    float torsoY_ = -1;
    bool posed_ = false;
};
