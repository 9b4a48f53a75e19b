/*
 * Runs the daily bonus from its data to the payout. The built-in list lives in one shared
 * DataBonus, which DailyBonusConfig can overwrite from its configuration text. DailyBonus::start
 * counts the day, then delayShow builds the rows and remembers today's coin and kind for collect.
 * Progress sits in the preference store, and counting and paying each run in a transaction.
 * Configured values reach the rows only if they are applied before delayShow reads the list.
 */
#include "game/economy/daily_bonus.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/assets/assets.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"
#include "engine/services/dates.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/services/remote_config.h"
#include "game/core/player_prefs_controller.h"
#include "game/economy/character_catalog.h"
#include "game/economy/data_character.h"
#include "game/frontend/list_song_controller.h"
#include "game/frontend/sound_manager.h"

namespace {

constexpr int kCycle = 5;
// One above kCycle. Counting from 0, showCoinDailyBonus stays below it for five counted days,
// while rows() shows the configured list, and reaches it on the sixth, when rows() switches to the
// alternating one.
constexpr int kOpenedCap = 6;
// The day last counted, so its "Day" key can go when the next day is counted.
constexpr std::string_view kLastCountedDay = "dayDailyBonusLast";

// " Coin\r\n" becomes "Coin"; text made only of these blanks gives an empty string.
std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

std::string dayKey(const std::string& date) { return "Day" + date; }

std::string characterName(int index) {
    const auto catalog = economy::characterCatalog();
    if (index >= 0 && index < static_cast<int>(catalog->characters.size()))
        return catalog->characters[static_cast<std::size_t>(index)].Name_Character;
    return "New runner";
}

// The first catalog song the player has not opened; -1 when every song is open.
std::int32_t firstLockedSong() {
    // The song list's catalog is preferred and the sound manager's is the fallback. With neither,
    // the answer is -1, the same as when every song is open, so collect() pays coins.
    const DataSong* catalog = nullptr;
    if (auto* l = ListSongController::Instance(); l && l->song) catalog = l->song.get();
    else if (auto* sm = SoundManager::Instance(); sm && sm->dataSong) catalog = sm->dataSong.get();
    if (!catalog) return -1;
    for (const Song& s : catalog->songs)
        if (PlayerPrefsController::getTypeMusic(s.Id_Song) != "Default") return s.Id_Song;
    return -1;
}

}  // namespace

// Builds the key without separators or zero padding: Monday 1 January 2024 gives "Monday112024".
// The text must match stored keys exactly, or advanceDay no longer recognises them. A weekday
// outside 0 to 6 becomes Sunday, which keeps the array index in range.
std::string legacyDayKey(const std::tm& t) {
    static constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    const int wday = t.tm_wday >= 0 && t.tm_wday < 7 ? t.tm_wday : 0;
    return kDays[wday] + std::to_string(t.tm_mday) + std::to_string(t.tm_mon + 1) + std::to_string(t.tm_year + 1900);
}

// ---------------- data and configuration ----------------

DataBonus DataBonus::fromJson(const nlohmann::json& doc) {
    // A missing "dailyBonus" throws at once, and a fault inside an entry is rethrown with its
    // index, so no partial list is returned. An absent typeBonus means Coin, while an unknown one
    // is an error.
    DataBonus d;
    const auto& list = doc.at("dailyBonus");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& e = list[i];
        try {
            Bonus b;
            b.id_dailyBonus = e.value("id_dailyBonus", static_cast<std::int32_t>(i));
            b.number_Day = e.value("number_Day", std::string());
            b.description = e.value("description", std::string());
            const auto kind = parseTypeBonus(e.value("typeBonus", std::string("Coin")));
            if (!kind) throw std::runtime_error("typeBonus is not a bonus kind");
            b.typeBonus = *kind;
            b.coin = std::max(0, e.value("coin", 0));
            b.imgBonus = e.value("imgBonus", std::string());
            d.dailyBonus.push_back(b);
        } catch (const std::exception& ex) {
            throw std::runtime_error("daily bonus " + std::to_string(i) + ": " + ex.what());
        }
    }
    return d;
}

