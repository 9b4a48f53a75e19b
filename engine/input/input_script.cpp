/*
 * Builds, reads and writes input scripts, which are lists of events sorted by frame, and turns
 * captured frames back into such a script. parse chooses between JSON and the line format by the
 * first character that is not white space. Both forms fill an Entry, which addEntry checks before
 * calling the builder methods, and these reach add, which keeps the order that playback depends
 * on. Taps, drags and key presses are stored as their single downs, moves and ups, so toText
 * writes those parts and not the original shorthand.
 */
#include "engine/input/input_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

namespace sb {

namespace {

constexpr float kMaxCoordinate = 1e6f;
constexpr int kMaxExtraFingers = 64;
constexpr int kMaxDragMoves = 100000;

// The words are views into the line, so the text must outlive them. Runs of white space yield no
// empty words, and a carriage return before the line end is dropped as white space.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

template <class T>
bool parseNumber(std::string_view s, T& out) {
    const char* b = s.data();
    const char* e = s.data() + s.size();
    // std::from_chars does not accept a leading plus sign, so it is skipped here.
    if (b != e && *b == '+') ++b;
    auto r = std::from_chars(b, e, out);
    // The whole word must be used up: "12px" fails, and so does "1.5" for an integer. Empty words
    // and values too large for the type fail as well.
    return r.ec == std::errc() && r.ptr == e;
}

std::string formatFloat(float v) {
    char buf[32];
    // Without a precision, std::to_chars writes the shortest text that reads back as the same
    // float, whatever the locale. Saved positions therefore survive a reload exactly.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string formatDouble(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void checkFrame(std::int64_t f, const std::string& where) {
    if (f < 0 || f > InputScript::kMaxFrame) throw InputScriptError(where + ": frame " + std::to_string(f) + " out of range");
}

void checkPoint(Vec2 p, const std::string& where) {
    // The finite test is needed because std::from_chars also reads "inf" and "nan" as floats, and
    // NaN would pass both size comparisons.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > kMaxCoordinate || std::abs(p.y) > kMaxCoordinate)
        throw InputScriptError(where + ": coordinates out of range");
}

// One entry, from either form; arguments already parsed.
struct Entry {
    std::int64_t frame = 0;
    std::string event;
    // Optional, so that a missing position differs from one at 0, 0. An up may lack it, while
    // down, move, tap and drag may not.
    std::optional<Vec2> p;
    std::optional<Vec2> p2;
    int moves = 0;
    std::string key;
    std::string button;
    int count = 0;
};

// A press names a key unless the name holds a '/' or is no key name: then it names a button.
bool namesButton(std::string_view name) {
    // "space" is a key, while "Menu/Play" and "Play" are buttons. JSON entries do not need this,
    // since they have separate fields for key and button.
    return name.find('/') != std::string_view::npos || !keyFromName(name);
}

void checkButtonPath(const std::string& path, const std::string& where) {
    if (path.empty() || path.size() > 512 || path.front() == '/' || path.back() == '/' ||
        path.find("//") != std::string::npos)
        throw InputScriptError(where + ": bad button path '" + path + "'");
}

// Both script forms meet here, so range checks and unknown event names are handled in one place.
// The checks run before the builder is called, because the builders store what they are given.
void addEntry(InputScript& s, const Entry& en, const std::string& where) {
    checkFrame(en.frame, where);
    auto needPoint = [&](const std::optional<Vec2>& p) {
        if (!p) throw InputScriptError(where + ": '" + en.event + "' needs a position");
        checkPoint(*p, where);
        return *p;
    };
    auto needKey = [&] {
        auto k = keyFromName(en.key);
        if (!k) throw InputScriptError(where + ": unknown key '" + en.key + "'");
        return *k;
    };
    if (en.event == "down") s.down(en.frame, needPoint(en.p));
    else if (en.event == "move") s.move(en.frame, needPoint(en.p));
    else if (en.event == "up") {
        if (en.p) checkPoint(*en.p, where);
        s.up(en.frame, en.p);
    } else if (en.event == "tap") s.tap(en.frame, needPoint(en.p));
    else if (en.event == "drag") {
        Vec2 a = needPoint(en.p), b = needPoint(en.p2);
        if (en.moves < 1 || en.moves > kMaxDragMoves)
            throw InputScriptError(where + ": drag needs 1 to " + std::to_string(kMaxDragMoves) + " moves");
        // A drag ends after its start frame: from frame 10 with 5 moves, the up falls on frame 16,
        // so that frame must be in range too.
        checkFrame(en.frame + en.moves + 1, where);
        s.drag(en.frame, a, b, en.moves);
    } else if (en.event == "key") s.key(en.frame, needKey());
    else if (en.event == "keyup") s.keyUp(en.frame, needKey());
    else if (en.event == "press" && !en.button.empty()) {
        // This branch must come before the plain "press" below, which would look for a key name.
        checkButtonPath(en.button, where);
        s.pressButton(en.frame, en.button);
    } else if (en.event == "press") s.press(en.frame, needKey());
    else if (en.event == "back") s.back(en.frame);
    else if (en.event == "extra") {
        if (en.count < 0 || en.count > kMaxExtraFingers)
            throw InputScriptError(where + ": extra fingers must be 0 to " + std::to_string(kMaxExtraFingers));
        s.extraFingers(en.frame, en.count);
    } else
        throw InputScriptError(where + ": unknown event '" + en.event + "'");
}

std::int64_t frameOfTime(double seconds, double step, const std::string& where) {
    if (!std::isfinite(seconds) || seconds < 0) throw InputScriptError(where + ": time must be 0 or more");
    // Rounds up to the first frame at or after the time: 0.05 s at a step of 0.02 s is 2.5, so
    // frame 3. Taking off 0.000001 keeps a quotient such as 3.0000000001, a mere rounding error,
    // at frame 3 instead of 4.
    const double f = std::ceil(seconds / step - 1e-6);
    // Must come before the cast, since converting a double that does not fit the integer type is
    // undefined.
    if (f > static_cast<double>(InputScript::kMaxFrame)) throw InputScriptError(where + ": time out of range");
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(f));
}

void checkStep(double step, const std::string& where) {
    // frameOfTime divides by the step, so zero must not get through.
    if (!std::isfinite(step) || step <= 0 || step > 10) throw InputScriptError(where + ": step must be above 0 and at most 10 s");
}

InputScript parseJson(std::string_view text, const std::string& name) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        // Parser errors are rethrown as InputScriptError, so callers have one type to handle.
        throw InputScriptError(name + ": " + e.what());
    }
    if (!doc.is_object()) throw InputScriptError(name + ": expected a JSON object");
    InputScript s;
    try {
        // Read before the events, because entries keyed by time are converted with it.
        if (doc.contains("step")) {
            s.step = doc.at("step").get<double>();
            checkStep(s.step, name);
        }
        // A document without events is a valid, empty script.
        if (!doc.contains("events")) return s;
        const auto& events = doc.at("events");
        if (!events.is_array()) throw InputScriptError(name + ": \"events\" must be a list");
        for (std::size_t i = 0; i < events.size(); ++i) {
            const std::string where = name + ": event " + std::to_string(i);
            const auto& j = events[i];
            if (!j.is_object()) throw InputScriptError(where + ": expected an object");
            Entry en;
            // If an entry has both, the frame wins and the time is not read.
            if (j.contains("frame")) en.frame = j.at("frame").get<std::int64_t>();
            else if (j.contains("time")) en.frame = frameOfTime(j.at("time").get<double>(), s.step, where);
            else throw InputScriptError(where + ": needs \"frame\" or \"time\"");
            // A missing name becomes an empty string, which addEntry rejects as an unknown event.
            en.event = j.value("event", std::string());
            // Either coordinate alone is an error: at() throws for the missing one, and the
            // handler below reports it.
            if (j.contains("x") || j.contains("y")) en.p = Vec2(j.at("x").get<float>(), j.at("y").get<float>());
            if (j.contains("x2") || j.contains("y2")) en.p2 = Vec2(j.at("x2").get<float>(), j.at("y2").get<float>());
            // The JSON field "frames" is the number of moves in a drag. Left out, it is 0, which
            // addEntry refuses for a drag.
            en.moves = j.value("frames", 0);
            en.key = j.value("key", std::string());
            en.button = j.value("button", std::string());
            en.count = j.value("count", 0);
            addEntry(s, en, where);
        }
    } catch (const nlohmann::json::exception& e) {
        throw InputScriptError(name + ": " + e.what());
    }
    return s;
}

}  // namespace

