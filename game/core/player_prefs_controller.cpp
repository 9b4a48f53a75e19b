/*
 * Reads and writes the game's saved numbers and texts in the preference store, under fixed keys or
 * under a prefix joined to an id or word. The accessors hold no copy of a value; the only state
 * kept here serves `SkinSelectVersion`. Changes that depend on the old value go through `addInt`,
 * `raiseInt` or a transaction, so that the read and the write form one step. The count of songs
 * won also drives the obstacle level, through `raiseLevel`, inside the transaction that updates
 * the count.
 */
#include "game/core/player_prefs_controller.h"

#include <limits>

#include "engine/base/log.h"
#include "engine/services/preferences.h"

namespace {
sb::PreferenceStore& store() { return sb::preferences(); }
// For example, prefix "rank" with id 12 gives "rank12".
std::string key(std::string_view prefix, std::int32_t id) { return std::string(prefix) + std::to_string(id); }
std::string key(std::string_view prefix, std::string_view word) { return std::string(prefix) + std::string(word); }
std::int32_t getI(std::string_view k) { return store().getInt(k); }
void setI(std::string_view k, std::int32_t v) { store().setInt(k, v); }
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
// One more, saturating; on a failed write (already logged) the value as it reads now.
std::int32_t increment(std::string_view k, std::int32_t lo = kMin, std::int32_t hi = kMax) {
    // The fallback is read after the add has been tried, and it is read even when the add
    // succeeds, because `value_or` evaluates its argument either way.
    return store().addInt(k, 1, lo, hi).value_or(getI(k));
}
// Level after a second win in a row: +1, past 9 back to 5.
void raiseLevel() {
    // The read and the write are separate steps, so call this inside a transaction, as both
    // callers do. Level 8 becomes 9; from 9 the sum is 10 and 5 is stored, so the levels then
    // repeat 5 to 9.
    std::int32_t level = getI("level_game") + 1;
    if (level > 9) level = 5;
    setI("level_game", level);
}
}  // namespace

std::int32_t PlayerPrefsController::Currency() { return getI("currency"); }
void PlayerPrefsController::Currency(std::int32_t v) { setI("currency", v < 0 ? 0 : v); }
std::int32_t PlayerPrefsController::addCurrency(std::int32_t coins) {
    // Spending more than the balance is not refused: with 30 coins, adding -50 leaves 0. A caller
    // that sells something must compare the price with the balance first. If the write fails, the
    // result is the balance as it stands.
    return store().addInt("currency", coins, 0, kMax).value_or(Currency());
}
std::int32_t PlayerPrefsController::Skin() { return getI("skin"); }
void PlayerPrefsController::Skin(std::int32_t v) { setI("skin", v); }
std::int32_t PlayerPrefsController::SkinSelect() { return getI("skinSelect"); }
namespace {
// Counts calls in this process and is not saved, so a version number means nothing after a
// restart.
std::uint64_t skinSelectWrites = 0;
}
void PlayerPrefsController::SkinSelect(std::int32_t v) {
    setI("skinSelect", v);
    // Goes up even when the same skin is written again; readers then just read the store once
    // more.
    ++skinSelectWrites;
}
std::uint64_t PlayerPrefsController::SkinSelectVersion() {
    // The store's address joins in: a fresh store (a test, a data reset) holds its own selection.
    static const sb::PreferenceStore* seen = nullptr;
    static std::uint64_t storeChanges = 0;
    // The first call always enters here, since `seen` starts null, so the store count is at least
    // 1 afterwards.
    if (&store() != seen) {
        seen = &store();
        ++storeChanges;
    }
    // The large factor keeps the two counts apart in one number: 2 writes and 1 store change give
    // 2000007, and a second store change gives 2000008, which no number of writes alone would
    // reach from there.
    return skinSelectWrites * 1'000'003u + storeChanges;
}
// The 0 belongs to the fixed key text; it is not an id added to a prefix.
std::int32_t PlayerPrefsController::MusicPlay() { return getI("musicplay0"); }
void PlayerPrefsController::MusicPlay(std::int32_t v) { setI("musicplay0", v); }
std::int32_t PlayerPrefsController::Level() { return getI("level_game"); }
void PlayerPrefsController::Level(std::int32_t v) { setI("level_game", v); }

std::int32_t PlayerPrefsController::numberMusicComplete() { return getI("numberMusicComplete"); }
void PlayerPrefsController::numberMusicComplete(std::int32_t v) {
    store().transaction([&] {
        setI("numberMusicComplete", v);
        // Tests the count as stored, whether or not it differs from the one before, so writing any
        // even value, 0 included, moves the level.
        if (getI("numberMusicComplete") % 2 == 0) raiseLevel();
        return true;
    });
}
std::int32_t PlayerPrefsController::addMusicComplete() {
    std::int32_t count = 0;
    const bool saved = store().transaction([&] {
        const auto n = store().addInt("numberMusicComplete", 1, 0, kMax);
        // Without a new count there is nothing to base the level on, so the transaction is given
        // up before `raiseLevel`.
        if (!n) return false;
        count = *n;
        // A win that takes the count from 3 to 4 raises the level; the next one, to 5, leaves it
        // alone.
        if (count % 2 == 0) raiseLevel();
        return true;
    });
    return saved ? count : numberMusicComplete();
}

std::int32_t PlayerPrefsController::getItemUpgrade(std::int32_t id) { return getI(key("ItemUpgrade", id)); }
void PlayerPrefsController::setItemUpgrade(std::int32_t id) {
    // The limit of 4 is handed to the store, so it is applied in the same step as the increment.
    increment(key("ItemUpgrade", id), kMin, 4);
}

