/*
 * Half a second after start, fetches the piece's rebased beat times and places the first transform
 * of listPos at the point of each beat in turn, where the last one leaves it. The second transform
 * only gives the direction of the line. Without beat times nothing moves, and an empty list ends
 * the work before listPos is even checked.
 */
#include "game/level/sync_beat_platform.h"

#include <string>

#include "engine/base/log.h"
#include "game/level/get_info_animation.h"

SyncBeatPlatform::SyncBeatPlatform(const SyncBeatPlatform& o)
    : ComponentOf<SyncBeatPlatform>(o),
      listPos(o.listPos),
      timeBeatSync(ownBeatTimes(o.timeBeatSync)),
      pointAlongDirection(o.pointAlongDirection),
      offset(o.offset),
      distinceBeat(o.distinceBeat),
      speedPlatform(o.speedPlatform) {}

void SyncBeatPlatform::reflect(sb::Fields& f) {
    f.field("listPos", listPos);
    reflectBeatTimes(f, timeBeatSync);
    f.field("pointAlongDirection", pointAlongDirection);
    f.field("offset", offset);
    f.field("distinceBeat", distinceBeat);
    f.field("speedPlatform", speedPlatform);
}

void SyncBeatPlatform::operations(sb::Operations& ops) { ops.add("instanceBeat", [this] { instanceBeat(); }); }

void SyncBeatPlatform::start() { invoke("instanceBeat", 0.5f); }

void SyncBeatPlatform::instanceBeat() {
    auto times = rebasedPieceBeats(*this);
    if (!times) return;
    timeBeatSync = std::move(times);
    if (timeBeatSync->empty()) return;
    if (listPos.size() < 2 || !listPos[0] || !listPos[1]) {
        sb::log::error("SyncBeatPlatform on '" + gameObject().name + "': listPos needs two transforms");
        return;
    }
    // Read once before the loop, because the loop moves this same transform. Each beat is thus
    // measured from the original place and the steps do not add up: with the defaults, t = 2 gives
    // 0.1 - 4.04 = -3.94, or 3.94 units towards the second transform.
    const sb::Vec3 p0 = listPos[0]->position();
    const sb::Vec3 d = p0 - listPos[1]->position();
    const float len = glm::length(d);
    const sb::Vec3 directionOnly = len > 0 ? d / len : sb::Vec3(0);
    for (float t : *timeBeatSync) {
        pointAlongDirection = p0 + directionOnly * (offset - t * speedPlatform);
        listPos[0]->setPosition(pointAlongDirection);
    }
}
