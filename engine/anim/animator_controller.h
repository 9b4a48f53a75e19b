#pragma once
// Animator controller: the state machines an Animator runs, as an immutable asset read from JSON.
// The JSON format is documented in engine/anim/README.md. Reading checks every name a transition,
// condition, speed parameter or default state uses, so a controller that loads is consistent; errors
// are AnimatorControllerError naming the layer, state or transition at fault.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace sb {

class AnimatorControllerError : public std::runtime_error {
public:
    explicit AnimatorControllerError(const std::string& what) : std::runtime_error(what) {}
};

enum class ParameterType { Int, Float, Bool, Trigger };
const char* parameterTypeName(ParameterType t);

struct AnimatorParameter {
    std::string name;
    ParameterType type = ParameterType::Int;
    int defaultInt = 0;
    float defaultFloat = 0;
    bool defaultBool = false;
};

enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEquals };

struct AnimatorCondition {
    int parameter = -1;  // index into AnimatorController::parameters
    ConditionMode mode = ConditionMode::If;
    float threshold = 0;
};

struct AnimationEvent {
    float time = 0;  // normalised clip time, 0..1
    std::string operation;
    Value argument;  // none, int, float or string
};

// Keyframes of one local transform property of the animator's object or a child of it.
struct TransformTrack {
    enum class Property { Position, Rotation, Scale };  // rotation: Euler degrees
    std::string path;  // "" for the animator's own object, else "Child/Grandchild"
    Property property = Property::Position;
    std::vector<std::pair<float, Vec3>> keys;  // (seconds into the clip, value), sorted by time
    Vec3 sample(float seconds) const;

private:
    // Animators that share a controller and a clock (a level's stars) sample the same time in a row:
    // the last sample is kept, for these keys.
    Vec3 interpolate(float seconds) const;
    mutable const void* sampledKeys_ = nullptr;
    mutable std::size_t sampledCount_ = 0;
    mutable float sampledAt_ = 0;
    mutable Vec3 sampled_{0};
};

struct AnimatorState {
    std::string name;
    std::uint32_t nameHash = 0;
    std::string clip;           // the clip's name (the state name when not given)
    float length = 1;           // seconds, > 0
    bool loop = false;
    float speed = 1;
    int speedParameter = -1;    // a float parameter multiplying the speed, or -1
    std::vector<AnimationEvent> events;  // sorted by time
    std::vector<TransformTrack> tracks;
};

struct AnimatorTransition {
    static constexpr int kAnyState = -1;
    int from = kAnyState;  // state index, or kAnyState
    int to = 0;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;    // normalised time of the source state
    float duration = 0;    // crossfade, seconds
    float offset = 0;      // normalised time the destination starts at
    bool canTransitionToSelf = false;  // Any State transitions only
};

struct AnimatorLayer {
    std::string name;
    std::vector<AnimatorState> states;
    int defaultState = 0;
    std::vector<AnimatorTransition> transitions;  // in file order; see animator.h for evaluation
    int findState(std::string_view name) const;
};

class AnimatorController {
public:
    static std::shared_ptr<AnimatorController> fromJson(const nlohmann::json& doc, const std::string& name = "controller");
    static std::shared_ptr<AnimatorController> load(const std::filesystem::path& file);

    const std::string& name() const { return name_; }
    const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
    const std::vector<AnimatorLayer>& layers() const { return layers_; }
    int findParameter(std::string_view name) const;

private:
    std::string name_;
    std::vector<AnimatorParameter> parameters_;
    std::vector<AnimatorLayer> layers_;
};

// 32-bit FNV-1a of a state name (AnimatorStateInfo::nameHash).
std::uint32_t animatorHash(std::string_view name);

}  // namespace sb
