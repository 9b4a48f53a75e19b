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

}  // namespace action_time
