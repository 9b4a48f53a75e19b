// The level and obstacle configuration text, its weighted choice and use counting, the level JSON file
// conversion and the song-time configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/services/remote_config.h"
#include "engine/ui/text.h"
#include "engine/core/world.h"
#include "game/core/song.h"
#include "game/level/level_config.h"
#include "game/level/test_config_remote.h"

namespace {

// The fields of the first component of `type` in an assets JSON file (scene or prefab).
nlohmann::json componentFields(const std::string& file, const std::string& type) {
    // A file that cannot be opened gives null, which callers turn into a failed assertion;
    // malformed JSON throws from the parse instead.
    std::ifstream in(std::filesystem::path(SKYBEAT_SOURCE_DIR) / "assets" / file);
    if (!in) return nullptr;
    const auto doc = nlohmann::json::parse(in);
    // Searches depth first, an object's own components before its children. A match without fields
    // gives an empty object, which stays distinct from the null that means not found. The lambda
    // calls itself through the captured variable, so it needs a named std::function type.
    std::function<nlohmann::json(const nlohmann::json&)> walk = [&](const nlohmann::json& o) -> nlohmann::json {
        for (const auto& c : o.value("components", nlohmann::json::array()))
            if (c.value("type", "") == type) return c.value("fields", nlohmann::json::object());
        for (const auto& child : o.value("children", nlohmann::json::array()))
            if (auto f = walk(child); !f.is_null()) return f;
        return nullptr;
    };
    for (const auto& o : doc.at("objects"))
        if (auto f = walk(o); !f.is_null()) return f;
    return nullptr;
}

TEST(LevelConfigText, ParsesBlocksAndSkipsEachLeadingField) {
    LevelConfig c;
    sb::log::Capture log;
    // The text before the first || is a header and is dropped, and the first field of each level
    // is skipped as its label. Splitting gives the header, lv0, lv1 and the empty text after the
    // last ||, hence three levels. In lv1 the id " +7 " reads as 7 and the sixth field is ignored.
    ASSERT_TRUE(c.paseStringRemoteFromToJson(
        "ID_Obstacle,Name_Obstacle,Weight_Min,Weight_Max,Limit||lv0;5,Hurdle,1,40,2;0,Plain,41,100,0||"
        "lv1; +7 ,Long jump x, 1 ,-3,4,extra;8,a,1,2,3||"));
    ASSERT_EQ(c.listLevel.size(), 3u) << "a trailing || adds an empty level";
    EXPECT_EQ(c.listLevel[0].Level, 0);
    EXPECT_EQ(c.listLevel[0].ListObstacle,
              (std::vector<Obstacle>{{5, "Hurdle", 1, 40, 2}, {0, "Plain", 41, 100, 0}}));
    EXPECT_EQ(c.listLevel[1].ListObstacle[0], (Obstacle{7, "Long jump x", 1, -3, 4})) << "signs, spaces, a sixth field";
    EXPECT_TRUE(c.listLevel[2].ListObstacle.empty());
    EXPECT_TRUE(log.contains("listIdRandom = 3"));
    EXPECT_TRUE(log.contains("listIdRandom[i].ListObstacle = 2"));
    // With no obstacles to choose from, every roll from 1 to 100 falls through to id 0.
    for (int roll = 1; roll <= 100; ++roll) EXPECT_EQ(LevelConfig::chooseForRoll(c.listLevel[2].ListObstacle, roll), 0);
    EXPECT_EQ(c.getRandomId(2), 0);
    EXPECT_EQ(c.getRandomId(7), 0) << "a level the text does not have plans plain platforms";
}

TEST(LevelConfigText, OffFormatTextsKeepThePreviousConfiguration) {
    LevelConfig c;
    ASSERT_TRUE(c.paseStringRemoteFromToJson("h||a;1,x,1,100,1||b"));
    // A copy, not a reference, so it still holds the good configuration if a failing text were to
    // change the list.
    const auto before = c.listLevel;
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"h||a;1,x,1,100||b", "has 4 fields, 5 needed"},
        {"h||a;1,x,1,1.5,2||b", "not a whole number"},
        {"h||a;one,x,1,2,2||b", "not a whole number"},
        {"h||a;1,x,1,2,2", "1 level(s), at least 2 needed"},
        {"no separator at all", "1 level(s)"},
        {"h||a;1,x,1,2,2;||b", "has 1 fields"},
    };
    // The last text ends its level with a semicolon, and the empty piece after it counts as an
    // obstacle with one field instead of being ignored. The fourth has a header and a single
    // level, one short of the minimum.
    for (const auto& k : cases) {
        sb::log::Capture log;
        EXPECT_FALSE(c.paseStringRemoteFromToJson(k.text)) << k.text;
        // The reason has to appear in a line logged at Error level; the same words at another
        // level would not count.
        bool found = false;
        for (const auto& l : log.lines()) found |= l.level == sb::log::Level::Error && l.text.find(k.error) != std::string::npos;
        EXPECT_TRUE(found) << k.text;
        // The size is asserted first because the next line indexes the list.
        ASSERT_EQ(c.listLevel.size(), before.size()) << k.text;
        EXPECT_EQ(c.listLevel[0].ListObstacle, before[0].ListObstacle) << k.text;
    }
}

