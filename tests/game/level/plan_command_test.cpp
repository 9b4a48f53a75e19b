// The plan command on the shipped content: every catalog song's level can be built and keeps its
// landings on the beats; bad requests give one error line and a non-zero exit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

#include "game/core/song.h"
#include "game/level/game_manager.h"
#include "game/level/plan_command.h"

namespace {

struct Result {
    int code = 0;
    std::string out, err;
};

Result run(const PlanRequest& r) {
    std::ostringstream out, err;
    Result res;
    res.code = runPlanCommand(r, out, err);
    res.out = out.str();
    res.err = err.str();
    return res;
}

// Every plain landing and every action's beat moment on a kept beat, every placed piece end to end.
void expectPlanOnBeats(const nlohmann::json& j, const std::string& what) {
    // The run clock starts at the first touch; the music starts at the section start, after the start
    // delay of songs 0 to 3.
    const int id = j["song"].value("Id_Song", -1);
    const double delay = (id == 0 || id == 1) ? 0.2 : (id == 2 || id == 3) ? 0.1 : 0.0;
    const double origin =
        (j["song"]["Enable_Time"].get<int>() == 1 ? j["song"]["Time_Start"].get<double>() : 0.0) - delay;
    std::vector<double> beats;
    for (const auto& b : j["arrayBeatFilter"]) beats.push_back(b.get<double>() - origin);
    auto onBeat = [&](double t) {
        for (double b : beats)
            if (std::fabs(b - t) < 2e-3) return true;
        return false;
    };
    const auto& slots = j["listDetailPlatform"];
    double clock = 0;
    int offBeat = 0;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const auto& s = slots[k];
        if (!s["isSpawn"].get<bool>()) continue;
        if (s["isAction"].get<bool>()) {
            offBeat += !onBeat(clock + s["timePre"].get<double>());
            clock += s["timePre"].get<double>() + s["timeNext"].get<double>();  // placed at full length
            continue;
        }
        clock += s["timeRun"].get<double>();
        std::size_t next = k + 1;
        while (next < slots.size() && !slots[next]["isSpawn"].get<bool>()) ++next;
        if (next < slots.size() && slots[next]["isAction"].get<bool>()) continue;
        offBeat += !onBeat(clock);
    }
    EXPECT_EQ(offBeat, 0) << what << ": landings off the beats";

    // The pieces follow each other, each as long as its run (speed 1), and the win platform comes last.
    double z = 0;
    for (const auto& p : j["placed"]) {
        EXPECT_NEAR(p["z"].get<double>(), z, 2e-3) << what;
        z = p["z"].get<double>() + p["length"].get<double>();
    }
    ASSERT_FALSE(j["winZ"].is_null()) << what;
    EXPECT_NEAR(j["winZ"].get<double>(), z, 2e-3) << what;
}

TEST(PlanCommand, EveryCatalogSongCanBePlanned) {
    const auto catalog = DataSong::load();
    ASSERT_FALSE(catalog.songs.empty());
    for (const Song& song : catalog.songs) {
        for (int level : {0, 5, 9}) {
            PlanRequest r;
            r.song = song.Id_Song;
            r.level = level;
            r.seed = 11;
            r.json = true;
            const auto res = run(r);
            const std::string what = "song " + std::to_string(song.Id_Song) + " level " + std::to_string(level);
            ASSERT_EQ(res.code, 0) << what << ": " << res.err;
            const auto j = nlohmann::json::parse(res.out);
            EXPECT_GE(j["arrayBeatFilter"].size(), 20u) << what;
            EXPECT_EQ(j["arrayBeatFilter"].size(), j["distanceBeat"].size()) << what;
            expectPlanOnBeats(j, what);
            // The run reaches its last kept beat at the end of the level.
            const double origin = song.Enable_Time == 1 ? song.Time_Start : 0;
            const double last = j["arrayBeatFilter"].back().get<double>() - origin;
            // A plan that ends on an action (no gap left for its tail) may run past the last beat by it.
            EXPECT_LE(j["winZ"].get<double>(), last + 2.0) << what;
            EXPECT_GE(j["winZ"].get<double>(), last - 4.0) << what << ": a plan may end early only by a short action";
            int actions = 0;
            for (const auto& s : j["listDetailPlatform"]) actions += s["isAction"].get<bool>() && s["idPlatform"].get<int>() != 0;
            EXPECT_GT(actions, 3) << what << ": the level configuration places obstacles";
        }
    }
}

