/*
 * Copies, binds and rebases the beat-time list that a level piece shares with its markers. A
 * marker calls rebasedPieceBeats to find the piece above it and gets that piece's own list back,
 * shifted so that its first time is zero. The pointer may be null, so copying, binding and looking
 * up each put an empty list in its place.
 */
#include "game/level/get_info_animation.h"

#include <string>

#include "engine/core/fields_typed.h"
#include "engine/core/game_object.h"
#include "engine/base/log.h"

GetInfoAnimation::GetInfoAnimation(const GetInfoAnimation& o)
    : ComponentOf<GetInfoAnimation>(o),
      canEditOnRemote(o.canEditOnRemote),
      idRemote(o.idRemote),
      timeAnim(o.timeAnim),
      timeBeat(o.timeBeat),
      timeBeatSync(ownBeatTimes(o.timeBeatSync)) {}

void GetInfoAnimation::reflect(sb::Fields& f) {
    f.field("canEditOnRemote", canEditOnRemote);
    f.field("idRemote", idRemote);
    f.field("timeAnim", timeAnim);
    f.field("timeBeat", timeBeat);
    reflectBeatTimes(f, timeBeatSync);
}

std::shared_ptr<std::vector<float>> ownBeatTimes(const std::shared_ptr<std::vector<float>>& times) {
    return std::make_shared<std::vector<float>>(times ? *times : std::vector<float>{});
}

void reflectBeatTimes(sb::Fields& f, std::shared_ptr<std::vector<float>>& times) {
    if (!times) times = std::make_shared<std::vector<float>>();
    f.field("timeBeatSync", *times);
}

void rebaseBeatTimes(std::vector<float>& times) {
    if (times.empty()) return;
    // Held as a copy because the loop's first pass sets the front to 0: {12.5, 13, 14} becomes {0,
    // 0.5, 1.5}.
    const float first = times.front();
    for (float& t : times) t -= first;
}

std::shared_ptr<std::vector<float>> rebasedPieceBeats(sb::Component& c) {
    // The search starts at the parent, so a GetInfoAnimation on c's own object does not count.
    sb::Transform* parent = c.transform().parent();
    GetInfoAnimation* info = parent ? parent->gameObject().getComponentInParent<GetInfoAnimation>() : nullptr;
    if (!info) {
        sb::log::warning(std::string(c.typeName()) + " on '" + c.gameObject().name +
                         "': no piece timing above it, no beats to follow");
        return nullptr;
    }
    if (!info->timeBeatSync) info->timeBeatSync = std::make_shared<std::vector<float>>();
    rebaseBeatTimes(*info->timeBeatSync);
    return info->timeBeatSync;
}
