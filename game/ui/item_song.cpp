#include "game/ui/item_song.h"

#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"

void ItemSong::reflect(sb::Fields& f) {
    f.field("idsong", idsong);
    f.field("txtName", txtName);
    f.field("btnPlayGame", btnPlayGame);
    f.field("btnPlayMusic", btnPlayMusic);
    f.field("autoRound", autoRound);
}

void AutoRound::reflect(sb::Fields& f) {
    f.field("isRound", isRound);
    f.field("speed", speed);
    f.field("velocity", velocity);
}

void AutoRound::onEnable() { transform().setLocalEulerAngles({0, 0, 0}); }

void AutoRound::update() {
    if (!isRound) return;
    sb::Transform& t = transform();
    t.setLocalEulerAngles(t.localEulerAngles() + velocity * (speed * sb::world().clock().deltaTime()));
}