TEST(PlanCommand, SectionSongStartsAtItsSection) {
    PlanRequest r;
    r.song = 5;
    r.seed = 3;
    r.json = true;
    const auto res = run(r);
    ASSERT_EQ(res.code, 0) << res.err;
    const auto j = nlohmann::json::parse(res.out);
    ASSERT_EQ(j["song"]["Enable_Time"], 1);
    const double start = j["song"]["Time_Start"].get<double>();
    EXPECT_GE(j["arrayBeat"].front().get<double>(), start);
    EXPECT_LE(j["arrayBeat"].back().get<double>(), j["song"]["Time_End"].get<double>());
    EXPECT_NEAR(j["distanceBeat"][0].get<double>(), j["arrayBeatFilter"][0].get<double>() - start, 1e-4)
        << "the first platform runs from the music's start";
}

TEST(PlanCommand, TextOutputAndBeatsOfItsOwn) {
    PlanRequest r;
    r.beats = "0.5#1#1.5#2#2.5#3#3.5#4#4.5#5#5.5#6#6.5#7#7.5#8";
    r.seed = 1;
    r.minGap = 0.3f;
    const auto res = run(r);
    ASSERT_EQ(res.code, 0) << res.err;
    EXPECT_TRUE(res.err.empty()) << res.err;
    for (const char* part : {"arrayBeat (16):", "arrayBeatFilter (16):", "distanceBeat (16):", "listDetailPlatform (",
                             "placed (", "winZ: 8"})
        EXPECT_NE(res.out.find(part), std::string::npos) << part << "\n" << res.out;

    PlanRequest wide = r;
    wide.minGap = 0.9f;
    wide.json = true;
    const auto j = nlohmann::json::parse(run(wide).out);
    EXPECT_EQ(j["arrayBeatFilter"].size(), 8u) << "--min-gap thins the beats";
}

// --piece puts one piece in every obstacle slot (the letter pieces keep theirs), on the beats.
TEST(PlanCommand, OnePieceInEveryObstacleSlot) {
    for (int id : {2, 3}) {
        PlanRequest r;
        r.song = 8;
        r.seed = 4;
        r.piece = id;
        r.json = true;
        const auto res = run(r);
        ASSERT_EQ(res.code, 0) << res.err;
        const auto j = nlohmann::json::parse(res.out);
        EXPECT_EQ(j["piece"], id);
        int actions = 0, others = 0;
        for (const auto& s : j["listDetailPlatform"]) {
            if (!s["isAction"].get<bool>()) continue;
            if (s["idPlatform"] == id) ++actions;
            else if (s["idPlatform"] != 20) ++others;  // the letter piece
        }
        EXPECT_GT(actions, 10) << "piece " << id;
        EXPECT_EQ(others, 0) << "piece " << id;
        expectPlanOnBeats(j, "piece " + std::to_string(id));
    }
}

