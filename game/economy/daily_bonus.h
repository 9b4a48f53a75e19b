#pragma once
// The daily bonus: once per calendar day the menu offers the day's reward of a five-day cycle, shown
// as five rows labelled with day numbers that count on from cycle to cycle. For the first five days
// opened the rows are the bonus asset's (coins, a character, coins, a random coin amount, a song);
// after that they alternate between two coin bonuses.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/routine/routine.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/core/component_singleton.h"
#include "game/core/enums.h"

struct Bonus {
    std::int32_t id_dailyBonus = 0;
    std::string number_Day;
    std::string description;
    TypeBonus typeBonus = TypeBonus::Coin;
    std::int32_t coin = 0;
    std::string imgBonus;  // the row's picture (a glyph drawn on the kind's colour)
};

struct DataBonus {
    std::vector<Bonus> dailyBonus;
    // Throws std::runtime_error naming the entry at fault.
    static DataBonus fromJson(const nlohmann::json& doc);
    // The shared asset (assets/data/daily_bonus.json), read on first use; empty when unreadable.
    static DataBonus& shared();
};

struct DailyBonusRecord {
    std::int32_t id_DailyBonus = 0;
    std::string Description;
    std::string TypeBonus;
    std::int32_t Coin = 0;
};

struct DailyBonusRemote {
    std::int32_t Enable = 0;
    std::vector<DailyBonusRecord> ListDailyBonus;
    const std::vector<DailyBonusRecord>& GetListDailyBonus() const { return ListDailyBonus; }
    // nullopt (with a warning) for text that is not such an object.
    static std::optional<DailyBonusRemote> parse(const std::string& text);
    // By position; an unknown kind keeps the bonus's kind, a short list leaves the rest.
    void applyTo(DataBonus& data) const;
};

class DailyBonusConfig : public ComponentService<DailyBonusConfig> {
public:
    static constexpr const char* kTypeName = "DailyBonusConfig";
    std::string defaultValues;
    DailyBonusRemote remote;

    void reflect(sb::Fields& f) override;
    void start() override;
};

class ItemBonus : public sb::ComponentOf<ItemBonus> {
public:
    static constexpr const char* kTypeName = "ItemBonus";
    sb::Ref<sb::Text> txtName, txtDay, txtIcon;
    sb::Ref<sb::Image> imgBonus;
    sb::Ref<sb::GameObject> imgTick, imgSelected, effect;
    bool animating = false;

    void reflect(sb::Fields& f) override;
    void update() override;
    void setInforBonus(const std::string& description, const std::string& day, const std::string& sprBonus,
                       bool checkSelected);
    void PlayAnim(bool check);
    void click();

private:
    float phase_ = 0;
};

class DailyBonus : public ComponentSingleton<DailyBonus> {
public:
    static constexpr const char* kTypeName = "DailyBonus";
    static constexpr float kCloseDelay = 1.5f;

    sb::Ref<sb::GameObject> UIBonus, itemBonus, content;
    sb::Ref<sb::Text> txtCoin;
    sb::Ref<sb::GameObject> imgLockSelected, imgReward;
    std::string date;
    std::int32_t idRandom = 0;
    std::string typeBonus;
    std::int32_t coin = 0;
    bool checkSelected = false;
    bool check = false;
    bool check1 = false;
    std::int32_t rewardedSong = -1;  // the song today's song bonus opened (-1: none)

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;

    void delayShow();
    void collect();
    void exit();
    void open();

    // Counts today once: the cycle's day, the label offset and the days-opened count. Also reads a
    // date key of the old form once. Returns today's key.
    static std::string advanceDay(const std::string& today, const std::tm& now);
    // The bonus a row of the present cycle shows (row from 1), and its label.
    struct Row {
        Bonus bonus;
        std::string label;
    };
    static std::vector<Row> rows(const DataBonus& data);

private:
    sb::Routine closeLater();
    std::vector<ItemBonus*> rows_;
};

// The old form of a day key: English weekday, day, month and year, no separators or leading zeros.
std::string legacyDayKey(const std::tm& t);
