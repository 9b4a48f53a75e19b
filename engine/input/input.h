#pragma once
// Input: the primary pointer, touches and a few keys, captured once per frame as plain comparable data
// (`InputFrame`), so a run can be recorded and replayed exactly.
//
// Coordinates. Pointer positions are screen pixels with the origin at the top left and y down, the same
// space as the UI draw list and UI hit testing. `mousePosition()` returns that same point as a 3D vector
// (z = 0) for code that works in 3D vectors; only differences and UI/camera
// conversions are ever taken from it, and those all use this top-left convention.
// `positionBottomUp()` gives the y-up form for code that needs it.
//
// The pointer. The mouse's left button acts as one finger; every SDL finger is a finger. The primary
// pointer is the finger that went down while no primary was down; it goes up when that finger lifts,
// whatever other fingers still touch. Other fingers only count in `touchCount`. With multi-touch off
// (`setMultiTouchEnabled(false)`) a finger that lands while another touches is ignored entirely.
// The pointer has no position of its own between touches: it keeps the last one (mouse motion without
// the button held is not tracked, since the mouse stands for a finger).
//
// Frame semantics:
//   down  - the primary pointer went down this frame (held is true in the same frame);
//   held  - it is down during this frame (false on the frame it goes up);
//   up    - it went up this frame.
// Events are queued as they arrive and applied at the start of a frame. A frame takes events in order
// until one would be a second edge of the same channel (the pointer, or one key): that event and all
// after it wait for the next frame. So a press and release within one tick still give a down frame and
// then an up frame, and nothing is lost or reordered. Mouse events that SDL makes from touches, and
// touch events it makes from the mouse, are dropped, so no contact counts twice whatever the hints
// SDL_HINT_TOUCH_MOUSE_EVENTS / SDL_HINT_MOUSE_TOUCH_EVENTS say. Losing window focus releases
// everything (a pointer up at its last position).
//
// The frame. Input is per-world state (`World::ext<Input>()`, `sb::input()`). Its system runs first in
// Phase::BeforeUpdate (order 0) and begins the frame unless the host already called `beginFrame()` for
// this step; either way there is exactly one input frame per world step. The host's part: call
// `setScreenSize` before the first step and when the window size changes, pass every SDL event to
// `handleSdlEvent`, and step the world. The UI reads the screen size from here. The hosts make the
// world's UI (ui.h) together with the input, so both modules' systems exist before the first frame
// rather than appearing in the middle of one.
//
// Scripted input (input_script.h) replaces live events while it plays: the script's events of frame n
// (counted from the first frame after `play`) are queued at the start of that frame and go through the
// same queue, so scripts and live input obey the same rules. Live pointer and key events are ignored
// while a script plays, which keeps a replay exact. A recorder (`startRecording`) writes every frame in
// the script format; replaying what it wrote gives the same frames.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/math.h"

union SDL_Event;

namespace sb {

class World;
class InputScript;
class InputRecorder;

// Keys for the back action and desktop debugging, as bits of InputFrame::keys*.
enum class Key : std::uint32_t {
    Back = 1u << 0,  // Escape, Android back
    Space = 1u << 1,
    Enter = 1u << 2,
    Left = 1u << 3,
    Right = 1u << 4,
    Up = 1u << 5,
    Down = 1u << 6,
    A = 1u << 7,
    D = 1u << 8,
    W = 1u << 9,
    S = 1u << 10,
    P = 1u << 11,
    R = 1u << 12,
    M = 1u << 13,
    Tab = 1u << 14,
    F1 = 1u << 15,
    F2 = 1u << 16,
    F3 = 1u << 17,
};
inline constexpr int kKeyCount = 18;
const char* keyName(Key k);                           // "back", "space", ...
std::optional<Key> keyFromName(std::string_view name);  // case-insensitive

struct InputFrame {
    bool down = false;
    bool held = false;
    bool up = false;
    Vec2 position{0, 0};  // primary pointer, pixels, origin top-left
    int touchCount = 0;   // fingers touching after this frame's events (the mouse button counts as one)
    std::uint32_t keysHeld = 0;
    std::uint32_t keysDown = 0;
    std::uint32_t keysUp = 0;
    bool operator==(const InputFrame&) const = default;
};

class Input {
public:
    explicit Input(World& world);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // ---- host ----
    // Screen size in pixels; `windowSize` is the size SDL reports mouse positions in (points), when it
    // differs from the pixel size (high-DPI windows). Finger positions are fractions of the screen.
    void setScreenSize(Vec2 pixels, Vec2 windowSize = {0, 0});
    Vec2 screenSize() const { return screen_; }
    void handleSdlEvent(const SDL_Event& event);
    // Applies queued events and makes this frame's state. Called by the world's input system when the
    // host did not call it for the step.
    void beginFrame();

