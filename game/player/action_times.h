#pragma once
// Durations of the runner's actions, in seconds, named once: the actions use them for their moves,
// the dispatch for the whole length it times the action's end by, and the piece tests check the
// pieces' `timeAnim`/`timeBeat` and the animation clips against them.
namespace action_time {

// Plain jumps.
inline constexpr float kJump = 0.7f;
inline constexpr float kJumpBoard = 1.3f;  // the flip jump on the skateboard
inline constexpr float kJumpBuildings = 1.12f;
inline constexpr float kJumpDown = 1.27f;
inline constexpr float kRollOut = 0.5f;  // the roll-out after a landing

// Hurdle, by animation variant 1, 2, 3.
inline constexpr float kHurdle[3] = {0.8f, 1.0f, 0.8f};

// Long jump: run-up, the leap by variant, the roll-out (none after variant 2 in normal mode).
inline constexpr float kLongJumpRunUp = 0.5f;
inline constexpr float kLongJump[3] = {0.73f, 0.83f, 0.7f};
inline constexpr float kLongJumpRollOut = 0.5f;
inline constexpr float kLongJumpRollOutSync2 = 0.4f;  // hand-sync variant 2
inline constexpr float kLongJumpBoard = 1.3f;         // one arc to the roll-out end on the board

// Trampoline: run to the edge, down onto the trampoline, up off it, roll-out.
inline constexpr float kTrampolineRunUp = 0.5f;
inline constexpr float kTrampolineDown = 1.1f;
inline constexpr float kTrampolineUp = 1.3f;

// Window jump: the dive through the window, then the drop to the landing.
inline constexpr float kWindowPath = 1.1f;
inline constexpr float kWindowLanding = 0.45f;

// Wall climb: the run to the wall's foot; the climbing clip ("LayDaLeoTuong", counted from the
// contact) carries the runner up and over the wall top and resumes the run a moment before its end,
// so the runner reaches the piece's end, as far along as the climb lasts, when the clip ends.
inline constexpr float kWallClimbRunUp = 0.4f;
inline constexpr float kWallClimbClip = 1.2f;
inline constexpr float kWallClimbResume = 1.15f;
inline constexpr float kWallClimbCamera = 1.6f;  // the camera's push towards the wall meanwhile

// Slides: the short slide; the narrow and long slides' run-in to their start (their own length is
// the trigger's SetTarget.timeJump); the slide timer's get-up.
inline constexpr float kSlide = 1.0f;
inline constexpr float kSlideDown = 0.4f;  // "slide" back to 0
inline constexpr float kNarrowSlideIn = 0.1f;
inline constexpr float kLongSlideIn = 0.2f;
inline constexpr float kSlideGetUp = 0.2f;    // before the end: the get-up
inline constexpr float kSlideSettle = 0.5f;   // after the get-up: the animator back to 0
inline constexpr float kLongSlideLean = 0.5f;  // hand-sync: leaning back and up again

// Wall run: onto the wall (the body to the middle meanwhile), along it, back down.
inline constexpr float kWallRunOn = 0.4f;
inline constexpr float kWallRunCentre = 0.3f;
inline constexpr float kWallRunAlong = 0.5f;
inline constexpr float kWallRunOff = 0.4f;

// Skateboard ramp: the path up the ramp, the jump off it (hand-sync / normal), the roll-out; the trick.
inline constexpr float kRampPath = 1.0f;
inline constexpr float kRampJumpSync = 1.80684f;
inline constexpr float kRampJump = 2.15f;
inline constexpr float kRampTrick = 0.15f;
// Seconds the board lasts beyond its upgrade level (what its meter shows).
inline constexpr float kBoardExtra = 11.f;

// Variant v (1..3) of a table.
inline constexpr float of(const float (&table)[3], int v) { return table[(v >= 1 && v <= 3 ? v : 1) - 1]; }

// Whole normal-mode actions, contact to the run going on.
inline constexpr float hurdle(int v) { return of(kHurdle, v); }
inline constexpr float longJump(int v) {
    return kLongJumpRunUp + of(kLongJump, v) + (v == 2 ? 0.f : kLongJumpRollOut);
}
inline constexpr float trampoline() { return kTrampolineRunUp + kTrampolineDown + kTrampolineUp + kRollOut; }
inline constexpr float windowJump() { return kWindowPath + kWindowLanding; }
inline constexpr float narrowSlide(float time) { return kNarrowSlideIn + time; }
inline constexpr float longSlide(float time) { return kLongSlideIn + time; }
inline constexpr float wallRun() { return kWallRunOn + kWallRunAlong + kWallRunOff; }
inline constexpr float ramp(bool handSync) { return kRampPath + (handSync ? kRampJumpSync : kRampJump) + kRollOut; }

// Cranes.
inline constexpr float kCraneGrab = 0.5f;   // to the hook of the crane swing
inline constexpr float kCraneSwing = 1.f;   // across on it
inline constexpr float kCraneHop = 0.7f;    // onto the moving crane's platform
inline constexpr float kCraneLift = 1.5f;   // the platform lifting away behind the runner
inline constexpr float craneSwing() { return kCraneGrab + kCraneSwing; }

// Moving poles: three hops from pole to pole, then the hop off the last one.
inline constexpr float kPoleHop = 0.57f;
inline constexpr float kPoleLastHop = 0.6f;
inline constexpr float movingPoles() { return 3 * kPoleHop + kPoleLastHop; }

// Tilted poles: to the edge, onto the first pole, then each later hop (three poles and the landing).
inline constexpr float kTiltRunUp = 0.4f;
inline constexpr float kTiltFirstHop = 0.6f;
inline constexpr float kTiltHop = 0.7f;
inline constexpr float tiltedPoles() { return kTiltRunUp + kTiltFirstHop + 4 * kTiltHop; }

// Free fall to a lower roof: to the edge, the fall, the roll after it.
inline constexpr float kFallEdge = 0.4f;
inline constexpr float kFall = 1.5f;
inline constexpr float kFallRoll = 0.5f;
inline constexpr float freeFall() { return kFallEdge + kFall + kFallRoll; }

// Parachute.
inline constexpr float kChuteEdge = 0.4f;   // to the take-off edge
inline constexpr float kChuteJump = 1.8f;   // up off the spring board
inline constexpr float kChuteGlide = 3.f;   // the glide at upgrade level 0
inline constexpr float kChuteTouch = 0.6f;  // down onto the roof
inline constexpr float kChuteRoll = 0.5f;   // the roll-out
// The glide lasts longer with the parachute's upgrade level: the caller says how long.
inline constexpr float parachute(float glide) { return kChuteEdge + kChuteJump + glide + kChuteTouch + kChuteRoll; }

// Rope slide.
inline constexpr float kRopeReach = 0.2f;      // normal mode: up to the handle
inline constexpr float kRopeGrip = 0.01f;      // hands on it
inline constexpr float kRopeTake = 0.3f;       // drawn to the hold
inline constexpr float kRopeRunOn = 0.7f;      // hand-sync: running on to the handle
inline constexpr float kRopeTakeSync = 0.2f;   // hand-sync: drawn to the hold
inline constexpr float kRopeLetGo = 0.667f;    // down onto the far roof
inline constexpr float kRopeGrab = 0.967f;     // the grabbing clip, from the hands on the handle to hanging
// Contact to the run going on; `ride` is the hook's run along the cable (the trigger's timeJump).
inline constexpr float rope(float ride, bool handSync) {
    return handSync ? kRopeRunOn + kRopeTakeSync + ride + kRopeLetGo : kRopeReach + kRopeGrip + kRopeTake + ride + kRopeLetGo;
}

}  // namespace action_time