TEST(LevelConfigChoice, BandsLimitsAndThePlainPlatform) {
    LevelConfig c;
    ASSERT_TRUE(c.paseStringRemoteFromToJson("h||lbl;5,A,1,40,2;0,P,41,100,0||x"));
    // A reference into the configuration, so the uses taken by removeId below show up in it.
    auto& list = c.listLevel[0].ListObstacle;
    for (int roll : {1, 20, 40}) EXPECT_EQ(LevelConfig::chooseForRoll(list, roll), 5) << roll;
    for (int roll : {41, 77, 100}) EXPECT_EQ(LevelConfig::chooseForRoll(list, roll), 0) << roll << ": limit 0 but plain";
    // Two uses take the Limit of 5 from 2 to 0. The entry stays in the list but can no longer be
    // chosen, so rolls 1 and 40, inside its band, now give the plain platform.
    c.removeId(0, 5);
    c.removeId(0, 5);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Limit, 0);
    for (int roll : {1, 40}) EXPECT_EQ(LevelConfig::chooseForRoll(list, roll), 0) << "uses gone";

    // Overlapping bands: the earlier obstacle wins the overlap; outside every band, the plain platform.
    const std::vector<Obstacle> overlap{{3, "a", 10, 60, 1}, {4, "b", 50, 90, 1}};
    // 55 lies in both bands, 10 to 60 and 50 to 90, and goes to the first; 61 lies only in the
    // second. 95 and 5 lie in neither.
    EXPECT_EQ(LevelConfig::chooseForRoll(overlap, 55), 3);
    EXPECT_EQ(LevelConfig::chooseForRoll(overlap, 61), 4);
    EXPECT_EQ(LevelConfig::chooseForRoll(overlap, 95), 0);
    EXPECT_EQ(LevelConfig::chooseForRoll(overlap, 5), 0);
}

TEST(LevelConfigChoice, RollsCoverOneToOneHundred) {
    // A fixed seed makes the run repeatable. Each band is a single number wide, so only an exact
    // roll of 1 or 100 sets a flag, and the rolls between give 0.
    sb::random().seed(42);
    const std::vector<Obstacle> edges{{1, "low", 1, 1, 1}, {2, "high", 100, 100, 1}};
    bool low = false, high = false;
    // If rolls are even, each edge comes up once in 100 on average, so the chance of missing one
    // in 3000 rolls is about 0.99 to the power 3000, well under one in a billion. The loop ends
    // early once both were seen.
    for (int k = 0; k < 3000 && !(low && high); ++k) {
        LevelConfig c;
        const int id = c.getRandomOstacle(edges);
        low |= id == 1;
        high |= id == 2;
    }
    EXPECT_TRUE(low) << "a roll of 1 happens";
    EXPECT_TRUE(high) << "a roll of 100 happens";
}

TEST(LevelConfigChoice, RemoveIdKeepsAnExhaustedEntryUntilItsNextUse) {
    LevelConfig c;
    ASSERT_TRUE(c.paseStringRemoteFromToJson("h||l;5,A,1,50,1;6,B,51,100,3;5,C,1,50,2||x"));
    auto& list = c.listLevel[0].ListObstacle;
    sb::log::Capture log;
    // The limits start as 1, 3, 2. This call lowers both entries with id 5, giving 0, 3, 1. The
    // next call finds the first entry already at 0, erases it and stops there, which leaves id 6
    // with 3 and the other id 5 with 1.
    c.removeId(0, 5);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Limit, 0) << "limit 1 becomes 0; the walk goes on";
    EXPECT_EQ(list[2].Limit, 1) << "a second entry of the same id also loses a use";
    EXPECT_FALSE(log.contains("removeId ="));
    c.removeId(0, 5);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].ID_Obstacle, 6);
    EXPECT_EQ(list[1].Limit, 1) << "the walk stops at the removed entry";
    EXPECT_TRUE(log.contains("removeId =5"));
    // An id that is not in the list and a level index past its end are both ignored without an
    // error.
    c.removeId(0, 99);
    c.removeId(9, 5);
    EXPECT_EQ(list.size(), 2u) << "unknown ids and levels change nothing";
}

