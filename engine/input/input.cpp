/*
 * Turns SDL events and scripted events into one plain InputFrame for each call of beginFrame. Live
 * events pass through handleSdlEvent, or the contact and key methods, into push; script events
 * that are due join the same queue when a frame begins. beginFrame then feeds the queue to apply
 * until an event has to wait, and hands the finished frame to the recorder if one is running.
 * Contacts, the primary pointer and held keys carry over between frames, while the edge flags
 * start afresh.
 */
#include "engine/input/input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/input/input_script.h"
#include "engine/time/clock.h"

namespace sb {

namespace {

// A stalled host must not grow the queue without bound; moves go first, edges are kept.
constexpr std::size_t kMaxQueued = 4096;

struct KeyInfo {
    Key key;
    const char* name;
};
// Names must be lower case, because keyFromName lowers its input before comparing.
// InputScript::toText writes the same names, so after a rename saved scripts with the old name no
// longer load.
constexpr std::array<KeyInfo, kKeyCount> kKeys{{
    {Key::Back, "back"}, {Key::Space, "space"}, {Key::Enter, "enter"}, {Key::Left, "left"},
    {Key::Right, "right"}, {Key::Up, "up"},     {Key::Down, "down"},   {Key::A, "a"},
    {Key::D, "d"},         {Key::W, "w"},       {Key::S, "s"},         {Key::P, "p"},
    {Key::R, "r"},         {Key::M, "m"},       {Key::Tab, "tab"},     {Key::F1, "f1"},
    {Key::F2, "f2"},       {Key::F3, "f3"},
}};

// Letters are matched by scancode, the place on the keyboard, so W, A, S and D keep their shape on
// other layouts. Back is also matched by key symbol.
std::optional<Key> keyFromSdl(const SDL_Keysym& k) {
    if (k.sym == SDLK_AC_BACK || k.scancode == SDL_SCANCODE_ESCAPE || k.scancode == SDL_SCANCODE_AC_BACK)
        return Key::Back;
    switch (k.scancode) {
        case SDL_SCANCODE_SPACE: return Key::Space;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return Key::Enter;
        case SDL_SCANCODE_LEFT: return Key::Left;
        case SDL_SCANCODE_RIGHT: return Key::Right;
        case SDL_SCANCODE_UP: return Key::Up;
        case SDL_SCANCODE_DOWN: return Key::Down;
        case SDL_SCANCODE_A: return Key::A;
        case SDL_SCANCODE_D: return Key::D;
        case SDL_SCANCODE_W: return Key::W;
        case SDL_SCANCODE_S: return Key::S;
        case SDL_SCANCODE_P: return Key::P;
        case SDL_SCANCODE_R: return Key::R;
        case SDL_SCANCODE_M: return Key::M;
        case SDL_SCANCODE_TAB: return Key::Tab;
        case SDL_SCANCODE_F1: return Key::F1;
        case SDL_SCANCODE_F2: return Key::F2;
        case SDL_SCANCODE_F3: return Key::F3;
        default: return std::nullopt;
    }
}

}  // namespace

const char* keyName(Key k) {
    for (const auto& i : kKeys)
        if (i.key == k) return i.name;
    // Reached for a value that is not exactly one listed key, such as two keys combined.
    return "?";
}

std::optional<Key> keyFromName(std::string_view name) {
    std::string lower(name);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& i : kKeys)
        if (lower == i.name) return i.key;
    if (lower == "escape") return Key::Back;
    return std::nullopt;
}

Input::Input(World& world) : world_(world) {
    world_.addSystem(Phase::BeforeUpdate, 0, "input", [this] {
        // begun_ tells whether the host already began this step's frame. Clearing it afterwards
        // lets the next step begin its own frame if the host makes no call.
        if (!begun_) beginFrame();
        begun_ = false;
    });
}

Input::~Input() = default;

void Input::setScreenSize(Vec2 pixels, Vec2 windowSize) {
    // A zero or negative size is ignored, so screen_ stays usable as a scale. The window size is
    // stored as given: 0 means mouse positions already are pixels.
    if (pixels.x > 0 && pixels.y > 0) screen_ = pixels;
    window_ = windowSize;
}

Vec2 Input::mouseToPixels(float x, float y) const {
    // With a screen 1080 pixels wide and a window 360 points wide, x = 90 becomes 90 * 1080 / 360
    // = 270.
    if (window_.x > 0 && window_.y > 0) return {x * screen_.x / window_.x, y * screen_.y / window_.y};
    return {x, y};
}