    // ---- events (what SDL events become; also for other hosts and tests) ----
    static constexpr std::int64_t kMouseContact = -1;
    void contactDown(std::int64_t id, Vec2 position);
    void contactMove(std::int64_t id, Vec2 position);
    void contactUp(std::int64_t id, Vec2 position);
    void keyDown(Key k);
    void keyUp(Key k);
    void releaseAll();  // focus lost: every finger and key up

    void setMultiTouchEnabled(bool on) { multiTouch_ = on; }
    bool multiTouchEnabled() const { return multiTouch_; }

    // ---- this frame ----
    const InputFrame& frame() const { return frame_; }
    bool pointerDown() const { return frame_.down; }
    bool pointerHeld() const { return frame_.held; }
    bool pointerUp() const { return frame_.up; }
    Vec2 position() const { return frame_.position; }
    Vec2 positionBottomUp() const { return {frame_.position.x, screen_.y - frame_.position.y}; }
    Vec3 mousePosition() const { return {frame_.position.x, frame_.position.y, 0.f}; }
    int touchCount() const { return frame_.touchCount; }
    bool keyHeld(Key k) const { return (frame_.keysHeld & static_cast<std::uint32_t>(k)) != 0; }
    bool keyPressed(Key k) const { return (frame_.keysDown & static_cast<std::uint32_t>(k)) != 0; }
    bool keyReleased(Key k) const { return (frame_.keysUp & static_cast<std::uint32_t>(k)) != 0; }
    bool backPressed() const { return keyPressed(Key::Back); }
    bool backHeld() const { return keyHeld(Key::Back); }
    // Frames begun so far, minus one: 0 during the first frame.
    std::int64_t frameIndex() const { return frameIndex_; }

    // ---- scripts and recording ----
    void play(const InputScript& script);
    void stopPlaying();
    bool playing() const { return script_ != nullptr; }
    // Lets events from code (an automatic player) through beside a playing script; off by default,
    // which keeps a replay exact.
    void setLiveWithScript(bool on) { liveWithScript_ = on; }
    // True once every event of the playing script has been applied.
    bool scriptFinished() const;
    void startRecording();
    InputRecorder* recorder() const { return recorder_.get(); }
    // Ends the recording and returns it (null when none was running).
    std::unique_ptr<InputRecorder> stopRecording();

    // Button presses of the playing script (scene object paths) due by this frame and not yet taken,
    // oldest first. The UI takes the first once its button can be clicked (ui.h).
    const std::deque<std::string>& buttonPresses() const { return buttonPresses_; }
    void takeButtonPress() {
        if (!buttonPresses_.empty()) buttonPresses_.pop_front();
    }

    // Events waiting for a later frame (bounded; moves are dropped first when the host stalls).
    std::size_t queuedEvents() const { return queue_.size(); }

private:
    struct Event {
        enum Kind : std::uint8_t { Down, Move, Up, KeyDown, KeyUp, Extra, Release } kind;
        std::int64_t id = 0;
        Vec2 pos{0, 0};
        std::uint32_t key = 0;
        int count = 0;
    };
    friend class InputRecorder;
    void push(const Event& e, bool live);
    void queueScriptEvents();
    // false: the event must wait for the next frame.
    bool apply(const Event& e, bool& pointerEdge, std::uint32_t& keyEdges);
    Vec2 mouseToPixels(float x, float y) const;

    World& world_;
    Vec2 screen_{1080, 1920};
    Vec2 window_{0, 0};
    bool multiTouch_ = true;
    bool begun_ = false;  // the host began this step's frame
    InputFrame frame_;
    std::int64_t frameIndex_ = -1;
    std::deque<Event> queue_;
    std::map<std::int64_t, Vec2> contacts_;
    std::optional<std::int64_t> primary_;
    int extra_ = 0;  // scripted fingers besides the primary

    std::deque<std::string> buttonPresses_;
    bool liveWithScript_ = false;
    std::unique_ptr<InputScript> script_;
    std::size_t scriptNext_ = 0;
    std::int64_t scriptStart_ = -1;
    std::unique_ptr<InputRecorder> recorder_;
};

// The input of the current world (made on first use).
Input& input();

}  // namespace sb
