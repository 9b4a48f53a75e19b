/*
 * Builds an AnimatorController from JSON, either already parsed or read from disk, and holds the
 * look-ups and key sampling that work on the result. Small typed readers fetch one member at a
 * time and throw AnimatorControllerError with a "where" prefix when something is missing or has
 * the wrong type, while unknown keys only log a warning. fromJson() reads parameters first, then
 * for each layer its state names, state details, default state and transitions, because later
 * steps turn names into indices of the earlier lists. A throw abandons the controller under
 * construction, so callers get a complete one or none.
 */
#include "engine/anim/animator_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/base/data_folders.h"
#include "engine/base/log.h"

namespace sb {

namespace {

using json = nlohmann::json;

// Being [[noreturn]], it lets functions such as parameterType() and conditionMode() end in a call
// to it without a return value, and lets readers use a pointer after the null check.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw AnimatorControllerError(where + ": " + what);
}

// Needs an object, since iterator key() throws on other JSON kinds; callers therefore run
// objectAt() first. A misspelt optional key still loads with its default, and this warning is the
// only sign of it.
void warnUnknownKeys(const json& obj, std::initializer_list<const char*> known, const std::string& where) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; }))
            log::warning(where + ": unknown key '" + it.key() + "' ignored");
    }
}

// Returns its argument so it can be used inline, though the callers here use it purely as a check
// before find() or key().
const json& objectAt(const json& v, const std::string& where) {
    if (!v.is_object()) fail(where, "expected an object");
    return v;
}

