/*
 * Binds a song row's references and its song id to named fields, and turns the row's preview disc.
 * The row has no behaviour here; the disc turns frame by frame while `isRound` is set.
 */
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
    f.field("btnBgSong", btnBgSong);
    f.field("btnLike", btnLike);
    f.field("txtScore", txtScore);
    f.field("txtCoin", txtCoin);
    f.field("groupStar", groupStar);
    f.field("txtViewVideo", txtViewVideo);
    f.field("effBtnPlay", effBtnPlay);
    f.field("groupCoin", groupCoin);
    f.field("lblPlay", lblPlay);
    f.field("rank", rank);
}

void AutoRound::reflect(sb::Fields& f) {
    f.field("isRound", isRound);
    f.field("speed", speed);
    f.field("velocity", velocity);
}

// Clears any angle left from an earlier spin.
void AutoRound::onEnable() { transform().setLocalEulerAngles({0, 0, 0}); }

void AutoRound::update() {
    if (!isRound) return;
    sb::Transform& t = transform();
    // Scaled by frame time, so the speed does not depend on the frame rate: with the defaults a
    // 0.02 s frame adds -0.6 degrees around z.
    t.setLocalEulerAngles(t.localEulerAngles() + velocity * (speed * sb::world().clock().deltaTime()));
}
