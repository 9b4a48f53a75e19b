// The beat list and the level plan, on tables of beat strings. No engine: LevelPlanner is plain state.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "engine/base/log.h"
#include "engine/base/random.h"
#include "game/level/beat_list.h"
#include "game/level/level_config.h"
#include "game/level/level_planner.h"

namespace {

std::string beatsEvery(float step, int count, float first) {
    std::ostringstream s;
    for (int k = 0; k < count; ++k) s << (k ? "#" : "") << first + step * static_cast<float>(k);
    return s.str();
}

// A planner over a beat string, with piece timings from a table (id 0, the plain piece: 0 and 0).
struct Plan {
    LevelPlanner p;
    std::map<int, PieceTiming> timings{{0, {0, 0}}};
    LevelConfig* config = nullptr;
    bool configEnabled = false;
    float totalMusic = 1000;
    float origin = 0;

    void run(const std::string& beat) {
        std::string error;
        ASSERT_TRUE(p.parseBeats(beat, {}, &error)) << error;
        p.filterAndGaps(origin);
        PlanContext ctx;
        ctx.config = config;
        ctx.configComponentEnabled = configEnabled;
        ctx.timing = [this](int id) -> std::optional<PieceTiming> {
            auto it = timings.find(id);
            if (it == timings.end()) return std::nullopt;
            return it->second;
        };
        ctx.totalMusic = totalMusic;
        p.planLevel(ctx);
    }
    std::vector<int> actionIds() const {
        std::vector<int> out;
        for (const auto& s : p.listDetailPlatform)
            if (s.isAction) out.push_back(s.idPlatform);
        return out;
    }
};

// Every placed landing on a beat: each action's beat moment and each plain slot that is not the
// lead-in of an action end on a kept beat (measured from the run's origin).
void expectLandingsOnBeats(const LevelPlanner& p, float origin) {
    auto onBeat = [&](float t) {
        for (float b : p.arrayBeatFilter)
            if (std::abs((b - origin) - t) < 2e-3f) return true;
        return false;
    };
    const auto& plan = p.listDetailPlatform;
    float clock = 0;
    for (std::size_t k = 0; k < plan.size(); ++k) {
        if (!plan[k].isSpawn) continue;
        if (plan[k].isAction) {
            EXPECT_TRUE(onBeat(clock + plan[k].timePre)) << "action " << plan[k].idPlatform << " at slot " << k
                                                         << " has its beat moment at " << clock + plan[k].timePre;
            clock += plan[k].timeRun;
            continue;
        }
        clock += plan[k].timeRun;
        std::size_t next = k + 1;
        while (next < plan.size() && !plan[next].isSpawn) ++next;
        const bool leadIn = next < plan.size() && plan[next].isAction;
        if (!leadIn) {
            EXPECT_TRUE(onBeat(clock)) << "plain slot " << k << " ends at " << clock << ", off the beats";
        }
    }
}

TEST(BeatList, ParseAndFilterTable) {
    struct Case {
        const char* beat;
        BeatSection section;
        float minGap;
        std::vector<float> kept, gaps;
    } cases[] = {
        // 0.2 is closer than 0.3 to time 0; 0.5 only 0.1 after 0.4.
        {"0.2#0.4#0.5#0.9", {}, 0.3f, {0.4f, 0.9f}, {0.4f, 0.5f}},
        // Equal neighbours: dropped by any positive gap, kept with none.
        {"1#1#2", {}, 0.1f, {1, 2}, {1, 1}},
        {"1#1#2", {}, 0.f, {1, 1, 2}, {1, 0, 1}},
        // Section ends are included; outside them beats go before the gap filter.
        {"9.9#10#15#20#20.1", {true, 10, 20}, 0.3f, {10, 15, 20}, {10, 5, 5}},
        {" 1.5 #2.5\n", {}, 0.3f, {1.5f, 2.5f}, {1.5f, 1}},
    };
    for (const auto& c : cases) {
        const auto r = parseBeatString(c.beat, c.section);
        ASSERT_TRUE(r.ok()) << c.beat << ": " << r.error;
        const auto kept = filterBeatGaps(r.beats, c.minGap);
        EXPECT_EQ(kept, c.kept) << c.beat;
        const auto gaps = beatGaps(kept);
        ASSERT_EQ(gaps.size(), c.gaps.size()) << c.beat;
        for (std::size_t k = 0; k < gaps.size(); ++k) EXPECT_NEAR(gaps[k], c.gaps[k], 1e-5f) << c.beat << " gap " << k;
    }
}

TEST(BeatList, BadFieldsNameTheField) {
    struct Case {
        const char* beat;
        const char* error;
    } cases[] = {
        {"", "field 1 is empty"},
        {"1##2", "field 2 is empty"},
        {"1#2#", "field 3 is empty"},
        {"1#abc#3", "field 2 ('abc') is not a number"},
        {"1#2,5", "field 2 ('2,5') is not a number"},
        {"1#inf", "field 2 ('inf') is not a number"},
        {"nan#1", "field 1 ('nan') is not a number"},
        {"1#1e400", "field 2 ('1e400') is not a number"},
    };
    for (const auto& c : cases) {
        const auto r = parseBeatString(c.beat);
        EXPECT_FALSE(r.ok()) << c.beat;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.beat << " gave: " << r.error;
        EXPECT_TRUE(r.beats.empty());
        EXPECT_FALSE(parseBeatStringSyncTay(c.beat).ok()) << c.beat;
    }
}

TEST(BeatList, HandSyncParse) {
    struct Case {
        const char* beat;
        BeatSection section;
        std::vector<float> beats;
    } cases[] = {
        // The first 1 equals its neighbour; 3 and 4 are the last two fields.
        {"1#1#2#3#4", {}, {1, 2}},
        {"1#2", {}, {}},
        // Neighbours compare as texts: "1" and "1.0" are different texts.
        {"1#1.0#2#3#4", {}, {1, 1, 2}},
        // With the section on, only the section filter applies.
        {"1#1#12#15#25", {true, 10, 20}, {12, 15}},
    };
    for (const auto& c : cases) {
        const auto r = parseBeatStringSyncTay(c.beat, c.section);
        ASSERT_TRUE(r.ok()) << c.beat;
        EXPECT_EQ(r.beats, c.beats) << c.beat;
    }
}

TEST(LevelPlan, FirstEightStepsArePlainWhateverIsChosen) {
    Plan plan;
    plan.p.idPlatformTest = 5;
    plan.timings[5] = {1.0f, 0.5f};
    plan.run(beatsEvery(0.5f, 20, 0.5f));
    const auto& slots = plan.p.listDetailPlatform;
    ASSERT_GE(slots.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        EXPECT_FALSE(slots[k].isAction) << k;
        EXPECT_TRUE(slots[k].isBeat) << k;
    }
    EXPECT_FLOAT_EQ(slots[0].timeRun, 0.5f);
    EXPECT_EQ(slots[8].idPlatform, 5);
    EXPECT_TRUE(slots[8].isAction);
    EXPECT_FLOAT_EQ(slots[8].timePre, 0.5f);
    EXPECT_FLOAT_EQ(slots[8].timeNext, 0.5f);
    EXPECT_FLOAT_EQ(slots[7].timeRun, 0.f) << "the lead-in comes off the slot before the action";
    expectLandingsOnBeats(plan.p, 0);
}

TEST(LevelPlan, WindowAndSkateboardChains) {
    struct Case {
        int start;
        std::vector<int> chain;
    } cases[] = {
        {28, {28, 29, 30}},
        {31, {31, 32, 33, 34, 35, 11, 12, 13}},
    };
    for (const auto& c : cases) {
        Plan plan;
        plan.p.idPlatformTest = c.start;
        for (int id : c.chain) plan.timings[id] = {1.0f, 0.4f};
        plan.p.listIdPlatform = {c.start, c.start};
        plan.run(beatsEvery(0.5f, 60, 0.5f));
        auto ids = plan.actionIds();
        ASSERT_GE(ids.size(), c.chain.size() + 1);
        EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + static_cast<long>(c.chain.size())), c.chain);
        EXPECT_EQ(ids[c.chain.size()], c.start) << "the chain starts again at the next free choice";
        EXPECT_TRUE(plan.p.listIdPlatform.empty()) << "chain pieces are taken out of the free choices";
        expectLandingsOnBeats(plan.p, 0);
    }
}