// Gives null for an absent key only. A key written as JSON null yields a non-null pointer, so the
// typed readers reject it instead of using their fallback. The pointer refers into obj and lasts
// only as long as that document is left unchanged.
const json* member(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// A null fallback makes the key required. The fallback covers absence only: a present value of
// another type fails even when there is one. The result is a copy, so callers may pass the c_str()
// of a temporary string as fallback.
std::string text(const json& obj, const char* key, const std::string& where, const char* fallback = nullptr) {
    const json* v = member(obj, key);
    if (!v) {
        if (fallback) return fallback;
        fail(where, std::string("'") + key + "' is missing");
    }
    if (!v->is_string()) fail(where, std::string("'") + key + "' must be a text");
    return v->get<std::string>();
}

double number(const json& obj, const char* key, const std::string& where, double fallback) {
    const json* v = member(obj, key);
    if (!v) return fallback;
    if (!v->is_number()) fail(where, std::string("'") + key + "' must be a number");
    double d = v->get<double>();
    if (!std::isfinite(d)) fail(where, std::string("'") + key + "' must be finite");
    return d;
}

bool boolean(const json& obj, const char* key, const std::string& where, bool fallback) {
    const json* v = member(obj, key);
    if (!v) return fallback;
    if (!v->is_boolean()) fail(where, std::string("'") + key + "' must be true or false");
    return v->get<bool>();
}

// Returns a reference so that callers can loop without copying. The shared empty array is static
// because that reference must outlive the call when an optional key is absent.
const json& array(const json& obj, const char* key, const std::string& where, bool required) {
    static const json empty = json::array();
    const json* v = member(obj, key);
    if (!v) {
        if (required) fail(where, std::string("'") + key + "' is missing");
        return empty;
    }
    if (!v->is_array()) fail(where, std::string("'") + key + "' must be an array");
    return *v;
}

// The spelling is matched exactly, so "Int" is refused. These four words are the same ones
// parameterTypeName() gives back in messages.
ParameterType parameterType(const std::string& s, const std::string& where) {
    if (s == "int") return ParameterType::Int;
    if (s == "float") return ParameterType::Float;
    if (s == "bool") return ParameterType::Bool;
    if (s == "trigger") return ParameterType::Trigger;
    fail(where, "unknown parameter type '" + s + "' (int, float, bool or trigger)");
}

// Fills only the default field that belongs to the type; the others keep the values of a fresh
// AnimatorParameter.
AnimatorParameter readParameter(const json& p, const std::string& where) {
    objectAt(p, where);
    warnUnknownKeys(p, {"name", "type", "default"}, where);
    AnimatorParameter out;
    out.name = text(p, "name", where);
    if (out.name.empty()) fail(where, "a parameter needs a name");
    out.type = parameterType(text(p, "type", where), where + " '" + out.name + "'");
    const json* d = member(p, "default");
    std::string at = where + " '" + out.name + "'";
    switch (out.type) {
        case ParameterType::Int:
            // The test looks at how the number is written: 2 is accepted, but 2.0 is a
            // floating-point value in JSON and is refused, as is an explicit null.
            if (d && !d->is_number_integer()) fail(at, "the default of an int parameter must be a whole number");
            out.defaultInt = d ? d->get<int>() : 0;
            break;
        case ParameterType::Float:
            out.defaultFloat = static_cast<float>(number(p, "default", at, 0.0));
            break;
        case ParameterType::Bool:
        // A trigger keeps its default in the same bool field, so a controller may start with a
        // trigger already set.
        case ParameterType::Trigger:
            out.defaultBool = boolean(p, "default", at, false);
            break;
    }
    return out;
}

AnimationEvent readEvent(const json& e, const std::string& where) {
    objectAt(e, where);
    warnUnknownKeys(e, {"time", "operation", "argument"}, where);
    AnimationEvent out;
    double t = number(e, "time", where, -1);
    // Absence is tested before the range, because the -1 fallback would otherwise be reported as a
    // time outside 0 to 1 instead of a missing one.
    if (!member(e, "time")) fail(where, "'time' is missing");
    if (t < 0 || t > 1) fail(where, "'time' must be a normalised time from 0 to 1");
    out.time = static_cast<float>(t);
    out.operation = text(e, "operation", where);
    if (out.operation.empty()) fail(where, "'operation' is empty");
    if (const json* a = member(e, "argument")) {
        // Integers are tested first because is_number() is true for them as well. So 3 is stored
        // as an int and 3.0 as a float; null is accepted and leaves the argument as it was
        // constructed.
        if (a->is_number_integer()) out.argument = a->get<int>();
        else if (a->is_number()) out.argument = a->get<float>();
        else if (a->is_string()) out.argument = a->get<std::string>();
        else if (!a->is_null()) fail(where, "'argument' must be a number or a text");
    }
    return out;
}

// Reads one animated property of one target. A missing path becomes an empty string, whereas the
// property and at least one key are required.
TransformTrack readTrack(const json& t, const std::string& where) {
    objectAt(t, where);
    warnUnknownKeys(t, {"path", "property", "keys"}, where);
    TransformTrack out;
    out.path = text(t, "path", where, "");
    std::string prop = text(t, "property", where);
    if (prop == "position") out.property = TransformTrack::Property::Position;
    else if (prop == "rotation") out.property = TransformTrack::Property::Rotation;
    else if (prop == "scale") out.property = TransformTrack::Property::Scale;
    else fail(where, "unknown property '" + prop + "' (position, rotation or scale)");
    const json& keys = array(t, "keys", where, true);
    if (keys.empty()) fail(where, "a track needs at least one key");
    for (const auto& k : keys) {
        if (!k.is_array() || k.size() != 4 || !std::all_of(k.begin(), k.end(), [](const json& x) { return x.is_number(); }))
            fail(where, "each key is [seconds, x, y, z]");
        out.keys.emplace_back(k[0].get<float>(), Vec3(k[1].get<float>(), k[2].get<float>(), k[3].get<float>()));
    }
    // interpolate() does a binary search and so needs ascending times. The sort is stable so that
    // keys sharing a time stay in file order, which decides the value on each side of a jump.
    std::stable_sort(out.keys.begin(), out.keys.end(), [](auto& a, auto& b) { return a.first < b.first; });
    return out;
}

// Several spellings map to one mode: "true", "if" and "trigger" all give If. Whether the mode
// suits the parameter's type is checked by the caller, which knows that type.
ConditionMode conditionMode(const std::string& s, const std::string& where) {
    if (s == "true" || s == "if" || s == "trigger") return ConditionMode::If;
    if (s == "false" || s == "ifNot") return ConditionMode::IfNot;
    if (s == "greater") return ConditionMode::Greater;
    if (s == "less") return ConditionMode::Less;
    if (s == "equals") return ConditionMode::Equals;
    if (s == "notEquals") return ConditionMode::NotEquals;
    fail(where, "unknown condition mode '" + s + "'");
}

}  // namespace