// Built on the first call and kept for the process. An unreadable asset leaves an empty list, so
// there are no rows and nothing to collect. The reference is mutable because applyTo edits this
// one copy.
DataBonus& DataBonus::shared() {
    static DataBonus d = [] {
        try {
            return fromJson(sb::Assets::readJson("data/daily_bonus.json"));
        } catch (const std::exception& e) {
            sb::log::error(std::string("Daily bonus: the bonus asset is unreadable: ") + e.what());
            return DataBonus{};
        }
    }();
    return d;
}

// Malformed text, a non-object or a field of the wrong type gives nullopt and a warning; absent
// fields get defaults. TypeBonus stays raw text, so an unknown kind does not fail here but is
// handled in applyTo.
std::optional<DailyBonusRemote> DailyBonusRemote::parse(const std::string& text) {
    try {
        const auto j = nlohmann::json::parse(text);
        if (!j.is_object()) throw std::runtime_error("not a JSON object");
        DailyBonusRemote r;
        r.Enable = j.value("Enable", 0);
        for (const auto& e : j.value("ListDailyBonus", nlohmann::json::array())) {
            DailyBonusRecord rec;
            rec.id_DailyBonus = e.value("id_DailyBonus", 0);
            rec.Description = e.value("Description", std::string());
            rec.TypeBonus = e.value("TypeBonus", std::string());
            rec.Coin = std::max(0, e.value("Coin", 0));
            r.ListDailyBonus.push_back(rec);
        }
        return r;
    } catch (const std::exception& e) {
        sb::log::warning(std::string("DailyBonusConfig: the daily bonus configuration is unreadable: ") + e.what());
        return std::nullopt;
    }
}

// Pairs records with bonuses by position, not by id_DailyBonus, up to the shorter list: three
// records over five bonuses leave the last two unchanged. Description and coin are replaced even
// by an empty text or 0, but an unknown kind keeps the existing one.
void DailyBonusRemote::applyTo(DataBonus& data) const {
    for (std::size_t i = 0; i < ListDailyBonus.size() && i < data.dailyBonus.size(); ++i) {
        const auto& rec = ListDailyBonus[i];
        Bonus& b = data.dailyBonus[i];
        b.description = rec.Description;
        if (auto kind = parseTypeBonus(trim(rec.TypeBonus))) b.typeBonus = *kind;
        b.coin = rec.Coin;
    }
}

void DailyBonusConfig::reflect(sb::Fields& f) { f.field("defaultValues", defaultValues); }

void DailyBonusConfig::start() {
    instance = this;
    sb::remoteConfig().setDefault("Remote_Daily_Bonus", defaultValues);
    if (auto r = DailyBonusRemote::parse(defaultValues)) {
        remote = *r;
        remote.applyTo(DataBonus::shared());
    }
}

// ---------------- one row ----------------

void ItemBonus::reflect(sb::Fields& f) {
    f.field("txtName", txtName);
    f.field("txtDay", txtDay);
    f.field("txtIcon", txtIcon);
    f.field("imgBonus", imgBonus);
    f.field("imgTick", imgTick);
    f.field("imgSelected", imgSelected);
    f.field("effect", effect);
}

void ItemBonus::setInforBonus(const std::string& description, const std::string& day, const std::string& sprBonus,
                              bool selected) {
    if (auto* t = txtName.get()) t->setText(description);
    if (auto* t = txtDay.get()) t->setText("Day " + day);
    if (auto* t = txtIcon.get()) t->setText(sprBonus);
    if (auto* s = imgSelected.get()) s->setActive(selected);
}

// Stopping restores scale 1 because update() then leaves the image alone, at whatever size the
// pulse had reached.
void ItemBonus::PlayAnim(bool on) {
    animating = on;
    if (!on)
        if (auto* img = imgBonus.get()) img->gameObject().transform().setLocalScale({1, 1, 1});
}