TEST(LevelPlan, SkateboardChainOverridesTheWindowChainWhichAdvancesUnderneath) {
    LevelConfig config;
    ASSERT_TRUE(config.paseStringRemoteFromToJson("h||L;31,board,1,100,1;28,window,1,100,20||L"));
    Plan plan;
    plan.config = &config;
    plan.configEnabled = true;
    for (int id : {28, 29, 30, 31, 32, 33, 34, 35, 11, 12, 13}) plan.timings[id] = {1.0f, 0.4f};
    plan.run(beatsEvery(0.5f, 80, 0.5f));
    const auto ids = plan.actionIds();
    ASSERT_GE(ids.size(), 9u);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 8), (std::vector<int>{31, 32, 33, 34, 35, 11, 12, 13}));
    for (std::size_t k = 8; k < ids.size(); ++k)
        EXPECT_TRUE(ids[k] == 0 || ids[k] == 28 || ids[k] == 29 || ids[k] == 30) << "after the board only window pieces: " << ids[k];
    EXPECT_NE(ids[8], 28) << "the window chain went on while the board chain ran";
    // 31 counted twice (chain and configuration) is gone; 28 lost a use per window step.
    ASSERT_EQ(config.listLevel[0].ListObstacle.size(), 1u);
    EXPECT_EQ(config.listLevel[0].ListObstacle[0].ID_Obstacle, 28);
}