TEST(LevelConfigChoice, ResetRestoresEveryLimit) {
    LevelConfig c;
    // resetListId parses this text, so the default has to be set before the first call.
    c.defaultValues = "h||l;5,A,1,100,1||x";
    c.resetListId();
    c.removeId(0, 5);
    // The first use takes the limit from 1 to 0 and the second erases the entry. A reset therefore
    // has to rebuild the list from the text; refilling counters would not bring the entry back.
    c.removeId(0, 5);
    EXPECT_TRUE(c.listLevel[0].ListObstacle.empty());
    c.resetListId();
    ASSERT_EQ(c.listLevel[0].ListObstacle.size(), 1u);
    EXPECT_EQ(c.listLevel[0].ListObstacle[0].Limit, 1);
}

TEST(LevelConfigJson, ConversionPutsEachFirstObstacleWhereTheParserSkips) {
    std::string error;
    auto remote = LevelConfig::parseLevelJson(
        R"({"ListLevel":[{"Level":0,"ListObstacle":[{"ID_Obstacle":0,"Name_Obstacle":"Plain","Weight_Min":1,"Weight_Max":100,"Limit":0},
                                                  {"ID_Obstacle":5,"Name_Obstacle":"Hurdle","Weight_Min":1,"Weight_Max":30,"Limit":3}]},
                         {"Level":1,"ListObstacle":[{"ID_Obstacle":7,"Name_Obstacle":"Jump","Weight_Min":1,"Weight_Max":50,"Limit":2}]}]})",
        &error);
    ASSERT_TRUE(remote) << error;
    const auto text = LevelConfig::toConfigText(*remote, &error);
    // The conversion writes the obstacles directly after each || with no label in front, while the
    // parser skips the first field of a level. So Plain is lost from level 0, leaving Hurdle, and
    // level 1, whose only obstacle is Jump, comes out empty.
    EXPECT_EQ(text, "ID_Obstacle,Name_Obstacle,Weight_Min,Weight_Max,Limit||0,Plain,1,100,0;5,Hurdle,1,30,3||7,Jump,1,50,2");
    LevelConfig c;
    ASSERT_TRUE(c.paseStringRemoteFromToJson(text));
    ASSERT_EQ(c.listLevel[0].ListObstacle.size(), 1u) << "the first obstacle of a level sits in the skipped field";
    EXPECT_EQ(c.listLevel[0].ListObstacle[0].ID_Obstacle, 5);
    EXPECT_TRUE(c.listLevel[1].ListObstacle.empty());

    // A level without obstacles cannot be written as text: the conversion returns an empty string
    // and names the level in the error.
    remote->ListLevel[1].ListObstacle.clear();
    error.clear();
    EXPECT_EQ(LevelConfig::toConfigText(*remote, &error), "");
    EXPECT_NE(error.find("level 1 has no obstacle"), std::string::npos);
    // A level record without its ListObstacle is refused as a whole rather than read as an empty
    // level.
    EXPECT_FALSE(LevelConfig::parseLevelJson(R"({"ListLevel":[{"Level":0}]})", &error));
}

TEST(LevelConfigJson, TheShippedFileConvertsToTheDefaultText) {
    LevelConfig c;
    // The converted text is both returned and kept in stringRemote, and the two must agree.
    const auto text = c.paseJsonToStringFromRemote();
    ASSERT_TRUE(text) << "assets/data/listLevelJson.json";
    EXPECT_EQ(c.stringRemote, *text);
    // The shipped file lists a label as each level's first obstacle, so its text is the default.
    const auto fields = componentFields("prefabs/level_config.json", "LevelConfig");
    ASSERT_TRUE(fields.is_object()) << "a LevelConfig in prefabs/level_config.json";
    EXPECT_EQ(fields.value("defaultValues", ""), *text);
    LevelConfig parsed;
    ASSERT_TRUE(parsed.paseStringRemoteFromToJson(*text));
    // Exactly ten also means that the text has no trailing ||, which would add an empty eleventh
    // level.
    EXPECT_EQ(parsed.listLevel.size(), 10u) << "a level for every stored Level 0 to 9";
    for (const auto& lv : parsed.listLevel) EXPECT_FALSE(lv.ListObstacle.empty()) << "level " << lv.Level;
}

