/*
 * Fills a results panel each time it is enabled. onEnable takes the run's progress from the
 * gameplay controller, writes the percentage, turns the star images unlit, and then either plays
 * and stores a rank or lights the first stars. The sprites come from the panel's own art or, where
 * a slot is empty, from two generated stars.
 */
#include "game/frontend/load_persent.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/core/transform.h"
#include "engine/base/log.h"
#include "game/core/player_prefs_controller.h"
#include "game/ui/ui_game_play_controller.h"

namespace {

// Stream formatting drops trailing zeros, so 0.5 logs as "0.5" where std::to_string would give
// "0.500000".
std::string fraction(float v) {
    std::ostringstream o;
    o << v;
    return o.str();
}

// The generated star, its white multiplied by `tint`.
std::shared_ptr<sb::Sprite> tintedStar(const sb::Color& tint) {
    auto tex = sb::Texture::star(128, 5);
    for (int y = 0; y < tex->height; ++y)
        for (int x = 0; x < tex->width; ++x) {
            sb::Color c = tex->pixel(x, y);
            tex->setPixel(x, y, {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a});
        }
    return sb::Sprite::of(std::move(tex));
}

// Both stars are made on the first call, whichever is asked for, and kept as function statics, so
// later calls only pick one.
const std::shared_ptr<sb::Sprite>& defaultStar(bool lit) {
    static const std::shared_ptr<sb::Sprite> gold = tintedStar({1.f, 0.82f, 0.18f, 1.f});
    static const std::shared_ptr<sb::Sprite> grey = tintedStar({0.42f, 0.44f, 0.5f, 1.f});
    return lit ? gold : grey;
}

}  // namespace

LoadPersent::LoadPersent() {
    defaultStar(true);
    defaultStar(false);
}

void LoadPersent::reflect(sb::Fields& f) {
    f.field("imgLoad", imgLoad);
    f.field("txtPersent", txtPersent);
    f.field("persent", persent);
    f.field("checkPanelReplay", checkPanelReplay);
    f.field("starEff", starEff);
    f.field("spStarLoad", spStarLoad);
    f.field("spStarNoLoad", spStarNoLoad);
    f.field("groupPoint", groupPoint);
}

std::int32_t LoadPersent::rankOf(float p) { return p < 0.5f ? 1 : p < 1.f ? 2 : 3; }

// A run at 0 lights no star here, while rankOf gives it rank 1.
std::int32_t LoadPersent::starsLit(float p) {
    if (p <= 0.f) return 0;
    return p < 0.5f ? 1 : p < 0.99f ? 2 : 3;
}

// 0.995 becomes 99.5 and reads "100% COMPLETED", although rankOf still returns 2 for it.
std::string LoadPersent::completedText(float p) {
    return std::to_string(std::lround(p * 100.f)) + "% COMPLETED";
}

void LoadPersent::giveSprite(sb::GameObject& star, bool lit) {
    auto* img = star.getComponent<sb::Image>();
    if (!img) return;
    const sb::AssetRef<sb::Sprite>& art = lit ? spStarLoad : spStarNoLoad;
    if (art) img->setSprite(art);
    else img->setSprite(defaultStar(lit));
}

void LoadPersent::onEnable() {
    if (sb::StarBurst* eff = starEff.get()) eff->reset();
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) persent = ui->fillPersent;
    else sb::log::warning("LoadPersent: no UIGamePlayController; showing " + fraction(persent));
    if (sb::Text* t = txtPersent.get()) t->setText(completedText(persent));
    sb::GameObject* group = groupPoint.get();
    // The whole group goes back to unlit first, since a panel shown again may still carry the
    // stars of an earlier run.
    if (group)
        for (int i = 0; i < group->transform().childCount(); ++i) giveSprite(group->transform().child(i).gameObject(), false);

    if (checkPanelReplay) {
        const std::int32_t rank = rankOf(persent);
        if (sb::StarBurst* eff = starEff.get()) eff->play(rank);
        sb::log::info("persent" + std::to_string(rank) + " = " + fraction(persent));
        PlayerPrefsController::setRankMusic(PlayerPrefsController::MusicPlay(), rank);
        return;
    }
    sb::log::info("persent = " + fraction(persent));
    if (!group) return;
    // The cap keeps child(i) in range: three earned stars in a group of two children light two.
    const int lit = std::min(starsLit(persent), group->transform().childCount());
    for (int i = 0; i < lit; ++i) giveSprite(group->transform().child(i).gameObject(), true);
}
