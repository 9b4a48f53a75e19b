/*
 * Plays state machines on game objects: per world, a list of enabled animators is stepped once in
 * each AfterUpdate phase, and each animator advances its layers by the clock's delta time. A
 * layer's step moves its state time, fires the animation events passed on the way, then runs a
 * crossfade or looks for a transition, and last writes the sampled tracks to transforms. Running
 * data is built lazily from the controller by ensure(), so setters, queries and evaluate() go
 * through it before reading values_ or layers_. Event handlers can call back into the same
 * animator, and the generation and epoch counters are how a step in progress notices that its
 * state was changed under it.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "engine/assets/assets.h"
#include "engine/base/log.h"
#include "engine/core/fields_typed.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"

namespace sb {

namespace {

// Per-world list of enabled animators, updated after the tweens.
class AnimatorSystem {
public:
    explicit AnimatorSystem(World& w) : world_(w) {
        w.addSystem(Phase::AfterUpdate, 300, "animators", [this] { step(); });
    }
    // Adding and removing find the animator through its slot: a level holds thousands, and a scan
    // each made building or tearing one down quadratic. A removed animator leaves a hole, closed at
    // the next step, so the order of the rest is kept.
    void add(Animator& a) {
        // A new animator gets the index that emplace_back below is about to fill, so the size must
        // be read before the list grows.
        const auto [it, fresh] = slots_.try_emplace(&a, list_.size());
        if (!fresh) {
            if (list_[it->second].get() == &a) return;
            list_[it->second] = Ref<Animator>{};  // a ref left behind by an earlier object here
            ++holes_;
            it->second = list_.size();
        }
        list_.emplace_back(&a);
    }
    // Does nothing for an animator that was not added. The list keeps its length here, so the
    // indices held in slots_ for the others stay right, even while step() runs.
    void remove(Animator& a) {
        const auto it = slots_.find(&a);
        if (it == slots_.end()) return;
        list_[it->second] = Ref<Animator>{};
        ++holes_;
        slots_.erase(it);
    }

private:
    // Moves the live references down in their old order and rewrites their slots: [A, hole, C]
    // becomes [A, C], with C's slot going from 2 to 1.
    void closeHoles() {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < list_.size(); ++i) {
            Animator* a = list_[i].get();
            if (!a) {
                // One destroyed unseen: its slot goes, unless a new animator took its address since.
                const auto it = slots_.find(list_[i].raw());
                if (it != slots_.end() && it->second == i) slots_.erase(it);
                continue;
            }
            slots_[a] = kept;
            if (kept != i) list_[kept] = std::move(list_[i]);
            ++kept;
        }
        list_.resize(kept);
        holes_ = 0;
    }
    void step() {
        // Closing comes before the snapshot, so no handler runs while indices move. An animator
        // destroyed without remove() is not counted in holes_; it is skipped below as a null
        // reference until some later closing drops it.
        if (holes_) closeHoles();
        const float dt = world_.clock().deltaTime();
        // Handlers may enable or disable animators. The copy is kept to the next step: assigning the
        // same references over it then costs no count of their lifetimes.
        snapshot_ = list_;
        for (auto& r : snapshot_) {
            Animator* a = r.get();
            // The enabled test is made at the animator's turn, so one disabled by an earlier
            // handler in this step is skipped. One enabled during the step is absent from the
            // snapshot and first runs in the next step.
            if (a && a->isActiveAndEnabled()) world_.guard(*a, "animator", [&] { a->evaluate(dt); });
        }
    }
    World& world_;
    // Order of adding, which is also the order of evaluation; entries may be null between steps.
    std::vector<Ref<Animator>> list_;
    std::unordered_map<const Animator*, std::size_t> slots_;  // index in list_ of each animator added
    std::size_t holes_ = 0;
    std::vector<Ref<Animator>> snapshot_;
};

std::string objectName(const Component& c) { return "'" + c.gameObject().name + "'"; }

}  // namespace

// Only the settings are copied. The copy builds its own parameters, layer states and target
// caches, since the cached transforms of the original belong to another object's hierarchy.
Animator::Animator(const Animator& o)
    : ComponentOf<Animator>(o), controller(o.controller), speed(o.speed), keepStateOnDisable(o.keepStateOnDisable) {}

void Animator::reflect(Fields& f) {
    f.field("controller", controller);
    f.field("speed", speed);
    f.field("keepStateOnDisable", keepStateOnDisable);
}

// After a disable that dropped built_, ensure() rebuilds here and the animator starts again from
// default parameters and states. With keepStateOnDisable built_ still matches the controller, so
// it carries on where it stopped.
void Animator::onEnable() {
    World::current().ext<AnimatorSystem>().add(*this);
    if (controller) ensure();  // a controller set later is no fault
}

void Animator::onDisable() {
    World::current().ext<AnimatorSystem>().remove(*this);
    // Dropping built_ is what marks the running data as stale; values_ and layers_ themselves stay
    // until the next rebind() overwrites them.
    if (!keepStateOnDisable) built_.reset();
}

// Setting the controller that is already bound keeps the current states, because ensure() compares
// pointers. Another one resets parameters and layers at once.
void Animator::setController(std::shared_ptr<AnimatorController> c, std::string path) {
    controller = AssetRef<AnimatorController>{std::move(c), std::move(path)};
    ensure();
}

// The key decides what counts as a repeat; its prefix keeps a parameter, a state and a layer of
// the same name apart. The set belongs to this animator, so another one logs its own warning.
void Animator::warnOnce(const std::string& key, const std::string& text) {
    if (warned_.insert(key).second) log::warning(text);
}

// Binds the running data to the controller on first use or after a change. False means there is
// nothing to read or write, and callers must then leave values_ and layers_ alone.
bool Animator::ensure() {
    if (!controller) {
        warnOnce("#controller", "The animator on " + objectName(*this) + " has no controller");
        return false;
    }
    if (built_ == controller.ptr) return true;
    built_ = controller.ptr;
    rebind();
    return true;
}

// Resets parameters to their defaults and puts each layer at the start of its default state.
// Earlier play() calls and parameter values are lost.
void Animator::rebind() {
    if (!built_) return;
    values_.assign(built_->parameters().size(), ParamValue{});
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const auto& p = built_->parameters()[i];
        values_[i].i = p.defaultInt;
        values_[i].f = p.defaultFloat;
        values_[i].b = p.defaultBool;
    }
    // The layers below are made anew and their generation counters start over, so a rebuilt layer
    // may show the same generation as before. The epoch is what tells the two apart.
    ++epoch_;
    layers_.assign(built_->layers().size(), LayerRun{});
    for (std::size_t l = 0; l < layers_.size(); ++l)
        enter(layers_[l], layers_[l].current, built_->layers()[l].defaultState, 0.f);
    // The caches are keyed by addresses inside the controller, which a new controller could reuse,
    // so they go together. lastTargets_ points into stateTargets_ and must be cleared with it.
    targets_.clear();
    stateTargets_.clear();
    lastState_ = nullptr;
    lastTargets_ = nullptr;
}

// Looks a parameter up by name and checks its type. The index is written only on success, so
// callers test the returned pointer before they use it.
const AnimatorParameter* Animator::param(std::string_view name, ParameterType wanted, int* index) {
    if (!ensure()) return nullptr;
    int i = built_->findParameter(name);
    if (i < 0) {
        warnOnce("p:" + std::string(name), "Parameter '" + std::string(name) + "' does not exist (animator on " +
                                              objectName(*this) + ")");
        return nullptr;
    }
    const auto& p = built_->parameters()[static_cast<std::size_t>(i)];
    if (p.type != wanted) {
        warnOnce("t:" + std::string(name), "Parameter '" + std::string(name) + "' is of type " + parameterTypeName(p.type) +
                                              ", not " + parameterTypeName(wanted) + " (animator on " +
                                              objectName(*this) + ")");
        return nullptr;
    }
    *index = i;
    return &p;
}

void Animator::setInteger(std::string_view name, int value) {
    int i;
    if (param(name, ParameterType::Int, &i)) values_[static_cast<std::size_t>(i)].i = value;
}
int Animator::getInteger(std::string_view name) {
    int i;
    return param(name, ParameterType::Int, &i) ? values_[static_cast<std::size_t>(i)].i : 0;
}
void Animator::setFloat(std::string_view name, float value) {
    int i;
    // A NaN or infinity is stored as 0, as it would otherwise reach state times through a speed
    // parameter and stay there.
    if (param(name, ParameterType::Float, &i)) values_[static_cast<std::size_t>(i)].f = std::isfinite(value) ? value : 0.f;
}
float Animator::getFloat(std::string_view name) {
    int i;
    return param(name, ParameterType::Float, &i) ? values_[static_cast<std::size_t>(i)].f : 0.f;
}
void Animator::setBool(std::string_view name, bool value) {
    int i;
    if (param(name, ParameterType::Bool, &i)) values_[static_cast<std::size_t>(i)].b = value;
}
bool Animator::getBool(std::string_view name) {
    int i;
    return param(name, ParameterType::Bool, &i) && values_[static_cast<std::size_t>(i)].b;
}
// A trigger is a bool that stays set until evaluate() takes a transition conditioned on it, or
// resetTrigger() clears it. It can therefore wait over many frames.
void Animator::setTrigger(std::string_view name) {
    int i;
    if (param(name, ParameterType::Trigger, &i)) values_[static_cast<std::size_t>(i)].b = true;
}
void Animator::resetTrigger(std::string_view name) {
    int i;
    if (param(name, ParameterType::Trigger, &i)) values_[static_cast<std::size_t>(i)].b = false;
}
bool Animator::getTrigger(std::string_view name) {
    int i;
    return param(name, ParameterType::Trigger, &i) && values_[static_cast<std::size_t>(i)].b;
}
// Reads the controller directly, without ensure(): asking neither builds the running data nor logs
// a warning.
bool Animator::hasParameter(std::string_view name) const {
    const auto* c = controller.get();
    return c && c->findParameter(name) >= 0;
}

int Animator::layerCount() const {
    const auto* c = controller.get();
    return c ? static_cast<int>(c->layers().size()) : 0;
}

// A negative layer searches through the layers in turn; a layer number out of range simply gives
// false.
bool Animator::hasState(int layer, std::string_view state) const {
    const auto* c = controller.get();
    if (!c) return false;
    for (int l = 0; l < static_cast<int>(c->layers().size()); ++l)
        if ((layer < 0 || layer == l) && c->layers()[static_cast<std::size_t>(l)].findState(state) >= 0) return true;
    return false;
}

// Puts a state into a slot, current or next. The fresh mark lets events exactly at the start time
// fire on the first step, and the new generation tells a running step that the layer has moved.
// Setting or clearing run.transitioning is left to the caller.
void Animator::enter(LayerRun& run, Playing& slot, int state, double time) {
    slot.state = state;
    slot.time = std::isfinite(time) ? time : 0.f;
    slot.fresh = true;
    ++run.generation;
}

// With a negative layer the first layer that has the state is used; otherwise only the given one
// is searched. The change is immediate, without a crossfade, and an unknown layer or state leaves
// everything as it was.
void Animator::play(std::string_view state, int layer, float normalizedTime) {
    if (!ensure()) return;
    const auto& layers = built_->layers();
    int found = -1, l = -1;
    if (layer >= static_cast<int>(layers.size())) {
        warnOnce("l:" + std::to_string(layer), "Animator on " + objectName(*this) + " has no layer " + std::to_string(layer));
        return;
    }
    for (int i = layer < 0 ? 0 : layer; i < static_cast<int>(layers.size()); ++i) {
        found = layers[static_cast<std::size_t>(i)].findState(state);
        // A given layer ends the search after one look, found or not; found is then still negative
        // and the warning below follows.
        if (found >= 0 || layer >= 0) {
            l = i;
            break;
        }
    }
    if (found < 0) {
        warnOnce("s:" + std::string(state), "Animator on " + objectName(*this) + " has no state '" + std::string(state) + "'");
        return;
    }
    LayerRun& run = layers_[static_cast<std::size_t>(l)];
    // kKeepTime is a marker, not a time: a state already playing outside a crossfade goes on
    // undisturbed, and in other cases the state starts from 0.
    if (normalizedTime == kKeepTime) {
        if (run.current.state == found && !run.transitioning) return;
        normalizedTime = 0;
    }
    run.transitioning = false;
    enter(run, run.current, found, normalizedTime);
}

// Leaves out the animator's own speed, which evaluate() multiplies in separately.
float Animator::stateSpeed(const AnimatorState& s) const {
    float v = s.speed;
    if (s.speedParameter >= 0) v *= values_[static_cast<std::size_t>(s.speedParameter)].f;
    return v;
}

AnimatorStateInfo Animator::info(int layer, const Playing& p) const {
    AnimatorStateInfo out;
    if (!built_ || p.state < 0) return out;
    const auto& st = built_->layers()[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(p.state)];
    out.valid = true;
    out.name = st.name;
    out.nameHash = st.nameHash;
    out.clip = st.clip;
    // The time is not wrapped: 2.25 means a quarter of the way through the third loop.
    out.normalizedTime = static_cast<float>(p.time);
    out.length = st.length;
    out.speed = stateSpeed(st);
    out.loop = st.loop;
    return out;
}

AnimatorStateInfo Animator::currentState(int layer) {
    if (!ensure()) return {};
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) {
        warnOnce("l:" + std::to_string(layer), "Animator on " + objectName(*this) + " has no layer " + std::to_string(layer));
        return {};
    }
    return info(layer, layers_[static_cast<std::size_t>(layer)].current);
}

AnimatorStateInfo Animator::nextState(int layer) {
    // Unlike currentState(), a bad layer number here gives an empty answer without a warning.
    if (!ensure() || layer < 0 || layer >= static_cast<int>(layers_.size())) return {};
    const LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    return run.transitioning ? info(layer, run.next) : AnimatorStateInfo{};
}

bool Animator::isInTransition(int layer) {
    if (!ensure() || layer < 0 || layer >= static_cast<int>(layers_.size())) return false;
    return layers_[static_cast<std::size_t>(layer)].transitioning;
}

// The conditions must hold together, and an empty list holds, which lets a transition depend on
// its exit time alone. Triggers are only read here; evaluate() clears them once a transition is
// really taken.
bool Animator::conditionsHold(const AnimatorTransition& t) const {
    for (const auto& c : t.conditions) {
        const ParamValue& v = values_[static_cast<std::size_t>(c.parameter)];
        ParameterType type = built_->parameters()[static_cast<std::size_t>(c.parameter)].type;
        bool ok = false;
        switch (c.mode) {
            case ConditionMode::If: ok = v.b; break;
            case ConditionMode::IfNot: ok = !v.b; break;
            case ConditionMode::Greater: ok = type == ParameterType::Int ? v.i > c.threshold : v.f > c.threshold; break;
            case ConditionMode::Less: ok = type == ParameterType::Int ? v.i < c.threshold : v.f < c.threshold; break;
            // The threshold is a float, so it is rounded rather than cut: 2.9999 compares as 3.
            case ConditionMode::Equals: ok = v.i == static_cast<int>(std::lround(c.threshold)); break;
            case ConditionMode::NotEquals: ok = v.i != static_cast<int>(std::lround(c.threshold)); break;
        }
        if (!ok) return false;
    }
    return true;
}

// Tells whether this step's move from one normalised time to another passed the exit time. Below 1
// the exit point recurs in each loop: with 0.75, a step from 1.7 to 1.8 gives n = 1 and the point
// 1.75, which is inside; a step from 0.8 to 0.9 also gives 1.75, which is not.
bool Animator::exitReached(const AnimatorTransition& t, double from, double to, bool fresh) {
    if (!t.hasExitTime) return true;
    const double e = t.exitTime;
    // From 1 on, the exit time is an absolute count of loops and stays reached, so conditions that
    // come true later can still take the transition.
    if (e >= 1.0) return to >= e;
    if (to < from) return false;
    // Is there an n >= 0 with from < n + e <= to (from <= ... when the state just started)?
    double n = std::max(0.0, std::ceil(from - e));
    double at = n + e;
    // A point exactly at the start was already counted by the step that ended there. With 0.75, a
    // step from 0.75 to 0.8 looks for 1.75 and fails, unless the state has just started.
    if (at == from && !fresh) at += 1.0;
    return at >= from && at <= to;
}

// Calls the events passed in this step. False means a handler destroyed, disabled or rebound the
// animator, or moved this layer to another state, so the caller's view of the layer is out of
// date.
bool Animator::fireEvents(const AnimatorState& state, double from, double to, bool fresh, std::size_t layer) {
    if (state.events.empty() || !(from != to || fresh)) return true;
    const bool forward = to >= from;
    const double lo = forward ? from : to, hi = forward ? to : from;
    // Crossing points n + e inside the window, in playing order. The window's start (the time at the
    // end of the previous frame) belongs to the previous frame, except on a state's first frame.
    struct Hit {
        double at;
        const AnimationEvent* e;
    };
    std::vector<Hit> hits;
    constexpr double kMaxLoopsPerFrame = 64;
    // A looping state repeats its events once per loop: from 0.9 to 1.1, n runs over 0 and 1, so
    // events at 0.95 and 0.05 are hit at 0.95 and 1.05. Without looping only n = 0 counts, and an
    // event fires no second time past the end.
    double first = state.loop ? std::floor(lo) : 0.0;
    double last = state.loop ? std::floor(hi) : 0.0;
    // Bounds the work of a huge step: from 0 to 100, the search starts at loop 36.
    if (last - first > kMaxLoopsPerFrame) first = last - kMaxLoopsPerFrame;
    for (double n = first; n <= last; n += 1.0) {
        for (const auto& e : state.events) {
            double at = n + e.time;
            if (at >= lo && at <= hi && (at != from || fresh)) hits.push_back({at, &e});
        }
    }
    if (hits.empty()) return true;
    // Playing backwards reverses the order of the times. The sort is stable, so events at the same
    // time keep the order in which the state lists them.
    std::stable_sort(hits.begin(), hits.end(), [forward](const Hit& a, const Hit& b) {
        return forward ? a.at < b.at : a.at > b.at;
    });

    Ref<Animator> self(this);
    const std::uint32_t generation = layers_[layer].generation;
    const std::uint32_t epoch = epoch_;
    for (const auto& h : hits) {
        GameObject& go = gameObject();
        // Receivers are collected as references before the first call, because a handler may
        // destroy components, including ones still waiting for their turn.
        std::vector<Ref<Component>> receivers;
        for (Component* c : go.getComponents<Component>())
            if (c->hasOperation(h.e->operation)) receivers.emplace_back(c);
        if (receivers.empty()) {
            std::string key = "e:" + h.e->operation;
            if (warned_.insert(key).second)
                log::error("AnimationEvent '" + h.e->operation + "' on " + objectName(*this) + " has no receiver");
        }
        for (auto& r : receivers)
            if (Component* c = r.get()) c->call(h.e->operation, h.e->argument);
        // self is tested first, since the other tests read members of an animator that may be
        // gone. The tests follow each event, so its remaining receivers are still called, but
        // later events are dropped.
        if (!self || !isActiveAndEnabled() || !built_ || built_ != controller.ptr || epoch_ != epoch) return false;
        if (layers_[layer].generation != generation) return false;
    }
    return true;
}

// Finds the transform a track writes to, an empty path being the animator's own. A destroyed
// target is looked up again, and a missing child is not cached, so one added later is picked up
// although the warning came only once.
Transform* Animator::trackTarget(const TransformTrack& t) {
    auto it = targets_.find(&t);
    if (it != targets_.end()) {
        if (Transform* tr = it->second.get()) return tr;
    }
    Transform* tr = t.path.empty() ? &transform() : transform().find(t.path);
    if (!tr) {
        warnOnce("tr:" + t.path, "Animator on " + objectName(*this) + ": no child '" + t.path + "' to animate");
        return nullptr;
    }
    targets_[&t] = Ref<Transform>(tr);
    return tr;
}

// One entry per track of the state, in track order, filled by targetOf(). Remembering the last
// state spares the map lookup while an animator stays in it.
std::vector<Ref<Transform>>& Animator::stateTargets(const AnimatorState& s) {
    if (&s == lastState_) return *lastTargets_;
    auto& v = stateTargets_[&s];
    if (v.size() != s.tracks.size()) v.assign(s.tracks.size(), Ref<Transform>{});
    lastState_ = &s;
    lastTargets_ = &v;  // the map's nodes stay where they are
    return v;
}

// The indexed entry answers in the usual case; only an empty or dead one goes on to the lookup by
// track and path.
Transform* Animator::targetOf(std::vector<Ref<Transform>>& targets, const AnimatorState& s, std::size_t track) {
    if (Transform* t = targets[track].get()) return t;
    Transform* t = trackTarget(s.tracks[track]);
    if (t) targets[track] = Ref<Transform>(t);
    return t;
}

namespace {
float clipSeconds(const AnimatorState& s, double normalized) {
    // Looping wraps, also for negative times: with a length of 2 s, 2.25 gives 0.5 s and -0.25
    // gives 1.5 s. Otherwise the clip holds its first or last moment.
    double u = s.loop ? normalized - std::floor(normalized) : std::clamp(normalized, 0.0, 1.0);
    return static_cast<float>(u) * s.length;
}
// Animators that share a controller and a clock (a level's stars) write the same angles one after the
// other: the last conversion is kept.
Quat eulerToQuatOnce(const Vec3& v) {
    thread_local bool held = false;
    thread_local Vec3 lastIn;
    thread_local Quat lastOut;
    // Comparing bytes can only err towards converting again, for example when 0 and -0 differ. The
    // held flag forces the first conversion, before lastIn means anything.
    if (!held || std::memcmp(&v, &lastIn, sizeof v) != 0) {
        lastOut = eulerToQuat(v);
        lastIn = v;
        held = true;
    }
    return lastOut;
}

// q carries a rotation that is already blended; without it v is read as Euler angles. Position and
// scale ignore it.
void writeTrack(Transform& t, TransformTrack::Property p, const Vec3& v, const Quat* q) {
    switch (p) {
        case TransformTrack::Property::Position: t.setLocalPosition(v); break;
        case TransformTrack::Property::Rotation: t.setLocalRotation(q ? *q : eulerToQuatOnce(v)); break;
        case TransformTrack::Property::Scale: t.setLocalScale(v); break;
    }
}
}  // namespace

// Writes the layer's pose. Tracks present in both states of a crossfade are blended, and those in
// only one are written at full strength. Layers run in order, so a later layer overwrites an
// earlier one on the same property.
void Animator::applyTracks(const AnimatorLayer& layer, const LayerRun& run) {
    const AnimatorState& cur = layer.states[static_cast<std::size_t>(run.current.state)];
    const AnimatorState* nxt = run.transitioning ? &layer.states[static_cast<std::size_t>(run.next.state)] : nullptr;
    if (cur.tracks.empty() && (!nxt || nxt->tracks.empty())) return;
    // The weight of the next state: 0.1 s into a crossfade of 0.4 s gives 0.25, so three quarters
    // still come from the current state.
    const float w = nxt && run.duration > 0 ? std::clamp(run.elapsed / run.duration, 0.f, 1.f) : 0.f;
    const float tc = clipSeconds(cur, run.current.time);
    const float tn = nxt ? clipSeconds(*nxt, run.next.time) : 0.f;
    auto match = [](const AnimatorState& s, const TransformTrack& t) -> const TransformTrack* {
        for (const auto& o : s.tracks)
            if (o.path == t.path && o.property == t.property) return &o;
        return nullptr;
    };
    std::vector<Ref<Transform>>& curTargets = stateTargets(cur);
    for (std::size_t i = 0; i < cur.tracks.size(); ++i) {
        const TransformTrack& t = cur.tracks[i];
        Transform* target = targetOf(curTargets, cur, i);
        if (!target) continue;
        Vec3 a = t.sample(tc);
        const TransformTrack* o = nxt ? match(*nxt, t) : nullptr;
        if (!o) {
            writeTrack(*target, t.property, a, nullptr);
            continue;
        }
        Vec3 b = o->sample(tn);
        if (t.property == TransformTrack::Property::Rotation) {
            // Rotations are blended as quaternions, since mixing the angles would turn the long
            // way between, say, 350 and 10 degrees.
            Quat q = glm::slerp(eulerToQuatOnce(a), eulerToQuatOnce(b), w);
            writeTrack(*target, t.property, a, &q);
        } else {
            writeTrack(*target, t.property, glm::mix(a, b, w), nullptr);
        }
    }
    if (nxt) {
        // The second pass takes only tracks the current state lacks; the shared ones were blended
        // above and would be overwritten here.
        std::vector<Ref<Transform>>& nextTargets = stateTargets(*nxt);
        for (std::size_t i = 0; i < nxt->tracks.size(); ++i) {
            const TransformTrack& t = nxt->tracks[i];
            if (!match(cur, t))
                if (Transform* target = targetOf(nextTargets, *nxt, i)) writeTrack(*target, t.property, t.sample(tn), nullptr);
        }
    }
}

// One step of the animator, layer by layer. The order matters: exit times are judged on the time
// just advanced, parameters set by event handlers already count for transitions, and tracks are
// sampled after a transition so the new state shows in the same frame.
void Animator::evaluate(float dt) {
    if (!controller || !ensure()) return;
    // Event handlers may destroy this animator or change its controller. What must outlive them is
    // held from the first state with events on: most animators have none, and each hold is a shared
    // count taken and given back.
    const AnimatorController* controllerNow = built_.get();
    std::optional<Ref<Animator>> self;
    std::shared_ptr<AnimatorController> held;
    auto holdForHandlers = [&](const AnimatorState& s) {
        if (self || s.events.empty()) return;
        self.emplace(this);
        held = built_;
    };
    const std::uint32_t epoch = epoch_;
    // After a handler stopped a layer's events: go on only if this animator is still the same one.
    auto stillHere = [&] {
        // Without a hold no state with events has been met, so no handler can have destroyed the
        // animator. With one, it is tested before any member is read.
        return (!self || *self) && built_.get() == controllerNow && epoch_ == epoch && isActiveAndEnabled();
    };
    for (std::size_t l = 0; l < layers_.size(); ++l) {
        const AnimatorLayer& layer = controllerNow->layers()[l];
        LayerRun& run = layers_[l];
        const std::uint32_t generation = run.generation;

        // 1-2. time and events
        const AnimatorState& cur = layer.states[static_cast<std::size_t>(run.current.state)];
        const double from = run.current.time;
        const bool fresh = run.current.fresh;
        // Time is in clip lengths: 0.5 s at speed 1 and state speed 2 on a 4 s clip adds 0.25.
        run.current.time += static_cast<double>(dt) * speed * stateSpeed(cur) / cur.length;
        // Cleared before the events fire, because a handler that calls play() marks the slot fresh
        // again and that mark must survive.
        run.current.fresh = false;
        const double to = run.current.time;
        holdForHandlers(cur);
        if (!fireEvents(cur, from, to, fresh, l)) {
            // If the animator is still the same, only this layer's step ends: its new state keeps
            // its starting time until the next step, and the other layers go on.
            if (!stillHere()) return;
            continue;
        }
        if (run.transitioning) {
            const AnimatorState& nxt = layer.states[static_cast<std::size_t>(run.next.state)];
            const double nFrom = run.next.time;
            const bool nFresh = run.next.fresh;
            run.next.time += static_cast<double>(dt) * speed * stateSpeed(nxt) / nxt.length;
            run.next.fresh = false;
            holdForHandlers(nxt);
            if (!fireEvents(nxt, nFrom, run.next.time, nFresh, l)) {
                if (!stillHere()) return;
                continue;
            }
        }
        if (run.generation != generation) continue;

        // 3-4. crossfade or transitions
        if (run.transitioning) {
            // A crossfade runs in seconds scaled by the animator's speed but not by the states'
            // speeds. The absolute value lets it finish when playing backwards too.
            run.elapsed += dt * std::abs(speed);
            if (run.elapsed >= run.duration) {
                run.transitioning = false;
                // The next state keeps the time it reached during the fade, so it does not restart
                // when it becomes current.
                run.current = run.next;
                ++run.generation;
            }
        } else {
            // Any-state transitions are tried first, then those from the current state; within a
            // pass the first match in the controller's order wins. This is not reached during a
            // crossfade, which only play() or a rebuild can cut short.
            for (int pass = 0; pass < 2; ++pass) {
                const AnimatorTransition* taken = nullptr;
                for (const auto& t : layer.transitions) {
                    if (pass == 0 ? t.from != AnimatorTransition::kAnyState : t.from != run.current.state) continue;
                    if (pass == 0 && t.to == run.current.state && !t.canTransitionToSelf) continue;
                    if (!exitReached(t, from, to, fresh) || !conditionsHold(t)) continue;
                    taken = &t;
                    break;
                }
                if (!taken) continue;
                // Only the triggers of the transition taken are used up; others that are set stay
                // for a later step.
                for (const auto& c : taken->conditions)
                    if (controllerNow->parameters()[static_cast<std::size_t>(c.parameter)].type == ParameterType::Trigger)
                        values_[static_cast<std::size_t>(c.parameter)].b = false;
                // Without a duration the layer switches at once. Either way the new state begins
                // at the transition's offset and first advances in the next step.
                if (taken->duration > 0) {
                    run.transitioning = true;
                    run.elapsed = 0;
                    run.duration = taken->duration;
                    enter(run, run.next, taken->to, taken->offset);
                } else {
                    enter(run, run.current, taken->to, taken->offset);
                }
                break;
            }
        }

        // 5. transform tracks
        applyTracks(layer, run);
    }
}

void registerAnimComponents() {
    ComponentRegistry::add<Animator>();
    // Two ways to get a controller: from a file of its own, or from JSON written inline where the
    // asset is referred to.
    Assets::addLoader<AnimatorController>(
        [](const std::filesystem::path& file, const std::string&) { return AnimatorController::load(file); },
        [](const nlohmann::json& value, const std::string& context) {
            return AnimatorController::fromJson(value, context);
        });
}

}  // namespace sb
