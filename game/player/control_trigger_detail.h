#pragma once
// Small helpers shared by the contact handler's files (one per action family).
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "game/core/util.h"

namespace control_trigger_detail {

inline bool isHandSync() { return Util::checkEnableSync; }

// World position of anchor child n of a trigger.
inline sb::Vec3 childPos(sb::GameObject& go, int n) { return go.transform().child(n).position(); }

}  // namespace control_trigger_detail
