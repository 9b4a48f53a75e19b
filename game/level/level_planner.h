#pragma once
// The level plan: one slot per kept beat gap, each a plain platform as long as the run to the next
// beat, an obstacle action (a level piece whose beat moment is put on a beat), or an empty slot
// covered by a long action. Plain state and functions, no engine: the level builder (GameManager)
// derives from LevelPlanner and supplies piece timings and the obstacle configuration.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "game/level/beat_list.h"

class LevelConfig;

// One slot of the level plan.
struct DetailPlatformBeat {
    std::int32_t idPlatform = 0;  // index of the level piece (0 = the plain platform)
    bool isAction = false;
    bool isSpawn = false;         // false: covered by an action or shortened away
    float timeRun = 0;            // seconds of running the slot covers
    float timePre = 0;            // action: lead-in, seconds from the piece start to its beat moment
    float timeNext = 0;           // action: seconds from its beat moment to its end
    bool isBeat = false;          // ends on a beat and carries a star
    // Recording actions: beat times that fall inside the action; null otherwise. Shared with the
    // placed piece, which rebases it in place.
    std::shared_ptr<std::vector<float>> timeBeatSync;

    void reflect(sb::Fields& f);
};

// A piece's timing as its GetInfoAnimation gives it.
struct PieceTiming {
    float timeAnim = 0;  // total seconds of the piece's action
    float timeBeat = 0;  // lead-in seconds
};

struct PlanContext {
    LevelConfig* config = nullptr;         // the level configuration, if the scene has one
    bool configComponentEnabled = false;   // decides how used ids are taken out
    std::int32_t level = 0;                // the stored obstacle level
    // Timing of a piece id; nullopt when no template has that id.
    std::function<std::optional<PieceTiming>(std::int32_t)> timing;
    float totalMusic = 0;                  // clip length, for the letter pieces
};

class LevelPlanner {
public:
    // Piece ids the plan rules name.
    static constexpr std::int32_t kFirstPlainSteps = 8;
    static constexpr std::int32_t kWindowStart = 28, kWindow2 = 29, kWindowEnd = 30;
    static constexpr std::int32_t kBoardStart = 31, kBoardEnd = 13;
    // Two times closer than this are the same moment (float rounding of beat times and gaps).
    static constexpr float kTimeTolerance = 5e-4f;
    static bool isRecordingAction(std::int32_t id);
    // The next piece of the skateboard chain after `id` (0 -> 32 -> 33 -> 34 -> 35 -> 11 -> 12 -> 13 -> 0).
    static std::int32_t nextBoardId(std::int32_t id);
    static std::int32_t nextWindowId(std::int32_t id);

    float minDistanceBeat = 0.3f;          // seconds
    std::vector<float> arrayBeat;          // beats after the section filter
    std::vector<float> arrayBeatFilter;    // kept beats after the gap filter
    std::vector<float> distanceBeat;       // gaps
    std::vector<DetailPlatformBeat> listDetailPlatform;
    std::vector<std::int32_t> listIdPlatform;  // free choices when the configuration is off
    std::int32_t idPlatformTest = 0;
    std::int32_t idPlatformNextCuaso = 0;
    bool checkAutoIdNextCuaSo = false;
    std::int32_t idPlatformNextTvan = 0;
    bool checkAutoIdNext = false;
    std::int32_t idPlatformDatbiet = 0;
    std::vector<std::string> _wordItem;
    bool _isItemChar = true;
    std::int32_t idPlatformItemChar = 0;
    std::int32_t showItemChar = 0;

    static DetailPlatformBeat GetDetailPlatform(std::int32_t id, bool isSpawn, bool isAction, float timeRun,
                                                float timePre, float timeNext, bool isBeat,
                                                std::shared_ptr<std::vector<float>> timeBeatSync);
    void RemoveIdPlatform(std::int32_t id);

    // Step 1: parse `beat` into arrayBeat. False (arrayBeat empty) with `error` set on a bad field.
    bool parseBeats(std::string_view beat, const BeatSection& section, std::string* error);
    // Steps 2 and 4: the gap filter into arrayBeatFilter and the gaps into distanceBeat, both measured
    // from `from` for the first beat.
    void filterAndGaps(float from);
    // Step 5: builds listDetailPlatform from distanceBeat.
    void planLevel(const PlanContext& ctx);

    // Indices into arrayBeatFilter of the kept beats the plan misses: beats that are neither inside an
    // action nor within `tolerance` seconds of a plain platform's end, an action's beat moment or an
    // action's end, with the slots laid end to end as the placement lays them. `strict`: an action's
    // end does not count, the beat needs its own platform (and star).
    std::vector<std::size_t> beatsOffThePlan(double tolerance = 1e-3, bool strict = false) const;

private:
    std::int32_t chooseId(const PlanContext& ctx);
    void takeOut(const PlanContext& ctx, std::int32_t id);
    PieceTiming timingOf(const PlanContext& ctx, std::int32_t& id);
    void addPlain(float run);
    void applyLeadIn(std::size_t actionIndex, float leadIn);
    float runSinceLastAction() const;
};