void InputScript::add(const ScriptEvent& e) {
    // upper_bound inserts after events of the same frame, so these keep the order of the calls.
    // tap and press depend on it, as their down must come before their up.
    auto it = std::upper_bound(events_.begin(), events_.end(), e.frame,
                               [](std::int64_t f, const ScriptEvent& x) { return f < x.frame; });
    events_.insert(it, e);
}

InputScript& InputScript::down(std::int64_t f, Vec2 p) {
    ScriptEvent e;
    e.frame = f;
    e.kind = ScriptEvent::Down;
    e.pos = p;
    add(e);
    return *this;
}
InputScript& InputScript::move(std::int64_t f, Vec2 p) {
    ScriptEvent e;
    e.frame = f;
    e.kind = ScriptEvent::Move;
    e.pos = p;
    add(e);
    return *this;
}
InputScript& InputScript::up(std::int64_t f, std::optional<Vec2> p) {
    ScriptEvent e;
    e.frame = f;
    e.kind = ScriptEvent::Up;
    // The zero position is only a filler. With hasPos false, Input lifts the pointer where it last
    // was.
    e.pos = p.value_or(Vec2(0));
    e.hasPos = p.has_value();
    add(e);
    return *this;
}
// Both events share one frame. Input lets the pointer change once per frame, so on playback the up
// shows one frame after the down.
InputScript& InputScript::tap(std::int64_t f, Vec2 p) { return down(f, p).up(f, p); }
// From x = 0 to x = 100 with 4 moves at frame 10: down on 10, moves to 25, 50, 75 and 100 on
// frames 11 to 14, up on 15. With no moves the loop is skipped, so there is no division by zero.
InputScript& InputScript::drag(std::int64_t f, Vec2 from, Vec2 to, int moves) {
    down(f, from);
    for (int i = 1; i <= moves; ++i) move(f + i, from + (to - from) * (float(i) / float(moves)));
    return up(f + moves + 1, to);
}
// The key stays held on playback until a keyUp or a release of everything.
InputScript& InputScript::key(std::int64_t f, Key k) {
    ScriptEvent e;
    e.frame = f;
    e.kind = ScriptEvent::KeyDown;
    e.key = k;
    add(e);
    return *this;
}
InputScript& InputScript::keyUp(std::int64_t f, Key k) {
    ScriptEvent e;
    e.frame = f;
    e.kind = ScriptEvent::KeyUp;
    e.key = k;
    add(e);
    return *this;
}
// As with tap, the release shows one frame after the press on playback.
InputScript& InputScript::press(std::int64_t f, Key k) { return key(f, k).keyUp(f, k); }
InputScript& InputScript::pressButton(std::int64_t f, std::string path) {
    ScriptEvent e;
    e.frame = f;
    e.kind = ScriptEvent::PressButton;
    e.button = std::move(path);
    add(e);
    return *this;
}
// The count is absolute, not a change, and holds until the next such event or a release of
// everything.
InputScript& InputScript::extraFingers(std::int64_t f, int count) {
    ScriptEvent e;
    e.frame = f;
    e.kind = ScriptEvent::Extra;
    e.count = count;
    add(e);
    return *this;
}