void Input::handleSdlEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Mouse events that SDL synthesises from touches would count each finger twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
            if (e.type == SDL_MOUSEBUTTONDOWN)
                contactDown(kMouseContact, mouseToPixels(float(e.button.x), float(e.button.y)));
            else
                contactUp(kMouseContact, mouseToPixels(float(e.button.x), float(e.button.y)));
            return;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            contactMove(kMouseContact, mouseToPixels(float(e.motion.x), float(e.motion.y)));
            return;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Likewise touches synthesised from the mouse.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
            // SDL gives finger positions as fractions of the window: x = 0.5 on a 1080 pixel
            // screen is 540.
            const Vec2 p{e.tfinger.x * screen_.x, e.tfinger.y * screen_.y};
            const auto id = static_cast<std::int64_t>(e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN) contactDown(id, p);
            else if (e.type == SDL_FINGERMOTION) contactMove(id, p);
            else contactUp(id, p);
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) return;
            auto k = keyFromSdl(e.key.keysym);
            if (!k) return;
            if (e.type == SDL_KEYDOWN) keyDown(*k);
            else keyUp(*k);
            return;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseAll();
            return;
        case SDL_APP_WILLENTERBACKGROUND:
            releaseAll();
            return;
        default:
            return;
    }
}

void Input::contactDown(std::int64_t id, Vec2 p) { push({Event::Down, id, p, 0, 0}, true); }
void Input::contactMove(std::int64_t id, Vec2 p) { push({Event::Move, id, p, 0, 0}, true); }
void Input::contactUp(std::int64_t id, Vec2 p) { push({Event::Up, id, p, 0, 0}, true); }
void Input::keyDown(Key k) { push({Event::KeyDown, 0, {}, static_cast<std::uint32_t>(k), 0}, true); }
void Input::keyUp(Key k) { push({Event::KeyUp, 0, {}, static_cast<std::uint32_t>(k), 0}, true); }
void Input::releaseAll() { push({Event::Release, 0, {}, 0, 0}, true); }

void Input::push(const Event& e, bool live) {
    // Script events arrive with live false and so pass while a script plays.
    if (live && script_ && !liveWithScript_) return;
    if (queue_.size() >= kMaxQueued) {
        if (e.kind == Event::Move) return;
        // The oldest queued move makes room. Losing a move costs one intermediate position, but
        // losing an up would leave a contact or key held.
        auto it = std::find_if(queue_.begin(), queue_.end(), [](const Event& q) { return q.kind == Event::Move; });
        if (it != queue_.end()) queue_.erase(it);
    }
    queue_.push_back(e);
}

void Input::play(const InputScript& script) {
    // Keeps its own copy, so the caller's script need not outlive the call.
    script_ = std::make_unique<InputScript>(script);
    scriptNext_ = 0;
    // beginFrame raises frameIndex_ before it queues script events. Called after frame 4, this
    // stores 5, and the next frame sees local frame 0.
    scriptStart_ = frameIndex_ + 1;
    buttonPresses_.clear();
}

void Input::stopPlaying() {
    // queue_ is left alone, so script events already queued still apply.
    script_.reset();
    buttonPresses_.clear();
}

bool Input::scriptFinished() const {
    // False when no script is set. Events still waiting in the queue and button presses not yet
    // taken both count as unfinished.
    return script_ && scriptNext_ >= script_->events().size() && queue_.empty() && buttonPresses_.empty();
}

// A second call replaces the running recorder and drops its frames.
void Input::startRecording() { recorder_ = std::make_unique<InputRecorder>(world_.clock().fixedStep()); }

// Moving out leaves recorder_ null, which stops beginFrame from recording.
std::unique_ptr<InputRecorder> Input::stopRecording() { return std::move(recorder_); }

void Input::queueScriptEvents() {
    if (!script_) return;
    const auto& ev = script_->events();
    const std::int64_t local = frameIndex_ - scriptStart_;
    constexpr std::int64_t kScriptContact = 0;
    // Takes every event due by now and stops at the first later one, which works because
    // InputScript::add keeps the list sorted by frame.
    while (scriptNext_ < ev.size() && ev[scriptNext_].frame <= local) {
        const ScriptEvent& s = ev[scriptNext_++];
        Event e{Event::Move, kScriptContact, s.pos, 0, 0};
        switch (s.kind) {
            case ScriptEvent::Down: e.kind = Event::Down; break;
            case ScriptEvent::Move: e.kind = Event::Move; break;
            case ScriptEvent::Up:
                e.kind = Event::Up;
                e.count = s.hasPos ? 0 : 1;  // 1: where the pointer is when it applies
                break;
            case ScriptEvent::KeyDown: e.kind = Event::KeyDown; e.key = static_cast<std::uint32_t>(s.key); break;
            case ScriptEvent::KeyUp: e.kind = Event::KeyUp; e.key = static_cast<std::uint32_t>(s.key); break;
            case ScriptEvent::Extra: e.kind = Event::Extra; e.count = s.count; break;
            // Button presses go to their own list for the UI. The continue belongs to the while
            // loop, so push is skipped.
            case ScriptEvent::PressButton: buttonPresses_.push_back(s.button); continue;
        }
        push(e, false);
    }
}