TEST(LevelConfigJson, StartShowsTheConversionWhenAsked) {
    sb::WorldScope world;
    sb::GameObject& label = world->create("Label");
    auto& text = label.addComponent<sb::Text>();
    sb::GameObject& go = world->create("LevelConfig");
    // The component is added to an inactive object so that its fields are set before it wakes and
    // starts; otherwise it would run with the default values.
    go.setActive(false);
    auto& c = go.addComponent<LevelConfig>();
    c.paserJson = true;
    c.txtStringRemote = &label;
    c.defaultValues = "h||a;5,x,1,100,1||b";
    go.setActive(true);
    world->step(1.0 / 60);
    EXPECT_EQ(LevelConfig::instance.get(), &c);
    EXPECT_EQ(sb::remoteConfig().getDefault("Remote_Level"), c.defaultValues);
    // rfind with position 0 can match only at the very start, so this tests for a prefix. Only the
    // header is checked, since the levels behind it come from the shipped file.
    EXPECT_EQ(text.getText().rfind("ID_Obstacle,Name_Obstacle,Weight_Min,Weight_Max,Limit||", 0), 0u);
    ASSERT_EQ(c.listLevel.size(), 2u) << "the configuration itself is still the default text";
    EXPECT_EQ(c.listLevel[0].ListObstacle[0].ID_Obstacle, 5);
}

TEST(SongTimeConfig, EnabledRecordsPatchTheirSongsOnly) {
    DataSong catalog;
    for (int id = 0; id < 3; ++id) {
        Song s;
        s.Id_Song = id;
        catalog.songs.push_back(s);
    }
    std::string error;
    // Song 0 has one record that is switched off, song 1 has two that are on, and song 2 has none.
    // Song 1 must end with 12 to 90 from its first record and not 1 to 2 from the second.
    auto config = TestConfigRemote::parse(
        R"({"ListSongTime":[{"Enable":0,"Id_Song":0,"Name_Song":"a","Time_Start":5,"Time_End":50},
                            {"Enable":1,"Id_Song":1,"Name_Song":"b","Time_Start":12,"Time_End":90},
                            {"Enable":1,"Id_Song":1,"Name_Song":"b2","Time_Start":1,"Time_End":2}]})",
        &error);
    ASSERT_TRUE(config) << error;
    // The times are written into the catalog passed in, and records find their song by Id_Song.
    TestConfigRemote::applyTimes(*config, catalog);
    EXPECT_EQ(catalog.songs[0].Enable_Time, 0);
    EXPECT_EQ(catalog.songs[0].Time_Start, 0) << "a record with Enable 0 changes nothing";
    EXPECT_EQ(catalog.songs[1].Enable_Time, 1);
    EXPECT_EQ(catalog.songs[1].Time_Start, 12) << "the first enabled record wins";
    EXPECT_EQ(catalog.songs[1].Time_End, 90);
    EXPECT_EQ(catalog.songs[2].Enable_Time, 0);
    // A record that gives only Enable lacks its other fields, so the parse fails instead of
    // filling them with zeros.
    EXPECT_FALSE(TestConfigRemote::parse("{\"ListSongTime\": [{\"Enable\": 1}]}", &error));
}

TEST(SongTimeConfig, TheDefaultAgreesWithTheCatalog) {
    // Section play must be what the catalog says, or the music would not start where the level does.
    const auto catalog = DataSong::load();
    const auto fields = componentFields("prefabs/level_config.json", "TestConfigRemote");
    ASSERT_TRUE(fields.is_object()) << "a TestConfigRemote in prefabs/level_config.json";
    const std::string text = fields.value("defaultValues", "");
    std::string error;
    auto config = TestConfigRemote::parse(text, &error);
    ASSERT_TRUE(config) << error;
    // The default is applied to a copy, which keeps the loaded catalog for comparison. Applying it
    // should change no song, so every field below has to match at every index.
    DataSong patched = catalog;
    TestConfigRemote::applyTimes(*config, patched);
    for (std::size_t k = 0; k < catalog.songs.size(); ++k) {
        EXPECT_EQ(patched.songs[k].Enable_Time, catalog.songs[k].Enable_Time) << "song " << k;
        EXPECT_EQ(patched.songs[k].Time_Start, catalog.songs[k].Time_Start) << "song " << k;
        EXPECT_EQ(patched.songs[k].Time_End, catalog.songs[k].Time_End) << "song " << k;
    }
}

}  // namespace