void ItemBonus::update() {
    if (!animating) return;
    // Unscaled time keeps the pulse running when game time is slowed or stopped. The scale swings
    // between 0.92 and 1.08, about once every 1.05 seconds (2π / 6).
    phase_ += sb::world().clock().unscaledDeltaTime();
    const float s = 1.f + 0.08f * std::sin(phase_ * 6.f);
    if (auto* img = imgBonus.get()) img->gameObject().transform().setLocalScale({s, s, 1});
}

void ItemBonus::click() {
    if (auto* e = effect.get()) e->setActive(true);
    if (auto* t = imgTick.get()) t->setActive(true);
    PlayAnim(false);
}

// ---------------- the dialog ----------------

void DailyBonus::reflect(sb::Fields& f) {
    f.field("UIBonus", UIBonus);
    f.field("itemBonus", itemBonus);
    f.field("content", content);
    f.field("txtCoin", txtCoin);
    f.field("imgLockSelected", imgLockSelected);
    f.field("imgReward", imgReward);
}

void DailyBonus::operations(sb::Operations& ops) {
    ops.add("collect", [this] { collect(); });
    ops.add("exit", [this] { exit(); });
}

// Counts today at most once. The key for today is the marker: when it exists, the lambda returns
// before touching a counter, so starting the dialog again on the same day changes nothing.
std::string DailyBonus::advanceDay(const std::string& today, const std::tm& now) {
    sb::PreferenceStore& p = sb::preferences();
    p.transaction([&] {
        // A key of the old form for today (from before keys were ISO dates) is read once and replaced.
        const std::string legacy = legacyDayKey(now);
        if (p.getString(PrefKeys::dateBonus) == legacy) p.setString(PrefKeys::dateBonus, today);
        // Carrying the old marker over makes the check below return early, so a day already
        // counted under the old key is not counted twice. The old key is deleted only after this
        // copy.
        if (p.hasKey(dayKey(legacy)) && !p.hasKey(dayKey(today))) {
            p.setInt(dayKey(today), 0);
            p.setString(kLastCountedDay, today);
        }
        if (p.hasKey(dayKey(legacy))) p.deleteKey(dayKey(legacy));
        if (p.hasKey(dayKey(today))) return true;
        // A finished cycle moves into the label offset: from dayDailyBonus 5 and dayDaily 0, the
        // next day gives dayDaily 5 and dayDailyBonus 1. The reset must precede the increment for
        // the new day to become day 1.
        if (PlayerPrefsController::dayDailyBonus() >= kCycle) {
            PlayerPrefsController::dayDailyBonus(0);
            p.addInt("dayDaily", kCycle);
        }
        p.addInt("dayDailyBonus", 1, 0, kCycle);
        // Only the latest day's key is kept; they would otherwise pile up one a day.
        const std::string last = p.getString(kLastCountedDay);
        if (!last.empty() && last != today) p.deleteKey(dayKey(last));
        p.setInt(dayKey(today), 0);
        p.setString(kLastCountedDay, today);
        if (PlayerPrefsController::showCoinDailyBonus() < kOpenedCap) p.addInt("showCoinDailyBonus", 1, 0, kOpenedCap);
        return true;
    });
    return today;
}