// Every kept beat that no action covers is a landing: a plain platform's end, an action's beat moment
// or its end. A sample by default; SKYBEAT_FULL_SWEEP=1 plans every song at seeds 1-20, levels 0-9.
TEST(PlanCommand, EveryKeptBeatOutsideAnActionIsALanding) {
    const bool full = std::getenv("SKYBEAT_FULL_SWEEP") != nullptr;
    const int songs = static_cast<int>(DataSong::load().songs.size());
    const std::vector<int> seeds = full ? std::vector<int>{1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                           11, 12, 13, 14, 15, 16, 17, 18, 19, 20}
                                        : std::vector<int>{1, 2, 3};
    const std::vector<int> levels = full ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} : std::vector<int>{2, 4, 9};
    int plans = 0;
    for (int song = 0; song < songs; ++song)
        for (int seed : seeds)
            for (int level : levels) {
                PlanRequest r;
                r.song = song;
                r.seed = static_cast<std::uint64_t>(seed);
                r.level = level;
                std::vector<std::size_t> off, starless;
                std::vector<float> beats;
                r.inspect = [&](const GameManager& gm) {
                    off = gm.beatsOffThePlan(1e-3);
                    starless = gm.beatsOffThePlan(1e-3, true);
                    beats = gm.arrayBeatFilter;
                };
                const auto res = run(r);
                ASSERT_EQ(res.code, 0) << res.err;
                ++plans;
                std::ostringstream list;
                for (std::size_t k : off) list << ' ' << k << " (" << beats[k] << " s)";
                EXPECT_TRUE(off.empty()) << "song " << song << " seed " << seed << " level " << level << ": "
                                         << off.size() << " kept beats off the plan:" << list.str();
                EXPECT_EQ(starless.size(), off.size())
                    << "song " << song << " seed " << seed << " level " << level << ": beats without a platform";
            }
    EXPECT_EQ(plans, songs * static_cast<int>(seeds.size() * levels.size()));
}

// The song 5 plan that had the lead-in of a jump down cut into the jump down before it.
TEST(PlanCommand, ALeadInNeverShortensAnEarlierAction) {
    PlanRequest r;
    r.song = 5;
    r.seed = 1;
    r.level = 4;
    r.json = true;
    const auto res = run(r);
    ASSERT_EQ(res.code, 0) << res.err;
    const auto j = nlohmann::json::parse(res.out);
    for (const auto& s : j["listDetailPlatform"]) {
        if (!s["isAction"].get<bool>() || !s["isSpawn"].get<bool>()) continue;
        EXPECT_NEAR(s["timeRun"].get<double>(), s["timePre"].get<double>() + s["timeNext"].get<double>(), 1e-6)
            << "piece " << s["idPlatform"];
    }
    expectPlanOnBeats(j, "song 5 seed 1 level 4");
}

// Song 2 has gaps of 0.59999847 s after pieces whose tail is 0.6000000238 s: the same moment, so the
// beat keeps its platform and star.
TEST(PlanCommand, AGapAsLongAsTheTailKeepsItsBeat) {
    PlanRequest r;
    r.song = 2;
    r.seed = 1;
    std::vector<std::size_t> starless;
    r.inspect = [&](const GameManager& gm) { starless = gm.beatsOffThePlan(1e-3, true); };
    ASSERT_EQ(run(r).code, 0);
    EXPECT_TRUE(starless.empty()) << starless.size() << " beats without a platform, the first " << starless.front();
}

TEST(PlanCommand, BadRequestsGiveOneErrorLine) {
    auto song = [](int id, int level = 0) {
        PlanRequest r;
        r.song = id;
        r.level = level;
        return r;
    };
    auto piece = [](int id, int piece) {
        PlanRequest r;
        r.song = id;
        r.piece = piece;
        return r;
    };
    auto beats = [](const char* text) {
        PlanRequest r;
        r.beats = text;
        return r;
    };
    struct Case {
        PlanRequest r;
        const char* error;
    } cases[] = {
        {beats("1#2##4"), "plan: --beats: beat string: field 3 is empty"},
        {beats("1#two#3"), "plan: --beats: beat string: field 2 ('two') is not a number"},
        {song(42), "plan: unknown song 42"},
        {song(-1), "plan: unknown song -1"},
        {PlanRequest{}, "plan: give --song N or --beats TEXT"},
        {song(0, -2), "plan: --level must be 0 or more"},
        {piece(1, 99), "plan: --piece: no level piece has id 99"},
        {piece(1, -3), "plan: --piece must be a level piece id, not -3"},
        {beats("0.1#0.2"), "plan: song 10: no beat is at least 0.35 s after the previous one"},
    };
    for (const auto& c : cases) {
        const auto res = run(c.r);
        EXPECT_NE(res.code, 0) << c.error;
        EXPECT_EQ(res.err.rfind(c.error, 0), 0u) << "wanted: " << c.error << "\ngot: " << res.err;
        EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), 1) << res.err;
        EXPECT_TRUE(res.out.empty());
    }
}

}  // namespace