bool PlayerPrefsController::checkSkinShopNotify(std::int32_t id) { return store().hasKey(key("checkSkinShopNotify", id)); }
// The 0 carries no meaning, as the check looks only for the key. Reading the number would not do,
// because an absent key reads 0 as well.
void PlayerPrefsController::setSkinShopNotify(std::int32_t id) { setI(key("checkSkinShopNotify", id), 0); }
void PlayerPrefsController::deleteSkinShopNotify(std::int32_t id) { store().deleteKey(key("checkSkinShopNotify", id)); }

void PlayerPrefsController::setScoreMusic(std::int32_t id, std::int32_t score) {
    // The key text must stay the same as in `getHigScoreMusic`; with another spelling, scores
    // already saved would read as 0.
    store().raiseInt(key("higscore", id), score);
}
std::int32_t PlayerPrefsController::getHigScoreMusic(std::int32_t id) { return getI(key("higscore", id)); }
void PlayerPrefsController::setRankMusic(std::int32_t id, std::int32_t rank) {
    store().raiseInt(key("rank", id), rank);
}
std::int32_t PlayerPrefsController::getRankMusic(std::int32_t id) { return getI(key("rank", id)); }
void PlayerPrefsController::setLikeMusic(std::int32_t id, std::int32_t like) { setI(key("Like", id), like); }
bool PlayerPrefsController::getLikeMusic(std::int32_t id) { return getI(key("Like", id)) > 0; }
void PlayerPrefsController::setTypeMusic(std::int32_t id, TypeSong t) {
    // A value outside the enumeration has no name and is stored as empty text.
    store().setString(key("typeSong", id), typeSongName(t));
}
std::string PlayerPrefsController::getTypeMusic(std::int32_t id) { return store().getString(key("typeSong", id)); }
void PlayerPrefsController::setPlaySyncHand(std::int32_t id, std::int32_t v) { setI(key("PlaySyncHand", id), v); }
bool PlayerPrefsController::getPlaySyncHand(std::int32_t id) { return getI(key("PlaySyncHand", id)) > 0; }

float PlayerPrefsController::getVolumeMusic() { return store().getFloat("VolumeMusic"); }
// The overload that takes a value is the writer, here and for the sound volume; no range is
// enforced.
void PlayerPrefsController::getVolumeMusic(float v) { store().setFloat("VolumeMusic", v); }
float PlayerPrefsController::getVolumeSound() { return store().getFloat("VolumeSound"); }
void PlayerPrefsController::getVolumeSound(float v) { store().setFloat("VolumeSound", v); }

// An absent key reads 0, so this holds on a fresh store until a positive value is written.
bool PlayerPrefsController::firtApp() { return getI("firtRunapp") <= 0; }
void PlayerPrefsController::setFirtApp(std::int32_t vl) { setI("firtRunapp", vl); }

std::int32_t PlayerPrefsController::_index_word() { return getI("index_word"); }
void PlayerPrefsController::_index_word(std::int32_t v) { setI("index_word", v); }
std::string PlayerPrefsController::_word() { return store().getString("_word"); }
void PlayerPrefsController::_word(std::string_view v) { store().setString("_word", v); }
std::string PlayerPrefsController::_wordEat() { return store().getString("_wordEat"); }
void PlayerPrefsController::_wordEat(std::string_view v) { store().setString("_wordEat", v); }
void PlayerPrefsController::_appendWordEat(char letter) {
    // Reading the letters and writing them back share one transaction, so a letter added by
    // another running game is not overwritten.
    store().transaction([&] { return store().setString("_wordEat", store().getString("_wordEat") + letter); });
}
std::int32_t PlayerPrefsController::_next_index_word() { return increment("index_word"); }
void PlayerPrefsController::_SetIndexChar(std::string_view w) { increment(key("_indexChar", w)); }
std::int32_t PlayerPrefsController::_GetIndexChar(std::string_view w) { return getI(key("_indexChar", w)); }
void PlayerPrefsController::_SetFullWord(std::string_view w) {
    sb::log::info("Item _SetFullWordt=" + std::string(w));
    store().transaction([&] {
        setI(key("_FullWord", w), 1);
        // The flag above can be set again without effect, but this count grows on every call, so
        // call the method once per completed word.
        increment("_countWord");
        return true;
    });
}
std::int32_t PlayerPrefsController::_GetFullWord(std::string_view w) { return getI(key("_FullWord", w)); }
std::int32_t PlayerPrefsController::_getEnableWord() { return getI("_countWord"); }
void PlayerPrefsController::_SetActiveItem(std::int32_t id) { setI(key("_SetActiveItem", id), 1); }
// Reads the key that carries the setter's name; the two texts must match.
std::int32_t PlayerPrefsController::_GetActiveItem(std::int32_t id) { return getI(key("_SetActiveItem", id)); }

// The daily values from here on are independent plain numbers: no setter checks a range or touches
// another key, and a caller that changes several of them does so in separate writes.
std::int32_t PlayerPrefsController::dayDailyBonus() { return getI("dayDailyBonus"); }
void PlayerPrefsController::dayDailyBonus(std::int32_t v) { setI("dayDailyBonus", v); }
std::int32_t PlayerPrefsController::dayDaily() { return getI("dayDaily"); }
void PlayerPrefsController::dayDaily(std::int32_t v) { setI("dayDaily", v); }
std::int32_t PlayerPrefsController::showCoinDailyBonus() { return getI("showCoinDailyBonus"); }
void PlayerPrefsController::showCoinDailyBonus(std::int32_t v) { setI("showCoinDailyBonus", v); }
std::int32_t PlayerPrefsController::SkinUnLockDaily() { return getI("SkinUnLockDaily"); }
void PlayerPrefsController::SkinUnLockDaily(std::int32_t v) { setI("SkinUnLockDaily", v); }