std::vector<DailyBonus::Row> DailyBonus::rows(const DataBonus& data) {
    std::vector<Row> out;
    const auto& bonuses = data.dailyBonus;
    const int offset = PlayerPrefsController::dayDaily();
    // With an offset of 5, row 1 is labelled "6" and row 5 "10+".
    auto label = [&](int i) { return std::to_string(i + offset) + (i == kCycle ? "+" : ""); };
    if (PlayerPrefsController::showCoinDailyBonus() < kOpenedCap) {
        for (int i = 1; i <= kCycle && i <= static_cast<int>(bonuses.size()); ++i) {
            Row r{bonuses[static_cast<std::size_t>(i - 1)], label(i)};
            if (r.bonus.typeBonus == TypeBonus::UnlockSkin) {
                const int skin = PlayerPrefsController::Skin();
                // Skin() moves on once the bonus is collected. After that, or when no character is
                // left to unlock, the row names the recorded character instead of the next one.
                const bool taken = sb::preferences().hasKey("SkinUnLockDaily");
                const int index =
                    (skin >= economy::characterCount() || taken) ? PlayerPrefsController::SkinUnLockDaily() : skin;
                r.bonus.description = characterName(index);
            }
            out.push_back(r);
        }
        return out;
    }
    // The records alternate as 3, 0, 3, 0, 3. With fewer than four records the loop stops at once
    // and the list is empty.
    int id = 0;
    for (int i = 1; i <= kCycle; ++i) {
        id = id == 3 ? 0 : 3;
        if (static_cast<std::size_t>(id) >= bonuses.size()) break;
        out.push_back({bonuses[static_cast<std::size_t>(id)], label(i)});
    }
    return out;
}

void DailyBonus::start() {
    instance = this;
    check = false;
    if (auto* g = imgLockSelected.get()) g->setActive(false);
    idRandom = 0;
    const std::tm now = sb::dates().now();
    // Must come before delayShow, which selects today's row from the counter updated here. Fixing
    // the date once means display and payout are judged by the same day.
    date = advanceDay(sb::isoDate(now), now);
    delayShow();
}

void DailyBonus::open() {
    if (auto* d = UIBonus.get()) d->setActive(true);
}

void DailyBonus::delayShow() {
    // A stored date equal to today's means the bonus is taken: this call does not open the dialog,
    // and check1 stops the rows from offering it again.
    if (sb::preferences().getString(PrefKeys::dateBonus) == date) {
        if (auto* g = imgLockSelected.get()) g->setActive(true);
        check1 = false;
    } else {
        if (auto* d = UIBonus.get()) d->setActive(true);
        check1 = true;
    }
    if (auto* t = txtCoin.get()) t->setText(std::to_string(PlayerPrefsController::Currency()));
    sb::GameObject* c = content.get();
    sb::GameObject* tpl = itemBonus.get();
    if (!c || !tpl) return;
    sb::Transform& ct = c->transform();
    // Walking backwards keeps the remaining indices valid if a child is removed at once. Hiding
    // and renaming cover the other case, where an old row outlasts this call and would show or
    // share a name such as "Day1".
    for (int i = ct.childCount() - 1; i >= 0; --i) {
        sb::GameObject& child = ct.child(i).gameObject();
        child.setActive(false);
        child.name += " (old)";
        sb::world().destroy(child);
    }
    rows_.clear();
    const int today = PlayerPrefsController::dayDailyBonus();
    const auto list = rows(DataBonus::shared());
    for (std::size_t k = 0; k < list.size(); ++k) {
        const int i = static_cast<int>(k) + 1;
        sb::GameObject& go = sb::world().instantiate(*tpl, &ct);
        go.name = "Day" + std::to_string(i);
        go.setActive(true);
        if (auto* rt = go.getComponent<sb::RectTransform>()) {
            rt->anchorMin = {0, 1};
            rt->anchorMax = {1, 1};
            rt->pivot = {0.5f, 1};
            // Rows hang from the top edge in steps of 160: the third, k = 2, sits at -320.
            rt->anchoredPosition = {0, -160.f * static_cast<float>(k)};
        }
        auto* row = go.getComponent<ItemBonus>();
        // A missing component is pushed as null so that rows_[today - 1] in collect() still
        // matches the day number.
        rows_.push_back(row);
        if (!row) continue;
        const Bonus& b = list[k].bonus;
        const bool selected = i == today;
        row->setInforBonus(b.description, list[k].label, b.imgBonus, selected);
        if (auto* img = row->imgBonus.get()) {
            static const sb::Color kColors[] = {sb::Color::fromBytes(255, 201, 40), sb::Color::fromBytes(63, 224, 255),
                                                sb::Color::fromBytes(255, 90, 122), sb::Color::fromBytes(47, 179, 107)};
            // The mask keeps the index within the four colours for any enum value.
            img->color = kColors[static_cast<int>(b.typeBonus) & 3];
        }
        // Today's row supplies the coin and kind that collect() pays. Without such a row, check
        // keeps the false set in start() and collect() does nothing.
        if (selected) {
            checkSelected = true;
            coin = b.coin;
            typeBonus = std::string(typeBonusName(b.typeBonus));
            if (check1) {
                check = true;
                if (auto* g = imgReward.get()) g->setActive(true);
                row->PlayAnim(true);
            } else {
                if (auto* t = row->imgTick.get()) t->setActive(true);
                row->PlayAnim(false);
            }
        } else if (i < today) {
            if (auto* t = row->imgTick.get()) t->setActive(true);
        }
    }
}

