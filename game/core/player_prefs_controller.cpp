#include "game/core/player_prefs_controller.h"

#include "engine/services/log.h"
#include "engine/services/preferences.h"

namespace {
sb::PreferenceStore& store() { return sb::preferences(); }
std::string key(std::string_view prefix, std::int32_t id) { return std::string(prefix) + std::to_string(id); }
std::string key(std::string_view prefix, std::string_view word) { return std::string(prefix) + std::string(word); }
std::int32_t getI(std::string_view k) { return store().getInt(k); }
void setI(std::string_view k, std::int32_t v) { store().setInt(k, v); }
}  // namespace

std::int32_t PlayerPrefsController::Currency() { return getI("currency"); }
void PlayerPrefsController::Currency(std::int32_t v) { setI("currency", v < 0 ? 0 : v); }
std::int32_t PlayerPrefsController::Skin() { return getI("skin"); }
void PlayerPrefsController::Skin(std::int32_t v) { setI("skin", v); }
std::int32_t PlayerPrefsController::SkinSelect() { return getI("skinSelect"); }
void PlayerPrefsController::SkinSelect(std::int32_t v) { setI("skinSelect", v); }
std::int32_t PlayerPrefsController::MusicPlay() { return getI("musicplay0"); }
void PlayerPrefsController::MusicPlay(std::int32_t v) { setI("musicplay0", v); }
std::int32_t PlayerPrefsController::Level() { return getI("level_game"); }
void PlayerPrefsController::Level(std::int32_t v) { setI("level_game", v); }

std::int32_t PlayerPrefsController::numberMusicComplete() { return getI("numberMusicComplete"); }
void PlayerPrefsController::numberMusicComplete(std::int32_t v) {
    setI("numberMusicComplete", v);
    if (getI("numberMusicComplete") % 2 == 0) {
        Level(Level() + 1);
        if (Level() > 9) Level(5);
    }
}

std::int32_t PlayerPrefsController::getItemUpgrade(std::int32_t id) { return getI(key("ItemUpgrade", id)); }
void PlayerPrefsController::setItemUpgrade(std::int32_t id) {
    const std::int32_t level = getItemUpgrade(id);
    if (level > 3) return;
    setI(key("ItemUpgrade", id), level + 1);
}

bool PlayerPrefsController::checkSkinShopNotify(std::int32_t id) { return store().hasKey(key("checkSkinShopNotify", id)); }
void PlayerPrefsController::setSkinShopNotify(std::int32_t id) { setI(key("checkSkinShopNotify", id), 0); }
void PlayerPrefsController::deleteSkinShopNotify(std::int32_t id) { store().deleteKey(key("checkSkinShopNotify", id)); }

void PlayerPrefsController::setScoreMusic(std::int32_t id, std::int32_t score) {
    if (score > getHigScoreMusic(id)) setI(key("higscore", id), score);
}
std::int32_t PlayerPrefsController::getHigScoreMusic(std::int32_t id) { return getI(key("higscore", id)); }
void PlayerPrefsController::setRankMusic(std::int32_t id, std::int32_t rank) {
    if (rank > getRankMusic(id)) setI(key("rank", id), rank);
}
std::int32_t PlayerPrefsController::getRankMusic(std::int32_t id) { return getI(key("rank", id)); }
void PlayerPrefsController::setLikeMusic(std::int32_t id, std::int32_t like) { setI(key("Like", id), like); }
bool PlayerPrefsController::getLikeMusic(std::int32_t id) { return getI(key("Like", id)) > 0; }
void PlayerPrefsController::setTypeMusic(std::int32_t id, TypeSong t) {
    store().setString(key("typeSong", id), typeSongName(t));
}
std::string PlayerPrefsController::getTypeMusic(std::int32_t id) { return store().getString(key("typeSong", id)); }
void PlayerPrefsController::setPlaySyncHand(std::int32_t id, std::int32_t v) { setI(key("PlaySyncHand", id), v); }
bool PlayerPrefsController::getPlaySyncHand(std::int32_t id) { return getI(key("PlaySyncHand", id)) > 0; }

float PlayerPrefsController::getVolumeMusic() { return store().getFloat("VolumeMusic"); }
void PlayerPrefsController::getVolumeMusic(float v) { store().setFloat("VolumeMusic", v); }
float PlayerPrefsController::getVolumeSound() { return store().getFloat("VolumeSound"); }
void PlayerPrefsController::getVolumeSound(float v) { store().setFloat("VolumeSound", v); }

bool PlayerPrefsController::firtApp() { return getI("firtRunapp") <= 0; }
void PlayerPrefsController::setFirtApp(std::int32_t vl) { setI("firtRunapp", vl); }

std::int32_t PlayerPrefsController::_index_word() { return getI("index_word"); }
void PlayerPrefsController::_index_word(std::int32_t v) { setI("index_word", v); }
std::string PlayerPrefsController::_word() { return store().getString("_word"); }
void PlayerPrefsController::_word(std::string_view v) { store().setString("_word", v); }
std::string PlayerPrefsController::_wordEat() { return store().getString("_wordEat"); }
void PlayerPrefsController::_wordEat(std::string_view v) { store().setString("_wordEat", v); }
void PlayerPrefsController::_SetIndexChar(std::string_view w) { setI(key("_indexChar", w), _GetIndexChar(w) + 1); }
std::int32_t PlayerPrefsController::_GetIndexChar(std::string_view w) { return getI(key("_indexChar", w)); }
void PlayerPrefsController::_SetFullWord(std::string_view w) {
    sb::log::info("Item _SetFullWordt=" + std::string(w));
    setI(key("_FullWord", w), 1);
    setI("_countWord", getI("_countWord") + 1);
}
std::int32_t PlayerPrefsController::_GetFullWord(std::string_view w) { return getI(key("_FullWord", w)); }
std::int32_t PlayerPrefsController::_getEnableWord() { return getI("_countWord"); }
void PlayerPrefsController::_SetActiveItem(std::int32_t id) { setI(key("_SetActiveItem", id), 1); }
std::int32_t PlayerPrefsController::_GetActiveItem(std::int32_t id) { return getI(key("_SetActiveItem", id)); }

std::int32_t PlayerPrefsController::dayDailyBonus() { return getI("dayDailyBonus"); }
void PlayerPrefsController::dayDailyBonus(std::int32_t v) { setI("dayDailyBonus", v); }
std::int32_t PlayerPrefsController::dayDaily() { return getI("dayDaily"); }
void PlayerPrefsController::dayDaily(std::int32_t v) { setI("dayDaily", v); }
std::int32_t PlayerPrefsController::showCoinDailyBonus() { return getI("showCoinDailyBonus"); }
void PlayerPrefsController::showCoinDailyBonus(std::int32_t v) { setI("showCoinDailyBonus", v); }
std::int32_t PlayerPrefsController::SkinUnLockDaily() { return getI("SkinUnLockDaily"); }
void PlayerPrefsController::SkinUnLockDaily(std::int32_t v) { setI("SkinUnLockDaily", v); }
