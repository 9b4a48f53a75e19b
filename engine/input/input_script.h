#pragma once
// Scripted input: a timeline of pointer and key events by frame, from code or from a text or JSON file,
// and the recorder that writes what a person played in the same form.
//
// Frames count from 0, the first frame after `Input::play`. A script event of frame n is queued at the
// start of frame n and follows the live-input rules (input.h): several edges in one frame spread over
// the following frames, in order. So `tap` (down and up in the same frame) gives a down frame and an up
// frame. Time-keyed entries land on the first frame that starts at or after that time, frame n starting
// at n * step (step 1/60 s unless the script says otherwise).
//
// Text form, one entry per line; '#' starts a comment:
//   skybeat-input 1                 optional header (another version is an error)
//   step 0.0166666667               seconds per frame for time-keyed entries (before the first of them)
//   <when> down X Y                 primary pointer down at (X, Y) pixels, origin top-left
//   <when> move X Y                 pointer moves (while held)
//   <when> up [X Y]                 pointer up (where it is, or at X Y)
//   <when> tap X Y                  down and up: a down frame, then an up frame
//   <when> drag X1 Y1 X2 Y2 N       down at frame f, N moves at f+1..f+N to (X2, Y2) in equal steps,
//                                   up at f+N+1
//   <when> key NAME | keyup NAME    key down / up (names from keyName: back, space, left, p, ...)
//   <when> press NAME | back        key down and up (a pressed frame, then a released frame)
//   <when> extra N                  N fingers touch besides the primary pointer, from then on
//   [<when>] press PATH             clicks the button at a scene object path (Root/Child/Button): any
//                                   name that is not a key name, or that holds a '/'. It waits from
//                                   its frame until that button is active and interactable, and later
//                                   button presses wait behind it, so a script does not depend on the
//                                   layout or on how long a screen takes to show. With no <when> it
//                                   takes the previous entry's frame.
// <when> is a frame number (0, 1, ...) or @seconds (@1.25).
// JSON form: {"step": 0.0166666667, "events": [{"frame": 0, "event": "down", "x": 540, "y": 1600},
//   {"time": 1.5, "event": "up"}, {"frame": 9, "event": "drag", "x": 0, "y": 0, "x2": 9, "y2": 0,
//   "frames": 3}, {"frame": 12, "event": "key", "key": "back"}, {"frame": 20, "event": "extra",
//   "count": 1}, {"frame": 30, "event": "press", "button": "Canvas/PanelMenu/BtnPlay"}]}.
// Bad input throws InputScriptError naming the script and line (or event index); nothing is half-loaded.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/data_folders.h"
#include "engine/core/math.h"
#include "engine/input/input.h"

namespace sb {

class InputScriptError : public std::runtime_error {
public:
    explicit InputScriptError(const std::string& what) : std::runtime_error(what) {}
};

struct ScriptEvent {
    enum Kind : std::uint8_t { Down, Move, Up, KeyDown, KeyUp, Extra, PressButton };
    std::int64_t frame = 0;
    Kind kind = Down;
    Vec2 pos{0, 0};
    bool hasPos = true;  // Up only: false = where the pointer is
    Key key = Key::Back;
    int count = 0;  // Extra
    std::string button;  // PressButton: scene object path
    bool operator==(const ScriptEvent&) const = default;
};

class InputScript {
public:
    static constexpr std::int64_t kMaxFrame = 1'000'000'000;  // about 190 days at 60 Hz

    double step = 1.0 / 60.0;

    InputScript& down(std::int64_t frame, Vec2 p);
    InputScript& move(std::int64_t frame, Vec2 p);
    InputScript& up(std::int64_t frame, std::optional<Vec2> p = std::nullopt);
    InputScript& tap(std::int64_t frame, Vec2 p);
    InputScript& drag(std::int64_t frame, Vec2 from, Vec2 to, int moves);
    InputScript& key(std::int64_t frame, Key k);
    InputScript& keyUp(std::int64_t frame, Key k);
    InputScript& press(std::int64_t frame, Key k);
    InputScript& back(std::int64_t frame) { return press(frame, Key::Back); }
    // Clicks the button at a scene object path, once it can be clicked (see the text form).
    InputScript& pressButton(std::int64_t frame, std::string path);
    InputScript& extraFingers(std::int64_t frame, int count);
    // The first frame starting at or after `seconds`.
    std::int64_t frameAt(double seconds) const;

    // In frame order; events of one frame keep the order they were added in.
    const std::vector<ScriptEvent>& events() const { return events_; }
    std::int64_t lastFrame() const { return events_.empty() ? -1 : events_.back().frame; }
    bool empty() const { return events_.empty(); }
    void add(const ScriptEvent& e);

    static InputScript parse(std::string_view text, const std::string& name = "input script");
    static InputScript load(const std::filesystem::path& file);
    std::string toText() const;

private:
    std::vector<ScriptEvent> events_;
};

// Turns the frames a person played into a script that replays them exactly. A recording started while
// the pointer is held begins with a press at frame 0 (the only frame that can differ on replay).
class InputRecorder {
public:
    explicit InputRecorder(double step = 1.0 / 60.0) { script_.step = step; }
    void add(const InputFrame& f);
    std::int64_t frames() const { return frames_; }
    const InputScript& script() const { return script_; }
    std::string text() const { return script_.toText(); }
    FileResult<Done> save(const std::filesystem::path& file) const;

private:
    InputScript script_;
    InputFrame last_;
    std::int64_t frames_ = 0;
};

}  // namespace sb