// Returns true when the event is used up, even if it had no effect, and false, before changing
// anything, when it must wait. pointerEdge and keyEdges mark what already changed in this frame. A
// down, up and down of one finger within a tick therefore spread over three frames.
bool Input::apply(const Event& e, bool& pointerEdge, std::uint32_t& keyEdges) {
    switch (e.kind) {
        case Event::Down: {
            if (contacts_.count(e.id)) return true;  // a second down of one finger: ignore
            if (!primary_) {
                if (pointerEdge) return false;
                // primary_ and its entry in contacts_ are set together and removed together; Up
                // and Release read the entry to find the last position.
                primary_ = e.id;
                contacts_[e.id] = e.pos;
                frame_.down = true;
                frame_.held = true;
                frame_.position = e.pos;
                pointerEdge = true;
            } else if (multiTouch_) {
                // With multi-touch off the finger gets no entry, so its later moves and its up
                // find nothing and have no effect.
                contacts_[e.id] = e.pos;
            }
            return true;
        }
        case Event::Move: {
            auto it = contacts_.find(e.id);
            // Covers mouse motion without the button held, and fingers that were ignored when they
            // landed.
            if (it == contacts_.end()) return true;
            it->second = e.pos;
            if (primary_ && *primary_ == e.id) frame_.position = e.pos;
            return true;
        }
        case Event::Up: {
            auto it = contacts_.find(e.id);
            if (it == contacts_.end()) return true;
            if (primary_ && *primary_ == e.id) {
                if (pointerEdge) return false;
                frame_.up = true;
                frame_.held = false;
                frame_.position = e.count == 1 ? it->second : e.pos;
                primary_.reset();
                pointerEdge = true;
            }
            contacts_.erase(it);
            return true;
        }
        case Event::KeyDown:
            if (frame_.keysHeld & e.key) return true;  // auto-repeat or a double report
            if (keyEdges & e.key) return false;
            frame_.keysHeld |= e.key;
            frame_.keysDown |= e.key;
            keyEdges |= e.key;
            return true;
        case Event::KeyUp:
            if (!(frame_.keysHeld & e.key)) return true;
            if (keyEdges & e.key) return false;
            frame_.keysHeld &= ~e.key;
            frame_.keysUp |= e.key;
            keyEdges |= e.key;
            return true;
        case Event::Extra:
            extra_ = e.count;
            return true;
        case Event::Release: {
            // Waits if the primary pointer or a held key went down in this very frame. Otherwise
            // the frame would show a press and its release at once, with held already false.
            if ((primary_ && pointerEdge) || (frame_.keysHeld & keyEdges)) return false;
            if (primary_) {
                frame_.up = true;
                frame_.held = false;
                frame_.position = contacts_[*primary_];
                primary_.reset();
                pointerEdge = true;
            }
            contacts_.clear();
            extra_ = 0;
            frame_.keysUp |= frame_.keysHeld;
            // Marks the released keys as changed, so a new press of one of them waits for the next
            // frame.
            keyEdges |= frame_.keysHeld;
            frame_.keysHeld = 0;
            return true;
        }
    }
    return true;
}

void Input::beginFrame() {
    begun_ = true;
    ++frameIndex_;
    frame_.down = frame_.up = false;
    frame_.keysDown = frame_.keysUp = 0;
    queueScriptEvents();
    bool pointerEdge = false;
    std::uint32_t keyEdges = 0;
    while (!queue_.empty()) {
        // The waiting event stays at the front, and all behind it wait too, which keeps the order
        // of arrival.
        if (!apply(queue_.front(), pointerEdge, keyEdges)) break;
        queue_.pop_front();
    }
    // Counted after the queue has been applied and before recording, because the recorder works
    // out the extra fingers from touchCount.
    frame_.touchCount = static_cast<int>(contacts_.size()) + extra_;
    if (recorder_) recorder_->add(frame_);
}

Input& input() { return world().ext<Input>(); }


}  // namespace sb