TEST(LevelPlan, LeadInLongerThanThePreviousGap) {
    Plan plan;
    plan.p.idPlatformTest = 7;
    plan.timings[7] = {1.5f, 1.2f};
    plan.run(beatsEvery(0.5f, 12, 0.5f));
    const auto& s = plan.p.listDetailPlatform;
    ASSERT_GE(s.size(), 9u);
    ASSERT_TRUE(s[8].isAction);
    EXPECT_FALSE(s[7].isSpawn);
    EXPECT_FALSE(s[6].isSpawn);
    EXPECT_TRUE(s[5].isSpawn);
    EXPECT_NEAR(s[5].timeRun, 0.3f, 1e-5f) << "the first slot that holds the rest of the lead-in is shortened";
    EXPECT_NEAR(s[7].timeRun, 0.5f, 1e-5f) << "unplaced slots keep their run time";
    expectLandingsOnBeats(plan.p, 0);
}

TEST(LevelPlan, TailWithBeatsInsideARecordingAction) {
    struct Case {
        int id;
        float anim, lead;
        int emptySlots;
        std::vector<float> recorded;  // null when empty and not recording
        bool recording;
    } cases[] = {
        // T = 1.5 over gaps of 0.5: one beat skipped; the recorded beat is the one after it.
        {21, 2.0f, 0.5f, 1, {5.5f}, true},
        // T = 2.5: three beats skipped.
        {36, 3.0f, 0.5f, 3, {5.5f, 6.0f, 6.5f}, true},
        // T = 0.9: the next beat falls inside, no empty slot, an empty record.
        {22, 1.4f, 0.5f, 0, {}, true},
        // Not a recording action: the same skip, no record.
        {5, 2.0f, 0.5f, 1, {}, false},
    };
    for (const auto& c : cases) {
        Plan plan;
        plan.p.idPlatformTest = c.id;
        plan.timings[c.id] = {c.anim, c.lead};
        sb::log::Capture log;
        plan.run(beatsEvery(0.5f, 30, 0.5f));
        const auto& s = plan.p.listDetailPlatform;
        ASSERT_TRUE(s[8].isAction) << c.id;
        int empty = 0;
        std::size_t k = 9;
        while (k < s.size() && !s[k].isSpawn && !s[k].isAction) ++empty, ++k;
        EXPECT_EQ(empty, c.emptySlots) << c.id;
        if (c.emptySlots > 0) {
            EXPECT_TRUE(log.contains("sinh timeBeatSync Bỏ qua sau: = 10")) << c.id;
        }
        if (c.recording) {
            ASSERT_TRUE(s[8].timeBeatSync) << c.id;
            EXPECT_EQ(*s[8].timeBeatSync, c.recorded) << c.id;
            EXPECT_EQ(s[static_cast<std::size_t>(plan.p.idPlatformDatbiet)].idPlatform, c.id) << "the last recording action";
        } else {
            EXPECT_FALSE(s[8].timeBeatSync) << c.id;
        }
        expectLandingsOnBeats(plan.p, 0);
    }
}

TEST(LevelPlan, EndsEarlyAtTheLastGap) {
    struct Case {
        int beats;
        float anim, lead;
        const char* why;
        std::size_t slots;
        bool lastIsAction;
    } cases[] = {
        // 11 gaps: after the first action the room check adds plain slots past the last gap.
        {11, 1.0f, 0.4f, "room check", 11, false},
        // 9 gaps, plain room: the action is the last slot (the tail has no gap left).
        {9, 1.0f, 0.4f, "tail", 9, true},
        // 10 gaps: the tail covers more gaps than are left; the last slot is an empty one.
        {10, 5.0f, 0.4f, "skipped beats", 10, false},
    };
    for (const auto& c : cases) {
        Plan plan;
        plan.p.idPlatformTest = 21;
        plan.timings[21] = {c.anim, c.lead};
        plan.run(beatsEvery(0.5f, c.beats, 0.5f));
        EXPECT_EQ(plan.p.listDetailPlatform.size(), c.slots) << c.why;
        ASSERT_FALSE(plan.p.listDetailPlatform.empty()) << c.why;
        EXPECT_EQ(plan.p.listDetailPlatform.back().isAction, c.lastIsAction) << c.why;
    }
}

