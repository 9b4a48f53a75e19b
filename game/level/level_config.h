#pragma once
// The level and obstacle configuration: per obstacle level, which level pieces may come next, each with
// a band of a 1..100 roll and a number of uses left in this run. Its text ("Remote_Level") is parsed
// when the component starts and again from the results screen, so every run starts with full limits.
//
// Text format: a header, "||", then one block per level separated by "||". A block is ';'-separated
// fields; the first is a label the reader skips, every further one is an obstacle
// "ID_Obstacle,Name_Obstacle,Weight_Min,Weight_Max,Limit".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"

struct Obstacle {
    std::int32_t ID_Obstacle = 0;  // level-piece id; 0 is the plain platform
    std::string Name_Obstacle;     // a label
    std::int32_t Weight_Min = 0;   // lowest roll (1..100) that selects it
    std::int32_t Weight_Max = 0;   // highest roll that selects it
    std::int32_t Limit = 0;        // uses left in this run
    void reflect(sb::Fields& f);
    bool operator==(const Obstacle&) const = default;
};

struct LevelGames {
    std::int32_t Level = 0;
    std::vector<Obstacle> ListObstacle;
    void reflect(sb::Fields& f);
};

struct LevelRemote {
    std::vector<LevelGames> ListLevel;
};

struct LevelConfigParse {
    std::vector<LevelGames> levels;
    std::string error;  // empty when the text follows the format
    bool ok() const { return error.empty(); }
};

class LevelConfig : public sb::ComponentOf<LevelConfig> {
public:
    static constexpr const char* kTypeName = "LevelConfig";
    static constexpr std::string_view kRemoteKey = "Remote_Level";
    static inline sb::Ref<LevelConfig> instance;

    std::string defaultValues;  // the configuration text
    std::int32_t enable = 1;    // 1: the level builder draws obstacle ids from here
    std::vector<LevelGames> listLevel;
    bool paserJson = false;     // at start, also convert the level JSON file and show it
    sb::Ref<sb::GameObject> txtStringRemote;  // an object with a Text, where the conversion is shown
    std::string stringRemote;   // the last conversion, also kept when there is no text widget

    bool getEnable() const { return enable == 1; }
    // True once the text has been parsed for this component (at start, or earlier on demand).
    bool parsed() const { return parsed_; }
    // Parses now unless already done: the level builder may start before this component.
    void ensureParsed();

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;

    std::int32_t getRandomId(std::int32_t lv);
    std::int32_t getRandomOstacle(const std::vector<Obstacle>& obstacles);
    // The choice for a given roll (1..100), without drawing.
    static std::int32_t chooseForRoll(const std::vector<Obstacle>& obstacles, int roll);
    void removeId(std::int32_t lv, std::int32_t id);
    void resetListId();
    // Replaces listLevel on success; a text off the format is logged and leaves listLevel unchanged.
    bool paseStringRemoteFromToJson(std::string_view stRemote);
    // Reads "listLevelJson.json" from the read-only data folder and returns (and shows) its text form;
    // nullopt, with an error line, when the file is missing or off its format.
    std::optional<std::string> paseJsonToStringFromRemote();

    static LevelConfigParse parseText(std::string_view text);
    static std::optional<LevelRemote> parseLevelJson(std::string_view json, std::string* error);
    static std::string toConfigText(const LevelRemote& remote, std::string* error);

private:
    bool parsed_ = false;
};

// A developer tool with one operation no code calls: reads the level JSON file as another layout and
// shows a fixed header text.
class PaserJsonToStringFormat : public sb::ComponentOf<PaserJsonToStringFormat> {
public:
    static constexpr const char* kTypeName = "PaserJsonToStringFormat";
    sb::Ref<sb::GameObject> txtStringRemote;
    std::string stringRemote;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void paseJsonToStringFromRemote();
};

// Shows a text on the object's Text component (a warning when it has none).
void showTextOn(sb::GameObject* go, const std::string& text);
