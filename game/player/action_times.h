#pragma once
// Durations of the runner's actions, in seconds, named once: the actions use them for their moves
// and the dispatch for the whole length it times the action's end by.
namespace action_time {

// Plain jumps.
inline constexpr float kJump = 0.7f;
inline constexpr float kJumpBoard = 1.3f;  // the flip jump on the skateboard
inline constexpr float kJumpBuildings = 1.12f;
inline constexpr float kJumpDown = 1.27f;
inline constexpr float kRollOut = 0.5f;  // the roll-out after a landing

// Cranes.
inline constexpr float kCraneGrab = 0.5f;   // to the hook of the crane swing
inline constexpr float kCraneSwing = 1.f;   // across on it
inline constexpr float kCraneHop = 0.7f;    // onto the moving crane's platform

// Parachute.
inline constexpr float kChuteEdge = 0.4f;   // to the take-off edge
inline constexpr float kChuteJump = 1.8f;   // up off the spring board
inline constexpr float kChuteGlide = 3.f;   // the glide at upgrade level 0
inline constexpr float kChuteTouch = 0.6f;  // down onto the roof
inline constexpr float kChuteRoll = 0.5f;   // the roll-out

// Rope slide.
inline constexpr float kRopeReach = 0.2f;      // normal mode: up to the handle
inline constexpr float kRopeGrip = 0.01f;      // hands on it
inline constexpr float kRopeTake = 0.3f;       // drawn to the hold
inline constexpr float kRopeRunOn = 0.7f;      // hand-sync: running on to the handle
inline constexpr float kRopeTakeSync = 0.2f;   // hand-sync: drawn to the hold
inline constexpr float kRopeLetGo = 0.667f;    // down onto the far roof

}  // namespace action_time
