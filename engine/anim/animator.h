#pragma once
// Animator component: runs an AnimatorController's state machines on its object.
//
// Parameters: int, float, bool and trigger, starting at the controller's defaults. A trigger stays set
// until a transition that tests it is taken (all triggers of that transition's conditions are then
// cleared) or resetTrigger() clears it. Unknown names and type mismatches log a warning (once per
// animator and name) and change nothing; getters then return 0 / false.
//
// Each frame, in the world's animator system (Phase::AfterUpdate, order 300; animators in the order
// they were enabled), for each layer in order:
//   1. Time: the current state's normalised time advances by
//        scaled deltaTime x animator speed x state speed x speed parameter (if any) / clip length,
//      and so does the destination state's during a crossfade. Normalised time is not wrapped: a
//      looping state at 2.25 is a quarter into its third loop; a non-looping one keeps counting past 1.
//   2. Animation events of the state(s) whose time crossed them fire (see below).
//   3. A crossfade in progress advances by deltaTime x animator speed; when it reaches its duration the
//      destination becomes the current state. While a crossfade runs no transition is evaluated.
//   4. Otherwise transitions are evaluated: first the layer's "Any State" transitions, then those from
//      the current state, each list in file order; the first whose conditions all hold (and whose exit
//      time was reached, if it has one) is taken. An Any State transition to the current state is
//      skipped unless `canTransitionToSelf`. Exit time e < 1 is reached when the normalised time
//      crosses n + e (n = 0, 1, 2, ...) this frame, e >= 1 once the time is at or past e. A taken
//      transition starts its destination at its `offset`; with duration 0 it switches at once.
//      The new state advances from the next frame.
//   5. Transform tracks of the current state (blended with the destination's during a crossfade) are
//      written to the local position/rotation/scale of their targets.
// Conditions: int equals/notEquals/greater/less, float greater/less, bool true/false, trigger set.
//
// play(state, layer, normalizedTime) switches at once (cancelling a crossfade): currentState() reads the
// new state right away and it advances from the next animator update. layer -1 picks the first layer
// that has the state. normalizedTime kKeepTime (the default) starts from 0 unless the state is already
// the current one, which then carries on. An unknown state logs a warning and changes nothing.
//
// Animation events: an event at clip time e fires when the state's normalised time passes n + e
// (looping states: every loop n = 0, 1, ...; non-looping: n = 0 only), also when one frame jumps past
// it or past several loops, each crossing once, in time order. The first frame after a state is
// entered (default state, transition, play()) includes its start time, so an event exactly at the
// entry time (0, or the play()/offset time) fires; events before the entry time do not. Speed 0
// fires nothing more. Playing backwards fires events crossed backwards. An event calls its operation,
// with its argument, on every component of the animator's object that has an operation of that name,
// in component order (enabled or not: an event is part of the clip, not of a component's update); when none has it, an error is logged
// once per animator and operation name. A handler may call play(), change parameters, disable or
// destroy the animator: the rest of that layer's events for the frame are then dropped.
//
// Speed 0 freezes time, events, exit times and crossfades; condition-only transitions still fire.
// Disabling the animator (or deactivating its object) freezes it; when it is enabled again it starts
// over from the default states and default parameter values, unless `keepStateOnDisable`.
// A copy (template instance) starts from the defaults. An animator without a controller does nothing
// (one warning when something is asked of it).
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/animator_controller.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"

namespace sb {

class World;
class Transform;

struct AnimatorStateInfo {
    bool valid = false;  // false: no controller or no such layer
    std::string name;
    std::uint32_t nameHash = 0;
    std::string clip;
    float normalizedTime = 0;  // unwrapped: may exceed 1
    float length = 0;          // clip seconds
    float speed = 1;           // state speed x speed parameter (not the animator's speed)
    bool loop = false;
    bool isName(std::string_view n) const { return valid && name == n; }
};

class Animator : public ComponentOf<Animator> {
public:
    static constexpr const char* kTypeName = "Animator";
    static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

    AssetRef<AnimatorController> controller;
    float speed = 1.f;
    bool keepStateOnDisable = false;

    Animator() = default;
    Animator(const Animator& o);  // settings only; the copy starts from the defaults

    void reflect(Fields& f) override;
    void onEnable() override;
    void onDisable() override;

    void setController(std::shared_ptr<AnimatorController> c, std::string path = {});

    void setInteger(std::string_view name, int value);
    int getInteger(std::string_view name);
    void setFloat(std::string_view name, float value);
    float getFloat(std::string_view name);
    void setBool(std::string_view name, bool value);
    bool getBool(std::string_view name);
    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);
    bool getTrigger(std::string_view name);  // still set (not consumed)?
    bool hasParameter(std::string_view name) const;

    void play(std::string_view state, int layer = -1, float normalizedTime = kKeepTime);
    AnimatorStateInfo currentState(int layer = 0);
    AnimatorStateInfo nextState(int layer = 0);  // valid only during a crossfade
    bool isInTransition(int layer = 0);
    bool hasState(int layer, std::string_view state) const;
    int layerCount() const;

    // Back to the default states and parameter values.
    void rebind();
    // One animator update of `dt` scaled seconds (the animator system calls it each frame).
    void evaluate(float dt);

private:
    struct Playing {
        int state = -1;
        double time = 0;  // normalised
        bool fresh = true;  // the next advance includes its start time
    };
    struct LayerRun {
        Playing current;
        Playing next;
        bool transitioning = false;
        float elapsed = 0;
        float duration = 0;
        std::uint32_t generation = 0;  // bumped by every state change
    };
    struct ParamValue {
        int i = 0;
        float f = 0;
        bool b = false;
    };

    bool ensure();
    const AnimatorParameter* param(std::string_view name, ParameterType wanted, int* index);
    void warnOnce(const std::string& key, const std::string& text);
    float stateSpeed(const AnimatorState& s) const;
    AnimatorStateInfo info(int layer, const Playing& p) const;
    void enter(LayerRun& run, Playing& slot, int state, double time);
    bool conditionsHold(const AnimatorTransition& t) const;
    static bool exitReached(const AnimatorTransition& t, double from, double to, bool fresh);
    // Fires the events of `state` crossed in [from, to]; false when evaluation must stop.
    bool fireEvents(const AnimatorState& state, double from, double to, bool fresh, std::size_t layer);
    void applyTracks(const AnimatorLayer& layer, const LayerRun& run);
    Transform* trackTarget(const TransformTrack& t);
    // A state's targets in the order of its tracks, found once (trackTarget finds again one missing
    // or gone): one look-up a state and step instead of one a track.
    std::vector<Ref<Transform>>& stateTargets(const AnimatorState& s);
    Transform* targetOf(std::vector<Ref<Transform>>& targets, const AnimatorState& s, std::size_t track);

    std::shared_ptr<AnimatorController> built_;
    std::vector<LayerRun> layers_;
    std::vector<ParamValue> values_;
    std::uint32_t epoch_ = 0;  // bumped by rebind()
    std::set<std::string> warned_;
    std::unordered_map<const TransformTrack*, Ref<Transform>> targets_;
    std::unordered_map<const AnimatorState*, std::vector<Ref<Transform>>> stateTargets_;
    const AnimatorState* lastState_ = nullptr;  // the last one asked for, and its entry
    std::vector<Ref<Transform>>* lastTargets_ = nullptr;
};

// Registers Animator with the component registry and the AnimatorController asset loader
// (JSON files, or inline JSON in scene files).
void registerAnimComponents();

}  // namespace sb