const char* parameterTypeName(ParameterType t) {
    switch (t) {
        case ParameterType::Int: return "int";
        case ParameterType::Float: return "float";
        case ParameterType::Bool: return "bool";
        case ParameterType::Trigger: return "trigger";
    }
    // Reached only for a value outside the four enumerators; the switch has no default, so
    // compilers can warn when a new type is not handled.
    return "?";
}

// 32-bit FNV-1a: each byte is XORed in, then multiplied, wrapping modulo 2^32. An empty name gives
// the start value 2166136261 and "a" gives 0xE40C292C. Reading bytes as unsigned char keeps those
// above 127 from being sign-extended, so the result is the same on platforms with signed and
// unsigned char.
std::uint32_t animatorHash(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Remembers the last result, so asking again for the same time skips the key search. The
// remembered result is tied to the address and number of the keys as well as to the time.
Vec3 TransformTrack::sample(float seconds) const {
    // The time is compared bit by bit, so 0.0 and -0.0 count as different and are merely computed
    // again. The null test keeps a track without key storage from matching a cache that was never
    // filled.
    if (sampledKeys_ == keys.data() && sampledCount_ == keys.size() && sampledKeys_ &&
        std::memcmp(&sampledAt_, &seconds, sizeof seconds) == 0)
        return sampled_;
    sampled_ = interpolate(seconds);
    sampledKeys_ = keys.data();
    sampledCount_ = keys.size();
    sampledAt_ = seconds;
    return sampled_;
}

// Holds the first value before the first key and the last value after the last one, and is linear
// in between. With keys at 1 s and 3 s, a time of 1.5 s gives u = 0.5 / 2 = 0.25, a quarter of the
// way to the second value.
Vec3 TransformTrack::interpolate(float seconds) const {
    if (keys.empty()) return Vec3(0);
    if (seconds <= keys.front().first) return keys.front().second;
    if (seconds >= keys.back().first) return keys.back().second;
    // Finds the first key later than the time. The two range checks above leave a later key and an
    // earlier one, so both hi and hi - 1 exist. With keys at 0, 1, 1 and 2, time 1 picks the last
    // two, so the value jumps to the second key at 1.
    auto hi = std::upper_bound(keys.begin(), keys.end(), seconds, [](float s, auto& k) { return s < k.first; });
    auto lo = hi - 1;
    float span = hi->first - lo->first;
    float u = span > 0 ? (seconds - lo->first) / span : 1.f;
    return glm::mix(lo->second, hi->second, u);
}

// Exact, case-sensitive search giving the index or -1. It is also used on a half-filled layer
// while loading, to detect repeated names.
int AnimatorLayer::findState(std::string_view n) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return static_cast<int>(i);
    return -1;
}

// The index returned is what states and conditions store in place of a name, so the order of
// parameters_ must not change once they have been read.
int AnimatorController::findParameter(std::string_view n) const {
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].name == n) return static_cast<int>(i);
    return -1;
}