void DailyBonus::collect() {
    if (!check) return;
    // Cleared before paying, so a second press cannot collect again while the dialog waits to
    // close.
    check = false;
    rewardedSong = -1;
    sb::PreferenceStore& p = sb::preferences();
    bool rebuildSongs = false;
    // Marking the day and granting the reward share one transaction. The texts, song list and rows
    // are touched only after it reports success.
    const bool stored = p.transaction([&] {
        if (p.getString(PrefKeys::dateBonus) == date) return false;  // taken meanwhile (another copy of the game)
        p.setString(PrefKeys::dateBonus, date);
        if (typeBonus == "Coin" || typeBonus == "Random") {
            PlayerPrefsController::addCurrency(coin);
        } else if (typeBonus == "UnlockSkin") {
            // Capped by the catalog: with every character open the day is still marked taken.
            const int skin = PlayerPrefsController::Skin();
            // The unlocked count is also the index of the next locked character: with 3 open,
            // character 3 is unlocked. Recording it lets rows() keep naming that character after
            // the count has risen.
            if (skin < economy::characterCount()) {
                if (!economy::unlockCharacter(skin)) return false;
                PlayerPrefsController::SkinUnLockDaily(skin);
            }
        } else if (typeBonus == "UnlockMusic") {
            // The first song still locked; coins when every song is already open.
            rewardedSong = firstLockedSong();
            if (rewardedSong >= 0) {
                // "Default" is what firstLockedSong treats as open, so its next search passes over
                // this song.
                PlayerPrefsController::setTypeMusic(rewardedSong, TypeSong::Default);
                rebuildSongs = true;
            } else {
                PlayerPrefsController::addCurrency(coin);
            }
        }
        return true;
    });
    if (!stored) {
        sb::log::warning("Daily bonus: today's bonus was not stored");
        // A song may have been chosen before the transaction failed, so the choice is withdrawn.
        rewardedSong = -1;
        return;
    }
    if (auto* t = txtCoin.get()) t->setText(std::to_string(PlayerPrefsController::Currency()));
    if (rebuildSongs)
        if (auto* l = ListSongController::Instance()) l->loadSong();
    if (auto* l = ListSongController::Instance())
        if (auto* t = l->txtDiamod_AD.get()) t->setText(std::to_string(PlayerPrefsController::Currency()));
    const int today = PlayerPrefsController::dayDailyBonus();
    // The day is 1-based and rows_ 0-based; the bounds cover a day that has no row.
    if (today >= 1 && today <= static_cast<int>(rows_.size()))
        if (ItemBonus* row = rows_[static_cast<std::size_t>(today - 1)]) row->click();
    if (auto* g = imgLockSelected.get()) g->setActive(true);
    if (auto* g = imgReward.get()) g->setActive(false);
    sb::startRoutine(*this, closeLater());
}

// As a coroutine it lets collect() return at once, leaving the ticked row visible for kCloseDelay
// seconds before the dialog is hidden.
sb::Routine DailyBonus::closeLater() {
    co_await sb::WaitForSeconds{kCloseDelay};
    exit();
}

void DailyBonus::exit() {
    if (auto* d = UIBonus.get()) d->setActive(false);
}