// Uses the step as it is now, so set the step before asking.
std::int64_t InputScript::frameAt(double seconds) const { return frameOfTime(seconds, step, "time"); }

InputScript InputScript::parse(std::string_view text, const std::string& name) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '{') return parseJson(text, name);

    InputScript s;
    bool timed = false;
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    // The <= lets empty text and text ending in a newline give one last empty line, which ends the
    // loop.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // A '#' starts a comment wherever it stands, even inside a word.
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        auto w = splitWords(line);
        if (w.empty()) {
            if (end == text.size()) break;
            continue;
        }
        const std::string where = name + ":" + std::to_string(lineNo);
        if (w[0] == "skybeat-input") {
            if (w.size() != 2 || w[1] != "1") throw InputScriptError(where + ": unsupported version");
            continue;
        }
        if (w[0] == "step") {
            if (w.size() != 2 || !parseNumber(w[1], s.step)) throw InputScriptError(where + ": step needs one number");
            // Earlier timed entries were already turned into frames with the old step. Entries
            // with plain frame numbers do not depend on it and may come first.
            if (timed) throw InputScriptError(where + ": step must come before time-keyed entries");
            checkStep(s.step, where);
            continue;
        }
        Entry en;
        if (w[0] == "press") {
            // A button press with no <when>: at the previous entry's frame.
            w.insert(w.begin(), std::string_view{});
            // With no earlier entry lastFrame() is negative, and the press goes to frame 0.
            en.frame = s.lastFrame() < 0 ? 0 : s.lastFrame();
        } else if (w[0].front() == '@') {
            double t = 0;
            if (!parseNumber(w[0].substr(1), t)) throw InputScriptError(where + ": bad time '" + std::string(w[0]) + "'");
            en.frame = frameOfTime(t, s.step, where);
            timed = true;
        } else if (!parseNumber(w[0], en.frame)) {
            throw InputScriptError(where + ": expected a frame number or @seconds, got '" + std::string(w[0]) + "'");
        }
        if (w.size() < 2) throw InputScriptError(where + ": missing event");
        en.event = std::string(w[1]);
        std::vector<float> nums;
        // The count must match exactly, so surplus words are errors too.
        auto numbers = [&](std::size_t from, std::size_t count) {
            if (w.size() != from + count) throw InputScriptError(where + ": '" + en.event + "' takes " + std::to_string(count) + " numbers");
            for (std::size_t i = from; i < w.size(); ++i) {
                float v = 0;
                if (!parseNumber(w[i], v)) throw InputScriptError(where + ": bad number '" + std::string(w[i]) + "'");
                nums.push_back(v);
            }
        };
        if (en.event == "down" || en.event == "move" || en.event == "tap") {
            numbers(2, 2);
            en.p = Vec2(nums[0], nums[1]);
        } else if (en.event == "up") {
            // A bare "up" is valid and leaves the position unset.
            if (w.size() != 2) {
                numbers(2, 2);
                en.p = Vec2(nums[0], nums[1]);
            }
        } else if (en.event == "drag") {
            numbers(2, 5);
            en.p = Vec2(nums[0], nums[1]);
            en.p2 = Vec2(nums[2], nums[3]);
            // The move count is read as a float along with the coordinates, so 2.5 has to be
            // refused here. NaN fails too, as it differs from itself.
            if (nums[4] != std::floor(nums[4])) throw InputScriptError(where + ": drag moves must be a whole number");
            // Converting a float too large for int is undefined, so values out of range become -1,
            // and addEntry reports them.
            en.moves = nums[4] > float(kMaxDragMoves) || nums[4] < 0 ? -1 : static_cast<int>(nums[4]);
        } else if (en.event == "press") {
            if (w.size() != 3) throw InputScriptError(where + ": 'press' takes a key name or a button path");
            if (namesButton(w[2])) en.button = std::string(w[2]);
            else en.key = std::string(w[2]);
        } else if (en.event == "key" || en.event == "keyup") {
            if (w.size() != 3) throw InputScriptError(where + ": '" + en.event + "' takes a key name");
            en.key = std::string(w[2]);
        } else if (en.event == "back") {
            if (w.size() != 2) throw InputScriptError(where + ": 'back' takes nothing");
        } else if (en.event == "extra") {
            if (w.size() != 3 || !parseNumber(w[2], en.count)) throw InputScriptError(where + ": 'extra' takes a whole number");
        }
        // An event name that matched no branch above also arrives here and is refused by addEntry.
        addEntry(s, en, where);
        if (end == text.size()) break;
    }
    return s;
}