TEST(LevelPlan, LetterPiecesAtOneThirdOneHalfAndFiveSixths) {
    Plan plan;
    plan.totalMusic = 60;
    plan.p.idPlatformItemChar = 20;
    plan.timings[20] = {0.6f, 0.3f};
    plan.run(beatsEvery(0.5f, 119, 0.5f));
    std::vector<float> moments;
    float clock = 0;
    for (const auto& s : plan.p.listDetailPlatform) {
        if (!s.isSpawn) continue;
        if (s.isAction && s.idPlatform == 20) moments.push_back(clock + s.timePre);
        clock += s.timeRun;
    }
    ASSERT_EQ(moments.size(), 3u);
    EXPECT_EQ(plan.p.showItemChar, 3);
    const float at[] = {20, 30, 50};
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(moments[k], at[k] - 0.5f) << "letter " << k;
        EXPECT_LE(moments[k], at[k] + 1.5f) << "letter " << k;
    }
    expectLandingsOnBeats(plan.p, 0);

    Plan none;
    none.p._isItemChar = false;
    none.p.idPlatformItemChar = 20;
    none.timings[20] = {0.6f, 0.3f};
    none.run(beatsEvery(0.5f, 119, 0.5f));
    for (const auto& s : none.p.listDetailPlatform) EXPECT_NE(s.idPlatform, 20) << "no word left, no letter piece";
}

TEST(LevelPlan, ChoicesComeFromTheConfigurationOrTheFreeList) {
    // Disabled configuration component: the free list, with only chain pieces taken out of it.
    {
        Plan plan;
        plan.p.listIdPlatform = {4};
        plan.timings[4] = {0.8f, 0.3f};
        plan.run(beatsEvery(0.5f, 40, 0.5f));
        EXPECT_EQ(plan.p.listIdPlatform, std::vector<int>{4});
        for (int id : plan.actionIds()) EXPECT_EQ(id, 4);
    }
    // Enabled configuration: each chosen id counts once against its limit; the limit runs out.
    {
        LevelConfig config;
        ASSERT_TRUE(config.paseStringRemoteFromToJson("h||L;4,hurdle,1,100,2||L"));
        Plan plan;
        plan.config = &config;
        plan.configEnabled = true;
        plan.timings[4] = {0.8f, 0.3f};
        plan.run(beatsEvery(0.5f, 60, 0.5f));
        int fours = 0;
        for (int id : plan.actionIds()) fours += id == 4;
        EXPECT_EQ(fours, 2) << "limit 2: two uses, then rolls give the plain platform";
        ASSERT_EQ(config.listLevel[0].ListObstacle.size(), 1u) << "an exhausted entry stays until its next removeId";
        EXPECT_EQ(config.listLevel[0].ListObstacle[0].Limit, 0);
    }
    // A piece id without a template is planned as a plain platform, with an error line.
    {
        Plan plan;
        plan.p.idPlatformTest = 99;
        sb::log::Capture log;
        plan.run(beatsEvery(0.5f, 20, 0.5f));
        EXPECT_TRUE(log.containsAt(sb::log::Level::Error, "level plan: no level piece has id 99"));
        for (int id : plan.actionIds()) EXPECT_EQ(id, 0);
    }
}

TEST(LevelPlan, AnActionAfterALongTailSlotStaysOnTheBeat) {
    // Long gaps give the room check enough running right after an action's tail slot, so the next
    // action's lead-in comes off that shortened slot.
    Plan plan;
    plan.p.idPlatformTest = 6;
    plan.timings[6] = {1.2f, 0.3f};
    plan.run(beatsEvery(2.5f, 30, 2.5f));
    const auto ids = plan.actionIds();
    ASSERT_GE(ids.size(), 5u);
    expectLandingsOnBeats(plan.p, 0);
}

TEST(LevelPlan, RandomPlansKeepEveryLandingOnItsBeat) {
    // Uneven gaps and a mix of pieces: whatever the choices, the plan's run times add up beat by beat.
    LevelConfig config;
    config.defaultValues =
        "h||L;1,a,1,20,50;2,b,21,40,50;21,c,41,55,50;24,d,56,65,50;28,w,66,70,5;31,s,71,75,3;0,p,76,100,0||L";
    config.resetListId();
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        sb::random().seed(seed);
        Plan plan;
        plan.config = &config;
        plan.configEnabled = true;
        for (int id : {1, 2, 21, 24, 28, 29, 30, 31, 32, 33, 34, 35, 11, 12, 13}) plan.timings[id] = {0.4f + 0.1f * static_cast<float>(id % 7), 0.2f + 0.05f * static_cast<float>(id % 5)};
        std::ostringstream beat;
        float t = 0.7f;
        for (int k = 0; k < 200; ++k) {
            beat << (k ? "#" : "") << t;
            t += 0.35f + 0.15f * static_cast<float>((k * 7 + static_cast<int>(seed)) % 5);
        }
        plan.run(beat.str());
        expectLandingsOnBeats(plan.p, 0);
        config.resetListId();
    }
}

}  // namespace
