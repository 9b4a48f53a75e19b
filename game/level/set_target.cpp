/*
 * Turns the beat times of a level piece into points on the line from targetStart to targetEndStar,
 * then either moves up to three children onto them or places pooled stars there. With syncBeat set
 * this begins half a second after start, and instanceBeat must fill temp and directionOnly before
 * it calls pointFor, which reads both. OffObject is independent of the beats: it switches the
 * whole piece off after a delay.
 */
#include "game/level/set_target.h"

#include <string>

#include "engine/core/world.h"
#include "engine/base/log.h"
#include "game/core/scr_pool.h"
#include "game/level/get_info_animation.h"

// Written out so that timeBeatSync goes through ownBeatTimes; a default copy would leave both
// components sharing one vector. A field added to the class must be listed here too, or copies get
// its default value.
SetTarget::SetTarget(const SetTarget& o)
    : ComponentOf<SetTarget>(o),
      targetStart(o.targetStart),
      targetEnd(o.targetEnd),
      targetEndStar(o.targetEndStar),
      targetLon(o.targetLon),
      timeJump(o.timeJump),
      highJump(o.highJump),
      mocLoi(o.mocLoi),
      tayCam(o.tayCam),
      playerDuDen(o.playerDuDen),
      enduDay(o.enduDay),
      syncBeat(o.syncBeat),
      changePos(o.changePos),
      star(o.star),
      checkPlatformColum(o.checkPlatformColum),
      timeBeatSync(ownBeatTimes(o.timeBeatSync)),
      pointAlongDirection(o.pointAlongDirection),
      offset(o.offset),
      distinceBeat(o.distinceBeat),
      speedPlatform(o.speedPlatform),
      temp(o.temp),
      difference(o.difference),
      directionOnly(o.directionOnly) {}

void SetTarget::reflect(sb::Fields& f) {
    f.field("targetStart", targetStart);
    f.field("targetEnd", targetEnd);
    f.field("targetEndStar", targetEndStar);
    f.field("targetLon", targetLon);
    f.field("timeJump", timeJump);
    f.field("highJump", highJump);
    f.field("mocLoi", mocLoi);
    f.field("tayCam", tayCam);
    f.field("playerDuDen", playerDuDen);
    f.field("enduDay", enduDay);
    f.field("syncBeat", syncBeat);
    f.field("changePos", changePos);
    f.field("star", star);
    f.field("checkPlatformColum", checkPlatformColum);
    reflectBeatTimes(f, timeBeatSync);
    f.field("pointAlongDirection", pointAlongDirection);
    f.field("offset", offset);
    f.field("distinceBeat", distinceBeat);
    f.field("speedPlatform", speedPlatform);
    f.field("temp", temp);
    f.field("difference", difference);
    f.field("directionOnly", directionOnly);
}

void SetTarget::operations(sb::Operations& ops) {
    ops.add("instanceBeat", [this] { instanceBeat(); });
    ops.add("OffObject", [this] { OffObject(); });
    ops.add("hidePiece", [this] { hidePiece(); });
}

void SetTarget::start() {
    if (syncBeat) invoke("instanceBeat", 0.5f);
}

void SetTarget::instanceBeat() {
    auto times = rebasedPieceBeats(*this);
    if (!times) return;
    timeBeatSync = times;
    if (!targetStart || !targetEndStar) {
        sb::log::error("SetTarget on '" + gameObject().name + "': targetStart and targetEndStar are needed to lay beat markers");
        return;
    }
    temp = targetStart->position();
    // Points from the end back to the start, so a growing t moves pointFor towards the end. With
    // the default offset and speed, t = 0 lies 0.1 units behind the start, and t = 1 gives 0.1 -
    // 2.02 = -1.92, which is 1.92 units towards the end.
    difference = targetStart->position() - targetEndStar->position();
    const float len = glm::length(difference);
    // Coinciding anchors give a zero direction instead of a division by zero; every point then
    // falls on temp.
    directionOnly = len > 0 ? difference / len : sb::Vec3(0);
    const auto& t = *timeBeatSync;

    if (checkPlatformColum) {
        sb::log::info("timeBeatSync.count = " + std::to_string(t.size()));
        sb::Vec3 previous{0};
        for (std::size_t index = 0; index < 3 && index < t.size(); ++index) {
            sb::Vec3 point = previous;
            // A beat too close to the one before reuses the previous point: with distinceBeat 0.5
            // and times 0, 0.3 and 1.0, the first two children share a point and the third gets
            // its own.
            if (index == 0 || t[index] - t[index - 1] >= distinceBeat) point = pointFor(t[index]);
            previous = point;
            if (static_cast<int>(index) < transform().childCount())
                transform().child(static_cast<int>(index)).setPosition(point);
        }
        return;
    }

    if (!star) {
        if (!t.empty()) sb::log::error("SetTarget on '" + gameObject().name + "': no star template to mark the beats with");
        return;
    }
    int c = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i == 0) {
            pointAlongDirection = pointFor(t[i]);
            sb::GameObject* s = SCR_Pool::GetFreeObject(star.get());
            s->transform().setLocalScale(sb::Vec3(0.1f));
            s->transform().setPosition(pointAlongDirection);
            s->transform().setParent(&transform());
            if (changePos) c += 1;
            continue;
        }
        // The gap is measured to the beat just before, marked or not: with distinceBeat 0.3, beats
        // at 0, 0.2 and 0.4 leave only the first star.
        if (t[i] - t[i - 1] < distinceBeat) continue;
        pointAlongDirection = pointFor(t[i]);
        // Tested before a star is taken from the pool, so a beat at or past the end uses up no
        // object and does not advance c.
        if (!(pointAlongDirection.z < targetEndStar->position().z)) continue;
        sb::GameObject* s = SCR_Pool::GetFreeObject(star.get());
        if (changePos) {
            // The second star keeps the line's x, the third and fourth go to -0.2, the fifth and
            // sixth to 0.15 and the seventh to 0. Setting c back to 1 there makes the eighth
            // behave like the second.
            c += 1;
            if (c == 3 || c == 4) pointAlongDirection.x = -0.2f;
            else if (c == 5 || c == 6) pointAlongDirection.x = 0.15f;
            else if (c == 7) {
                pointAlongDirection.x = 0;
                c = 1;
            }
        }
        s->transform().setPosition(pointAlongDirection);
        s->transform().setLocalScale(sb::Vec3(0.1f));
        s->transform().setParent(&transform());
    }
}

// A delayed call rather than a routine: hiding the piece deactivates this trigger too, which stops
// the trigger's routines, the running one included.
void SetTarget::OffObject() { invoke("hidePiece", 2.0f); }

void SetTarget::hidePiece() {
    if (sb::Transform* piece = transform().parent()) piece->gameObject().setActive(false);
}