InputScript InputScript::load(const std::filesystem::path& file) {
    auto text = readFileText(file);
    if (!text) throw InputScriptError(text.error().text());
    return parse(*text, file.string());
}

// Writes frame numbers, not times, so reading the text back involves no rounding to frames. The
// step comes first, where parse accepts it.
std::string InputScript::toText() const {
    std::string out = "skybeat-input 1\nstep ";
    out += formatDouble(step);
    out += '\n';
    auto point = [&out](Vec2 p) {
        out += ' ';
        out += formatFloat(p.x);
        out += ' ';
        out += formatFloat(p.y);
    };
    for (const auto& e : events_) {
        out += std::to_string(e.frame);
        switch (e.kind) {
            case ScriptEvent::Down: out += " down"; point(e.pos); break;
            case ScriptEvent::Move: out += " move"; point(e.pos); break;
            case ScriptEvent::Up:
                out += " up";
                if (e.hasPos) point(e.pos);
                break;
            case ScriptEvent::KeyDown: out += " key "; out += keyName(e.key); break;
            case ScriptEvent::KeyUp: out += " keyup "; out += keyName(e.key); break;
            case ScriptEvent::Extra: out += " extra "; out += std::to_string(e.count); break;
            case ScriptEvent::PressButton: out += " press "; out += e.button; break;
        }
        out += '\n';
    }
    return out;
}

void InputRecorder::add(const InputFrame& f) {
    // Frames count from 0 at the start of the recording, which matches how play counts them.
    const std::int64_t n = frames_++;
    // A recording that starts during a press begins with that press.
    if (f.down || (n == 0 && f.held)) script_.down(n, f.position);
    else if (f.up) script_.up(n, f.position);
    else if (f.position != last_.position) script_.move(n, f.position);
    // Fingers besides the primary: two touches with the pointer held give 2 - 1 = 1. When the
    // primary lifts, 1 - 0 is still 1, so no event is written.
    const int extra = f.touchCount - (f.held ? 1 : 0);
    const int lastExtra = last_.touchCount - (last_.held ? 1 : 0);
    if (extra != lastExtra) script_.extraFingers(n, extra);
    for (int b = 0; b < kKeyCount; ++b) {
        const std::uint32_t bit = 1u << b;
        // Input changes a key at most once per frame, so a frame it made has at most one of these
        // two edges for a key.
        if (f.keysDown & bit) script_.key(n, static_cast<Key>(bit));
        if (f.keysUp & bit) script_.keyUp(n, static_cast<Key>(bit));
    }
    // Must come last, since the tests above compare against the previous frame.
    last_ = f;
}

FileResult<Done> InputRecorder::save(const std::filesystem::path& file) const { return writeFileAtomic(file, text()); }

}  // namespace sb
