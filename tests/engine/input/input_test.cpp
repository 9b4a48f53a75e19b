/*
 * Drives the input system from its two sources, scripts and live SDL events or contacts, and
 * checks the InputFrame that comes out of each world step. Most tests share one shape: open a
 * WorldScope, hand events to input(), step the world, then read the frame's edges, position, touch
 * count and keys. The parser tests need no world and look at the event list or the error text. One
 * test joins the two sides: it records a live session as text, then plays that text in a second
 * world and expects equal frames.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/input_script.h"

namespace sb {
namespace {

// The same rate as a script's default step, so one world step plays one script frame.
constexpr double kStep = 1.0 / 60.0;

// Compact frame description for tables: "D" down, "H" held, "U" up, "-" idle.
std::string flags(const InputFrame& f) {
    // The order of the tests matters: an edge wins over held, so a frame that is both pressed and
    // held reads as "D".
    std::string s = f.down ? "D" : f.up ? "U" : f.held ? "H" : "-";
    return s;
}

// Copies the frame after each step. In a new world the vector index is therefore the script frame
// number: out[2] is what a tap(2, ...) pressed.
std::vector<InputFrame> run(World& w, int frames) {
    std::vector<InputFrame> out;
    for (int i = 0; i < frames; ++i) {
        w.step(kStep);
        out.push_back(w.ext<Input>().frame());
    }
    return out;
}

TEST(InputScriptTest, TimelineGivesExactlyTheFrames) {
    WorldScope w;
    InputScript s;
    s.tap(2, {10, 20});                    // down 2, up 3
    s.drag(5, {100, 100}, {130, 100}, 3);  // down 5, moves 6..8, up 9
    s.back(11);                            // pressed 11, released 12
    // The count holds until it is set again, so it takes the second call to end the extra finger.
    s.extraFingers(6, 1).extraFingers(8, 0);
    input().play(s);
    auto frames = run(*w, 14);

    // One letter a frame, 0 to 13: tap at 2 and 3, drag from 5 to 9. The back key at 11 and 12
    // leaves the pointer idle.
    const std::string expected = "--DU-DHHHU----";
    std::string got;
    for (const auto& f : frames) got += flags(f);
    EXPECT_EQ(got, expected);

    EXPECT_EQ(frames[2].position, Vec2(10, 20));
    EXPECT_EQ(frames[3].position, Vec2(10, 20));
    EXPECT_EQ(frames[5].position, Vec2(100, 100));
    // The drag covers 30 units in 3 moves, 10 a frame: 110, 120, 130. The release at frame 9 keeps
    // the last position.
    EXPECT_EQ(frames[6].position, Vec2(110, 100));
    EXPECT_EQ(frames[8].position, Vec2(130, 100));
    EXPECT_EQ(frames[9].position, Vec2(130, 100));
    // Touch counts: the primary while held, plus the scripted extra finger over frames 6 and 7.
    std::vector<int> touches;
    for (const auto& f : frames) touches.push_back(f.touchCount);
    EXPECT_EQ(touches, (std::vector<int>{0, 0, 1, 0, 0, 1, 2, 2, 1, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(frames[11].keysDown & uint32_t(Key::Back));
    EXPECT_TRUE(frames[11].keysHeld & uint32_t(Key::Back));
    EXPECT_TRUE(frames[12].keysUp & uint32_t(Key::Back));
    EXPECT_FALSE(frames[12].keysHeld & uint32_t(Key::Back));
    EXPECT_TRUE(input().scriptFinished());
}

// Times round up to a frame: 1.001 s is 60.06 frames and lands on 61, half a frame lands on 1. An
// exact 1.0 s must stay on 60, not be pushed to 61 by rounding error.
TEST(InputScriptTest, TimesLandOnTheFirstFrameStartingAtOrAfterThem) {
    InputScript s;
    EXPECT_EQ(s.frameAt(0), 0);
    EXPECT_EQ(s.frameAt(1.0), 60);       // exactly on a frame start
    EXPECT_EQ(s.frameAt(1.001), 61);
    EXPECT_EQ(s.frameAt(0.5 / 60), 1);
    // With a step of 0.5 s, 1 s is frame 2, and 1.2 s is 2.4 frames, so frame 3.
    auto t = InputScript::parse("step 0.5\n@1 down 1 2\n@1.2 up\n");
    ASSERT_EQ(t.events().size(), 2u);
    EXPECT_EQ(t.events()[0].frame, 2);
    EXPECT_EQ(t.events()[1].frame, 3);
}

TEST(InputScriptTest, TextAndJsonFormsAgree) {
    // The version line may be left out, as the other tests do.
    const char* text = R"(skybeat-input 1
# a comment
0 down 540 1600
2 move 560.5 1600   # trailing comment
4 up
6 drag 0 0 9 0 3
12 key p
13 keyup p
14 press space
15 back
16 extra 2
17 tap 1 2
)";
    // The capital "P" at frame 13 has to give the same event as the small "p" in the text form.
    const char* json = R"({"step": 0.016666666666666666, "events": [
      {"frame": 0, "event": "down", "x": 540, "y": 1600},
      {"frame": 2, "event": "move", "x": 560.5, "y": 1600},
      {"frame": 4, "event": "up"},
      {"frame": 6, "event": "drag", "x": 0, "y": 0, "x2": 9, "y2": 0, "frames": 3},
      {"frame": 12, "event": "key", "key": "p"},
      {"frame": 13, "event": "keyup", "key": "P"},
      {"frame": 14, "event": "press", "key": "space"},
      {"frame": 15, "event": "back"},
      {"frame": 16, "event": "extra", "count": 2},
      {"frame": 17, "event": "tap", "x": 1, "y": 2}]})";
    auto a = InputScript::parse(text);
    auto b = InputScript::parse(json);
    EXPECT_EQ(a.events(), b.events());
    // Ten entries make 17 events: the drag gives five (down, three moves, up), press, back and tap
    // two each, and the other six one each.
    EXPECT_EQ(a.events().size(), 17u);
    // The text form is what the recorder writes; it reads back as the same events.
    EXPECT_EQ(InputScript::parse(a.toText()).events(), a.events());
}

TEST(InputScriptTest, BadScriptsNameTheLineAndLoadNothing) {
    struct Case {
        const char* text;
        // Only a part of the error text, so an entry can stop before a limit or before the JSON
        // library's own wording.
        const char* message;
    };
    // Text errors count lines from 1; JSON errors name the event, counted from 0, or carry the
    // JSON library's message. The frame 2000000000 still fits a 32-bit int, so that case tests the
    // script's own limit and not a failed number conversion.
    const Case cases[] = {
        {"0 down 1\n", "input script:1: 'down' takes 2 numbers"},
        {"0 down 1 2\nx down 1 2\n", "input script:2: expected a frame number"},
        {"-1 down 1 2\n", "input script:1: frame -1 out of range"},
        {"0 jump\n", "input script:1: unknown event 'jump'"},
        {"0 key hyperspace\n", "input script:1: unknown key 'hyperspace'"},
        {"0 down nan 2\n", "input script:1: coordinates out of range"},
        {"0 down 1e9 2\n", "input script:1: coordinates out of range"},
        {"0 drag 0 0 1 1 0\n", "input script:1: drag needs 1 to"},
        {"0 drag 0 0 1 1 2.5\n", "input script:1: drag moves must be a whole number"},
        {"0 extra 100\n", "input script:1: extra fingers must be 0 to 64"},
        {"@1 down 0 0\nstep 0.1\n", "input script:2: step must come before"},
        {"step 0\n", "input script:1: step must be above 0"},
        {"skybeat-input 2\n", "input script:1: unsupported version"},
        {"2000000000 down 0 0\n", "input script:1: frame 2000000000 out of range"},
        {"@-1 down 0 0\n", "input script:1: time must be 0 or more"},
        {"{\"events\": [{\"event\": \"down\", \"x\": 1, \"y\": 2}]}", "input script: event 0: needs \"frame\" or \"time\""},
        {"{\"events\": 3}", "input script: \"events\" must be a list"},
        {"{\"events\": [{\"frame\": \"a\", \"event\": \"up\"}]}", "input script: [json.exception"},
        {"{broken", "input script: [json.exception.parse_error"},
    };
    for (const auto& c : cases) {
        // Errors of the JSON library must arrive as InputScriptError too; another type would pass
        // this catch and end the loop. ADD_FAILURE only notes an accepted script, so the remaining
        // cases still run.
        try {
            InputScript::parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const InputScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << "\nfor: " << c.text;
        }
    }
}

TEST(InputScriptTest, LoadNamesTheFile) {
    const auto dir = std::filesystem::path(SKYBEAT_BINARY_DIR) / "test-input";
    std::filesystem::create_directories(dir);
    const auto file = dir / "bad.txt";
    // The unnamed stream closes at the end of this statement, so the text is on disk before load
    // reads it.
    std::ofstream(file) << "0 down 1 2\n1 fly\n";
    try {
        InputScript::load(file);
        FAIL();
    } catch (const InputScriptError& e) {
        // The path stands where parse alone writes "input script", followed by the line of the
        // unknown event.
        EXPECT_NE(std::string(e.what()).find(file.string() + ":2"), std::string::npos) << e.what();
    }
    EXPECT_THROW(InputScript::load(dir / "missing.txt"), InputScriptError);
}

// x and y are in window points, as SDL reports them. Pass SDL_TOUCH_MOUSEID as which to build the
// mouse event SDL makes up from a touch.
SDL_Event mouseButton(bool down, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
// x and y are fractions of the window from 0 to 1, unlike the mouse helpers. Pass
// SDL_MOUSE_TOUCHID as touch for the touch SDL makes up from a mouse.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID touch = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
// A key can be given by scancode or, with SDL_SCANCODE_UNKNOWN, by keycode alone. A repeat other
// than 0 marks auto-repeat.
SDL_Event key(bool down, SDL_Scancode sc, SDL_Keycode sym = 0, int repeat = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.repeat = static_cast<Uint8>(repeat);
    return e;
}

TEST(InputSdlTest, PressAndReleaseWithinOneTickGiveTwoFrames) {
    WorldScope w;
    Input& in = input();
    in.setScreenSize({540, 960}, {270, 480});  // a high-DPI window: mouse points are half pixels
    in.handleSdlEvent(mouseButton(true, 10, 20));
    in.handleSdlEvent(mouseMotion(15, 20));
    in.handleSdlEvent(mouseButton(false, 15, 20));
    in.handleSdlEvent(mouseButton(true, 30, 30));
    in.handleSdlEvent(mouseButton(false, 30, 30));
    // A press and its release never share a frame here: the release waits for the next step and
    // the second press for the one after, so two clicks queued at once take four steps.
    auto f = run(*w, 5);
    std::string got;
    for (auto& x : f) got += flags(x);
    EXPECT_EQ(got, "DUDU-");
    // The window is 270 points wide for 540 pixels, so the motion to (15, 20) becomes (30, 40).
    EXPECT_EQ(f[0].position, Vec2(30, 40));  // the move after the press applies in the same frame
    EXPECT_EQ(f[1].position, Vec2(30, 40));
    EXPECT_EQ(f[2].position, Vec2(60, 60));
    EXPECT_EQ(f[0].touchCount, 1);
    EXPECT_EQ(f[1].touchCount, 0);
    EXPECT_EQ(in.queuedEvents(), 0u);
}

TEST(InputSdlTest, EachContactCountsOnce) {
    WorldScope w;
    Input& in = input();
    // Finger fractions are scaled by this size: 0.25 and 0.5 give (250, 1000).
    in.setScreenSize({1000, 2000});
    // A touch arrives both as a finger and as SDL's synthetic mouse events; a mouse click may also
    // come as a synthetic touch. Only the real source counts.
    in.handleSdlEvent(finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f));
    in.handleSdlEvent(mouseButton(true, 250, 1000, SDL_TOUCH_MOUSEID));
    in.handleSdlEvent(finger(SDL_FINGERDOWN, 0, 0.9f, 0.9f, SDL_MOUSE_TOUCHID));
    w->step(kStep);
    EXPECT_TRUE(in.pointerDown());
    EXPECT_EQ(in.position(), Vec2(250, 1000));
    EXPECT_EQ(in.touchCount(), 1);

    // A second finger counts but does not move the primary pointer.
    in.handleSdlEvent(finger(SDL_FINGERDOWN, 8, 0.5f, 0.5f));
    in.handleSdlEvent(finger(SDL_FINGERMOTION, 8, 0.6f, 0.5f));
    in.handleSdlEvent(finger(SDL_FINGERMOTION, 7, 0.3f, 0.5f));
    w->step(kStep);
    EXPECT_FALSE(in.pointerDown());
    EXPECT_TRUE(in.pointerHeld());
    EXPECT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.position(), Vec2(300, 1000));

    // The primary lifting ends the pointer even though the other finger stays.
    in.handleSdlEvent(finger(SDL_FINGERUP, 7, 0.3f, 0.5f));
    w->step(kStep);
    EXPECT_TRUE(in.pointerUp());
    EXPECT_EQ(in.touchCount(), 1);
    // One more step gets past the release frame, to see that finger 8 does not take over as the
    // pointer.
    w->step(kStep);
    EXPECT_FALSE(in.pointerHeld());

    // With multi-touch off, a finger landing while another touches is ignored entirely.
    in.handleSdlEvent(finger(SDL_FINGERUP, 8, 0.6f, 0.5f));
    // No step runs between finger 8 lifting and finger 1 landing, yet finger 1 must count as the
    // first contact.
    in.setMultiTouchEnabled(false);
    in.handleSdlEvent(finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f));
    in.handleSdlEvent(finger(SDL_FINGERDOWN, 2, 0.2f, 0.2f));
    in.handleSdlEvent(finger(SDL_FINGERUP, 2, 0.2f, 0.2f));
    w->step(kStep);
    EXPECT_TRUE(in.pointerDown());
    EXPECT_EQ(in.touchCount(), 1);
    // A release left over from the ignored finger 2 would show up by this step; the pointer must
    // stay held.
    w->step(kStep);
    EXPECT_TRUE(in.pointerHeld());
    EXPECT_FALSE(in.pointerUp());
}

TEST(InputSdlTest, KeysBackAndFocusLoss) {
    WorldScope w;
    Input& in = input();
    // Escape and the Android back key both act as Key::Back. The four events spread over three
    // steps as press, release, press; the auto-repeat adds none.
    in.handleSdlEvent(key(true, SDL_SCANCODE_ESCAPE));
    in.handleSdlEvent(key(true, SDL_SCANCODE_ESCAPE, 0, 1));  // auto-repeat
    in.handleSdlEvent(key(false, SDL_SCANCODE_ESCAPE));
    in.handleSdlEvent(key(true, SDL_SCANCODE_UNKNOWN, SDLK_AC_BACK));
    w->step(kStep);
    EXPECT_TRUE(in.backPressed());
    w->step(kStep);
    EXPECT_TRUE(in.keyReleased(Key::Back));
    w->step(kStep);
    EXPECT_TRUE(in.backPressed());  // the Android back key
    EXPECT_TRUE(in.backHeld());

    in.handleSdlEvent(mouseButton(true, 5, 5));
    in.handleSdlEvent(key(true, SDL_SCANCODE_SPACE));
    w->step(kStep);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // Focus loss alone ends the mouse press, Space and the Back still held from above, all in one
    // frame, with no release event for them.
    in.handleSdlEvent(focus);
    w->step(kStep);
    EXPECT_TRUE(in.pointerUp());
    EXPECT_TRUE(in.keyReleased(Key::Space));
    EXPECT_TRUE(in.keyReleased(Key::Back));
    EXPECT_EQ(in.frame().keysHeld, 0u);
    EXPECT_EQ(in.touchCount(), 0);
}

TEST(InputSdlTest, OneFrameHoweverTheHostBeginsIt) {
    WorldScope w;
    Input& in = input();
    in.contactDown(3, {1, 1});
    in.beginFrame();  // the host begins the frame itself
    // This step must use the frame already begun. If it began another, the index would be 1 and
    // the press would already have turned into a hold.
    w->step(kStep);
    EXPECT_EQ(in.frameIndex(), 0);
    EXPECT_TRUE(in.pointerDown());
    w->step(kStep);  // the system begins it
    EXPECT_EQ(in.frameIndex(), 1);
    EXPECT_FALSE(in.pointerDown());
    EXPECT_TRUE(in.pointerHeld());
}

TEST(InputSdlTest, LiveEventsAreIgnoredWhileAScriptPlays) {
    WorldScope w;
    Input& in = input();
    in.play(InputScript().tap(1, {4, 4}));
    // If this contact counted, frame 0 would show a press. It is dropped and not kept for later:
    // frame 3, after the script's last event, is idle too.
    in.contactDown(9, {50, 50});
    auto f = run(*w, 4);
    EXPECT_EQ(flags(f[0]) + flags(f[1]) + flags(f[2]) + flags(f[3]), "-DU-");
    EXPECT_EQ(f[1].position, Vec2(4, 4));
}

TEST(InputRecordTest, ReplayGivesIdenticalFrames) {
    // Both outlive the inner block, so the recording world is gone before the replay world is
    // made.
    std::vector<InputFrame> played;
    std::string recording;
    {
        WorldScope w;
        Input& in = input();
        in.startRecording();
        // A deterministic but busy session: several fingers, edges within one tick, keys, moves.
        std::uint32_t seed = 12345;
        // Gives 0 to n - 1, the same sequence on each run, since unsigned overflow wraps. The
        // shift drops the low bits, which repeat quickly in this kind of generator. n must not be
        // 0.
        auto rnd = [&](int n) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
        };
        std::vector<std::int64_t> down;
        for (int frame = 0; frame < 600; ++frame) {
            const int events = rnd(4);
            for (int k = 0; k < events; ++k) {
                // Braces fix the order of the two rnd calls, x before y. Thirds have no short
                // decimal form, so the recorded text must keep enough digits for positions to read
                // back equal.
                const Vec2 p{float(rnd(1080)) + 0.25f, float(rnd(1920)) / 3.f};
                switch (rnd(6)) {
                    case 0:
                    case 1: {
                        const std::int64_t id = rnd(3);
                        in.contactDown(id, p);
                        // The id may be down already and then stands in the list twice. After one
                        // release, a later move or up can name a finger no longer touching, and
                        // the replay has to match there as well.
                        down.push_back(id);
                        break;
                    }
                    case 2:
                        // The empty check also keeps rnd from taking a remainder by zero.
                        if (!down.empty()) in.contactMove(down[rnd(int(down.size()))], p);
                        break;
                    case 3:
                        if (!down.empty()) {
                            const int i = rnd(int(down.size()));
                            in.contactUp(down[i], p);
                            down.erase(down.begin() + i);
                        }
                        break;
                    case 4: in.keyDown(rnd(2) ? Key::Back : Key::P); break;
                    case 5: in.keyUp(rnd(2) ? Key::Back : Key::P); break;
                }
            }
            w->step(kStep);
            played.push_back(in.frame());
        }
        auto rec = in.stopRecording();
        // ASSERT leaves the test here when there is no recording, before rec is dereferenced.
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->frames(), 600);
        recording = rec->text();
    }
    int downs = 0, multi = 0;
    for (const auto& f : played) {
        downs += f.down;
        multi += f.touchCount > 1;
    }
    // Guards against an empty success: if the session held few presses or overlapping fingers,
    // equal frames would prove little.
    ASSERT_GT(downs, 20);
    ASSERT_GT(multi, 20);

    WorldScope w;
    input().play(InputScript::parse(recording, "recording"));
    for (std::size_t i = 0; i < played.size(); ++i) {
        w->step(kStep);
        // Stops at the first frame that differs, as one wrong edge can carry on into the frames
        // after it.
        ASSERT_EQ(input().frame(), played[i]) << "frame " << i;
    }
}

}  // namespace
}  // namespace sb

namespace sb {
namespace {

TEST(InputScriptTest, PressNamesAKeyOrAButtonPath) {
    // The frame carries over from entry to entry: the second line lands on 5, "@1" is frame 60 at
    // the default step, and the last line inherits that 60.
    const auto s = InputScript::parse(
        "5 press back\n"
        "press Canvas/PanelMenu/BtnPlay\n"  // no frame: the previous entry's
        "@1 press BtnPlay\n"                // not a key name: a button at the root
        "press Canvas/Dialog/BtnOk\n");
    std::vector<std::pair<std::int64_t, std::string>> buttons;
    int keys = 0;
    for (const auto& e : s.events()) {
        if (e.kind == ScriptEvent::PressButton) buttons.emplace_back(e.frame, e.button);
        // Counts key presses only. Exactly one shows that "back" was read as a key and none of the
        // three button names was.
        keys += e.kind == ScriptEvent::KeyDown;
    }
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(buttons, (std::vector<std::pair<std::int64_t, std::string>>{
                           {5, "Canvas/PanelMenu/BtnPlay"}, {60, "BtnPlay"}, {60, "Canvas/Dialog/BtnOk"}}));
    EXPECT_EQ(InputScript::parse(s.toText()).events(), s.events());
    const auto j = InputScript::parse(R"({"events": [{"frame": 3, "event": "press", "button": "A/B"}]})");
    ASSERT_EQ(j.events().size(), 1u);
    EXPECT_EQ(j.events()[0].button, "A/B");
    // A path may not have an empty part in the middle, at the start or at the end, and press needs
    // a name.
    for (const char* bad : {"0 press A//B\n", "0 press /A\n", "0 press A/\n", "0 press\n"})
        EXPECT_THROW(InputScript::parse(bad), InputScriptError) << bad;
}

}  // namespace
}  // namespace sb