// The name serves as the controller's name and as the start of every message, each nested level
// adding its own part, so an error reads from document to layer to state or transition.
std::shared_ptr<AnimatorController> AnimatorController::fromJson(const nlohmann::json& doc, const std::string& name) {
    auto c = std::make_shared<AnimatorController>();
    c->name_ = name;
    objectAt(doc, name);
    warnUnknownKeys(doc, {"parameters", "layers", "states", "transitions", "defaultState", "name"}, name);

    std::set<std::string> seen;
    for (const auto& p : array(doc, "parameters", name, false)) {
        auto param = readParameter(p, name + " parameter");
        // Names must be unique because findParameter() stops at the first match, which would leave
        // a second entry unreachable by name.
        if (!seen.insert(param.name).second) fail(name, "parameter '" + param.name + "' is listed twice");
        c->parameters_.push_back(std::move(param));
    }

    // A single-layer controller may list its states at the top level.
    json layers;
    if (member(doc, "layers")) {
        if (member(doc, "states")) fail(name, "give either 'layers' or top-level 'states', not both");
        layers = array(doc, "layers", name, true);
    } else {
        json base = json::object();
        base["name"] = "Base Layer";
        // Only keys that are present are copied, so a document with neither 'layers' nor 'states'
        // reaches the ordinary layer checks below and fails there with "'states' is missing".
        for (const char* k : {"states", "transitions", "defaultState"})
            if (const json* v = member(doc, k)) base[k] = *v;
        layers = json::array({base});
    }
    if (layers.empty()) fail(name, "a controller needs at least one layer");

    for (std::size_t li = 0; li < layers.size(); ++li) {
        const json& l = layers[li];
        std::string lw = name + " layer " + std::to_string(li);
        objectAt(l, lw);
        warnUnknownKeys(l, {"name", "states", "transitions", "defaultState"}, lw);
        AnimatorLayer layer;
        layer.name = text(l, "name", lw, ("Layer " + std::to_string(li)).c_str());
        // The index identifies the layer only until its name is known; later messages use the
        // name.
        lw = name + " layer '" + layer.name + "'";
        const json& states = array(l, "states", lw, true);
        if (states.empty()) fail(lw, "a layer needs at least one state");

        // Names first, so transitions may point at any state.
        for (const auto& s : states) {
            objectAt(s, lw + " state");
            AnimatorState st;
            st.name = text(s, "name", lw + " state");
            if (st.name.empty()) fail(lw, "a state needs a name");
            if (layer.findState(st.name) >= 0) fail(lw, "state '" + st.name + "' is listed twice");
            layer.states.push_back(std::move(st));
        }
        for (std::size_t si = 0; si < states.size(); ++si) {
            const json& s = states[si];
            // This reference stays valid because the first pass has already added all the states
            // and nothing is appended to the vector during this one. Both lists have the same
            // order, so si addresses the same state in each.
            AnimatorState& st = layer.states[si];
            std::string sw = lw + " state '" + st.name + "'";
            warnUnknownKeys(s, {"name", "clip", "length", "loop", "speed", "speedParameter", "events", "tracks"}, sw);
            st.nameHash = animatorHash(st.name);
            // A state without 'clip' uses its own name as the clip name.
            st.clip = text(s, "clip", sw, st.name.c_str());
            st.length = static_cast<float>(number(s, "length", sw, 1.0));
            // Checked after narrowing to float, so a tiny length such as 1e-60, which becomes 0,
            // is refused too. Playback divides by the length to get normalised time.
            if (!(st.length > 0)) fail(sw, "'length' must be more than 0 seconds");
            st.loop = boolean(s, "loop", sw, false);
            st.speed = static_cast<float>(number(s, "speed", sw, 1.0));
            // Null is accepted here and means no speed parameter, unlike the other optional keys,
            // where null is an error.
            if (const json* sp = member(s, "speedParameter"); sp && !sp->is_null()) {
                std::string pn = text(s, "speedParameter", sw);
                st.speedParameter = c->findParameter(pn);
                if (st.speedParameter < 0) fail(sw, "speed parameter '" + pn + "' is not a parameter");
                if (c->parameters_[static_cast<std::size_t>(st.speedParameter)].type != ParameterType::Float)
                    fail(sw, "speed parameter '" + pn + "' must be a float parameter");
            }
            for (const auto& e : array(s, "events", sw, false)) st.events.push_back(readEvent(e, sw + " event"));
            // Events are kept in ascending time; those at the same time stay in file order.
            std::stable_sort(st.events.begin(), st.events.end(),
                             [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
            for (const auto& t : array(s, "tracks", sw, false)) st.tracks.push_back(readTrack(t, sw + " track"));
        }

        // Without 'defaultState' the first state listed is the default, so the order of states in
        // the document matters.
        std::string def = text(l, "defaultState", lw, layer.states.front().name.c_str());
        layer.defaultState = layer.findState(def);
        if (layer.defaultState < 0) fail(lw, "default state '" + def + "' is not a state of the layer");

        const json& transitions = array(l, "transitions", lw, false);
        for (std::size_t ti = 0; ti < transitions.size(); ++ti) {
            const json& t = transitions[ti];
            std::string tw = lw + " transition " + std::to_string(ti);
            objectAt(t, tw);
            warnUnknownKeys(t, {"from", "to", "conditions", "hasExitTime", "exitTime", "duration", "offset",
                                "canTransitionToSelf"}, tw);
            AnimatorTransition tr;
            std::string from = text(t, "from", tw);
            std::string to = text(t, "to", tw);
            tw += " (" + from + " -> " + to + ")";
            // Tested before the state look-up, so this text in 'from' means any state even if a
            // state has that name. In 'to' it gets no special treatment and must name a real
            // state.
            if (from == "Any State") {
                tr.from = AnimatorTransition::kAnyState;
            } else {
                tr.from = layer.findState(from);
                if (tr.from < 0) fail(tw, "'" + from + "' is not a state of the layer");
            }
            tr.to = layer.findState(to);
            if (tr.to < 0) fail(tw, "'" + to + "' is not a state of the layer");
            tr.hasExitTime = boolean(t, "hasExitTime", tw, false);
            tr.exitTime = static_cast<float>(number(t, "exitTime", tw, 1.0));
            if (tr.exitTime < 0) fail(tw, "'exitTime' must not be negative");
            tr.duration = static_cast<float>(number(t, "duration", tw, 0.0));
            if (tr.duration < 0) fail(tw, "'duration' must not be negative");
            tr.offset = static_cast<float>(number(t, "offset", tw, 0.0));
            if (tr.offset < 0 || tr.offset > 1) fail(tw, "'offset' must be a normalised time from 0 to 1");
            tr.canTransitionToSelf = boolean(t, "canTransitionToSelf", tw, false);
            for (const auto& cj : array(t, "conditions", tw, false)) {
                objectAt(cj, tw + " condition");
                warnUnknownKeys(cj, {"parameter", "mode", "value"}, tw + " condition");
                std::string pn = text(cj, "parameter", tw + " condition");
                std::string cw = tw + " condition on '" + pn + "'";
                AnimatorCondition cond;
                cond.parameter = c->findParameter(pn);
                if (cond.parameter < 0) fail(cw, "'" + pn + "' is not a parameter");
                ParameterType type = c->parameters_[static_cast<std::size_t>(cond.parameter)].type;
                // The default depends on the type: a trigger condition needs no mode and a bool
                // one means true. Int and float have no natural default, so the empty text leads
                // to the error below.
                std::string mode = text(cj, "mode", cw, type == ParameterType::Trigger ? "trigger" : type == ParameterType::Bool ? "true" : "");
                if (mode.empty()) fail(cw, "'mode' is missing");
                cond.mode = conditionMode(mode, cw);
                // Checks mode against type: int takes all four comparisons, float only greater and
                // less, bool true or false, and a trigger only the set test. For example, "equals"
                // on a float or "false" on a trigger is refused at load time.
                bool ok = false;
                switch (type) {
                    case ParameterType::Int:
                        ok = cond.mode == ConditionMode::Equals || cond.mode == ConditionMode::NotEquals ||
                             cond.mode == ConditionMode::Greater || cond.mode == ConditionMode::Less;
                        break;
                    case ParameterType::Float:
                        ok = cond.mode == ConditionMode::Greater || cond.mode == ConditionMode::Less;
                        break;
                    case ParameterType::Bool: ok = cond.mode == ConditionMode::If || cond.mode == ConditionMode::IfNot; break;
                    case ParameterType::Trigger: ok = cond.mode == ConditionMode::If; break;
                }
                if (!ok) fail(cw, "mode '" + mode + "' does not apply to a " + parameterTypeName(type) + " parameter");
                if (type == ParameterType::Int || type == ParameterType::Float) {
                    // number() would quietly return its fallback of 0, so absence is checked
                    // separately to keep a forgotten value from becoming a comparison with 0.
                    if (!member(cj, "value")) fail(cw, "'value' is missing");
                    cond.threshold = static_cast<float>(number(cj, "value", cw, 0.0));
                }
                tr.conditions.push_back(cond);
            }
            // With neither, there would be nothing to wait for and the transition would be taken
            // as soon as it was evaluated.
            if (!tr.hasExitTime && tr.conditions.empty())
                fail(tw, "a transition needs conditions or an exit time");
            // Transitions are appended in file order, which is their priority: the first one that
            // applies is taken.
            layer.transitions.push_back(std::move(tr));
        }
        c->layers_.push_back(std::move(layer));
    }
    return c;
}

// Read and parse failures are turned into AnimatorControllerError, the type fail() throws, with
// the parser's message placed after the path. The path then becomes the controller's name, so
// later content errors point to it as well.
std::shared_ptr<AnimatorController> AnimatorController::load(const std::filesystem::path& file) {
    auto bytes = readFileText(file);
    if (!bytes) throw AnimatorControllerError(bytes.error().text());
    json doc;
    try {
        doc = json::parse(*bytes);
    } catch (const json::exception& e) {
        throw AnimatorControllerError(file.string() + ": " + e.what());
    }
    return fromJson(doc, file.string());
}

}  // namespace sb
