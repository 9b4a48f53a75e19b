#pragma once
// Small components on level pieces and effect templates: lane and variant alternation of obstacles,
// the window stretch to its landing point, and effects that switch themselves off.
// The alternation uses the process-wide counters of Util, so it carries on from piece to piece and from
// run to run without any randomness.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/render/particle_system.h"

namespace sb {
class Animator;
}  // namespace sb

// Stretches a window frame along z to the landing point found by tag, 1 s after it starts.
class ScaleCuaso : public sb::ComponentOf<ScaleCuaso> {
public:
    static constexpr const char* kTypeName = "ScaleCuaso";
    std::string tagEndCuaso;
    std::string tagCenterCuaso;
    sb::Ref<sb::GameObject> posEndScale;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void scaleCuaso();
};

// Successive tilted poles alternate between two variants.
class RandomCotNghieng : public sb::ComponentOf<RandomCotNghieng> {
public:
    static constexpr const char* kTypeName = "RandomCotNghieng";
    sb::Ref<sb::GameObject> obj1;
    sb::Ref<sb::GameObject> obj2;

    void reflect(sb::Fields& f) override;
    void onEnable() override;
};

// Successive obstacles stand right, centre, left, centre, ...; the star beside it takes the free side.
class RandomPositionVatCan : public sb::ComponentOf<RandomPositionVatCan> {
public:
    static constexpr const char* kTypeName = "RandomPositionVatCan";
    float minX = 0;  // local x of the left lane
    float maxX = 0;  // local x of the right lane
    sb::Ref<sb::GameObject> sao;

    void reflect(sb::Fields& f) override;
    void start() override;
};

// Plays the object's own animator at a random speed in [0.7, 1.2].
class RandomSpeedAnim : public sb::ComponentOf<RandomSpeedAnim> {
public:
    static constexpr const char* kTypeName = "RandomSpeedAnim";
    sb::Ref<sb::Animator> anim;

    void reflect(sb::Fields& f) override;
    void start() override;
};

// Switches its object off a while after each enable; in cleaner mode it destroys what touches it
// tagged "destroy_obj" instead.
class DisbleObject : public sb::ComponentOf<DisbleObject> {
public:
    static constexpr const char* kTypeName = "DisbleObject";
    float timeDisbleObject = 2;  // seconds, scaled time
    bool destroyObject = false;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void onEnable() override;
    void onTriggerEnter(sb::Collider& other) override;
    void disbleObject();
};

class OffEffect : public sb::ComponentOf<OffEffect> {
public:
    static constexpr const char* kTypeName = "OffEffect";
    float timeOff = 0;  // seconds, scaled time

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void onEnable() override;
    void Off();
};

// Fire already emitted follows the root of the hierarchy it burns on.
class FireEffect : public sb::ComponentOf<FireEffect> {
public:
    static constexpr const char* kTypeName = "FireEffect";
    std::vector<sb::Ref<sb::ParticleSystem>> fire = std::vector<sb::Ref<sb::ParticleSystem>>(2);

    void reflect(sb::Fields& f) override;
    void start() override;
};
