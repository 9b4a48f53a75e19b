#include "game/level/level_planner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/fields_typed.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "game/level/level_config.h"

void DetailPlatformBeat::reflect(sb::Fields& f) {
    f.field("idPlatform", idPlatform);
    f.field("isAction", isAction);
    f.field("isSpawn", isSpawn);
    f.field("timeRun", timeRun);
    f.field("timePre", timePre);
    f.field("timeNext", timeNext);
    f.field("isBeat", isBeat);
    std::vector<float> sync = timeBeatSync ? *timeBeatSync : std::vector<float>{};
    f.field("timeBeatSync", sync);
    if (timeBeatSync) *timeBeatSync = sync;
    else if (!sync.empty()) timeBeatSync = std::make_shared<std::vector<float>>(std::move(sync));
}

bool LevelPlanner::isRecordingAction(std::int32_t id) {
    switch (id) {
        case 21: case 22: case 23: case 24: case 26: case 27: case 36: return true;
        default: return false;
    }
}

std::int32_t LevelPlanner::nextBoardId(std::int32_t id) {
    switch (id) {
        case 0: return 32;
        case 32: return 33;
        case 33: return 34;
        case 34: return 35;
        case 35: return 11;
        case 11: return 12;
        case 12: return 13;
        case 13: return 0;
        default: return id;
    }
}

std::int32_t LevelPlanner::nextWindowId(std::int32_t id) {
    switch (id) {
        case 0: return kWindow2;
        case kWindow2: return kWindowEnd;
        case kWindowEnd: return 0;
        default: return id;
    }
}

DetailPlatformBeat LevelPlanner::GetDetailPlatform(std::int32_t id, bool isSpawn, bool isAction, float timeRun,
                                                   float timePre, float timeNext, bool isBeat,
                                                   std::shared_ptr<std::vector<float>> timeBeatSync) {
    DetailPlatformBeat d;
    d.idPlatform = id;
    d.isSpawn = isSpawn;
    d.isAction = isAction;
    d.timeRun = timeRun;
    d.timePre = timePre;
    d.timeNext = timeNext;
    d.isBeat = isBeat;
    d.timeBeatSync = std::move(timeBeatSync);
    return d;
}

void LevelPlanner::RemoveIdPlatform(std::int32_t id) {
    auto it = std::find(listIdPlatform.begin(), listIdPlatform.end(), id);
    if (it != listIdPlatform.end()) listIdPlatform.erase(it);
}

bool LevelPlanner::parseBeats(std::string_view beat, const BeatSection& section, std::string* error) {
    auto r = parseBeatString(beat, section);
    if (!r.ok()) {
        if (error) *error = r.error;
        arrayBeat.clear();
        return false;
    }
    arrayBeat.insert(arrayBeat.end(), r.beats.begin(), r.beats.end());
    return true;
}

void LevelPlanner::filterAndGaps(float from) {
    arrayBeatFilter = filterBeatGaps(arrayBeat, minDistanceBeat, from);
    distanceBeat = beatGaps(arrayBeatFilter, from);
}

void LevelPlanner::addPlain(float run) {
    listDetailPlatform.push_back(GetDetailPlatform(0, true, false, run, 0, 0, true, nullptr));
}

std::int32_t LevelPlanner::chooseId(const PlanContext& ctx) {
    if (ctx.config && ctx.config->getEnable()) return ctx.config->getRandomId(ctx.level);
    if (listIdPlatform.empty()) return 0;  // nothing to choose from: a plain platform
    const int k = sb::random().range(0, static_cast<int>(listIdPlatform.size()));
    return listIdPlatform[static_cast<std::size_t>(k)];
}

void LevelPlanner::takeOut(const PlanContext& ctx, std::int32_t id) {
    if (ctx.config && ctx.configComponentEnabled) ctx.config->removeId(ctx.level, id);
    else RemoveIdPlatform(id);
}

PieceTiming LevelPlanner::timingOf(const PlanContext& ctx, std::int32_t& id) {
    if (ctx.timing) {
        if (auto t = ctx.timing(id)) return *t;
        sb::log::error("level plan: no level piece has id " + std::to_string(id) + "; a plain platform is planned instead");
        id = 0;
        if (auto t = ctx.timing(0)) return *t;
    }
    return {};
}

// Puts the action's beat moment on the end of the slot before it by taking `leadIn` seconds of running
// away from the slots before it. The slot before is measured by its own run time: when it is the
// shortened tail of an earlier action, its full gap would move this action (and every beat after it)
// late by that action's tail.
void LevelPlanner::applyLeadIn(std::size_t actionIndex, float leadIn) {
    if (actionIndex == 0) return;
    auto& before = listDetailPlatform[actionIndex - 1];
    if (before.timeRun >= leadIn) {
        before.timeRun -= leadIn;
        return;
    }
    before.isSpawn = false;
    float r = leadIn - before.timeRun;
    std::size_t j = actionIndex - 1;
    while (j > 0) {
        --j;
        auto& slot = listDetailPlatform[j];
        if (slot.isAction) {
            // The room check keeps this from happening; an action is never shortened.
            if (r > kTimeTolerance)
                sb::log::warning("level plan: the lead-in of the piece at slot " + std::to_string(actionIndex) +
                                 " would cut into the piece at slot " + std::to_string(j));
            return;
        }
        if (r > slot.timeRun) {
            slot.isSpawn = false;
            r -= slot.timeRun;
            continue;
        }
        slot.timeRun -= r;
        return;
    }
    sb::log::warning("level plan: the lead-in of the piece at slot " + std::to_string(actionIndex) +
                     " is longer than the run before it");
}

// Seconds of plain running planned after the last action (everything planned when there is none).
float LevelPlanner::runSinceLastAction() const {
    float run = 0;
    for (std::size_t k = listDetailPlatform.size(); k > 0; --k) {
        const auto& slot = listDetailPlatform[k - 1];
        if (slot.isAction) return run;
        run += slot.timeRun;
    }
    return std::numeric_limits<float>::infinity();
}

void LevelPlanner::planLevel(const PlanContext& ctx) {
    idPlatformNextCuaso = 0;
    idPlatformNextTvan = 0;
    const std::size_t n = distanceBeat.size();
    listDetailPlatform.reserve(listDetailPlatform.size() + n + n / 4);
    std::size_t i = 0;
    while (i < n) {
        if (i < static_cast<std::size_t>(kFirstPlainSteps)) {
            addPlain(distanceBeat[i]);
            ++i;
            continue;
        }

        std::int32_t id = chooseId(ctx);
        if (idPlatformTest != 0) id = idPlatformTest;
        if (idPlatformNextCuaso != 0) id = idPlatformNextCuaso;
        if (id == kWindowStart || checkAutoIdNextCuaSo) {
            checkAutoIdNextCuaSo = true;
            idPlatformNextCuaso = nextWindowId(idPlatformNextCuaso);
            takeOut(ctx, id);
        }
        if (idPlatformNextTvan != 0) id = idPlatformNextTvan;
        if (id == kBoardStart || checkAutoIdNext) {
            checkAutoIdNext = true;
            idPlatformNextTvan = nextBoardId(idPlatformNextTvan);
            takeOut(ctx, id);
        }
        if (ctx.config && ctx.configComponentEnabled) ctx.config->removeId(ctx.level, id);

        if (_isItemChar && !checkAutoIdNextCuaSo && !checkAutoIdNext) {
            const float t = arrayBeat[i];
            const float L = ctx.totalMusic;
            if (t >= L / 3 && showItemChar == 0) {
                id = idPlatformItemChar;
                showItemChar = 1;
            }
            if (t >= L * 0.5f && showItemChar == 1) {
                id = idPlatformItemChar;
                showItemChar = 2;
            }
            if (t >= L * 0.5f + L / 3 && showItemChar == 2) {
                id = idPlatformItemChar;
                showItemChar = 3;
            }
        }

        sb::log::info("idPlatform instance = " + std::to_string(id));
        const PieceTiming timing = timingOf(ctx, id);
        const float B = timing.timeBeat;
        const float A = timing.timeAnim;
        const float T = A - B;

        // Room check: enough running since the last action to take the lead-in from. The count
        // carries over when a platform is added (slots after the action count again), so it also
        // needs the running really there to hold the lead-in: otherwise the lead-in would cut into
        // that action, which is still laid at its full length, and every later landing comes late.
        bool ended = false;
        float rem = B;
        std::size_t k = listDetailPlatform.size() - 1;
        while (true) {
            if (listDetailPlatform[k].isAction) break;
            rem -= listDetailPlatform[k].timeRun;
            const bool counted = rem <= -1 || k - 1 == 0;
            if (counted && runSinceLastAction() >= B - kTimeTolerance) break;
            if (counted || listDetailPlatform[k - 1].isAction) {
                addPlain(distanceBeat[i]);
                ++i;
                if (i >= n) {
                    ended = true;
                    break;
                }
                k = listDetailPlatform.size() - 1;
                continue;
            }
            --k;
        }
        if (ended) break;

        if (id == kWindowEnd) checkAutoIdNextCuaSo = false;
        if (id == kBoardEnd) checkAutoIdNext = false;
        const std::size_t actionIndex = listDetailPlatform.size();
        listDetailPlatform.push_back(GetDetailPlatform(id, true, true, A, B, T, false, nullptr));
        const bool recording = isRecordingAction(id);
        if (recording) idPlatformDatbiet = static_cast<std::int32_t>(actionIndex);

        applyLeadIn(actionIndex, B);

        // Tail: the run from the action's end to the next beat, skipping beats that fall inside it.
        if (i >= n) break;
        // A gap as long as the tail, give or take float rounding, still gets its beat platform.
        if (distanceBeat[i] >= T - kTimeTolerance) {
            addPlain(std::max(0.f, distanceBeat[i] - T));
            ++i;
            continue;
        }
        ++i;
        if (i >= n) break;
        auto inside = std::make_shared<std::vector<float>>();
        float r = T - distanceBeat[i - 1];
        while (r > distanceBeat[i] + kTimeTolerance) {
            listDetailPlatform.push_back(GetDetailPlatform(0, false, false, 0, 0, 0, false, nullptr));
            ++i;
            sb::log::info("sinh timeBeatSync Bỏ qua sau: = " + std::to_string(i));
            if (i >= n) {
                ended = true;
                break;
            }
            r -= distanceBeat[i - 1];
            if (recording) inside->push_back(arrayBeatFilter[i]);
        }
        if (ended) break;
        if (recording) listDetailPlatform[static_cast<std::size_t>(idPlatformDatbiet)].timeBeatSync = inside;
        addPlain(std::max(0.f, distanceBeat[i] - r));
        ++i;
    }
}

std::vector<std::size_t> LevelPlanner::beatsOffThePlan(double tolerance, bool strict) const {
    std::vector<std::size_t> off;
    if (arrayBeatFilter.empty() || distanceBeat.empty()) return off;
    std::vector<double> marks;                     // run-clock times the plan puts on a beat
    std::vector<std::pair<double, double>> inside;  // actions, start to end
    double clock = 0;
    for (const auto& slot : listDetailPlatform) {
        if (!slot.isSpawn) continue;
        const double start = clock;
        // The placement lays an action at its piece's full length, whatever its slot's run says.
        clock += slot.isAction ? static_cast<double>(slot.timePre) + slot.timeNext : slot.timeRun;
        if (slot.isAction) {
            marks.push_back(start + slot.timePre);
            inside.emplace_back(start, clock);
            if (!strict) marks.push_back(clock);
        } else {
            marks.push_back(clock);
        }
    }
    // The run clock is 0 where the first gap is measured from.
    const double from = static_cast<double>(arrayBeatFilter[0]) - distanceBeat[0];
    for (std::size_t k = 0; k < arrayBeatFilter.size(); ++k) {
        const double t = arrayBeatFilter[k] - from;
        const bool marked = std::any_of(marks.begin(), marks.end(), [&](double m) { return std::abs(m - t) <= tolerance; });
        const bool covered = std::any_of(inside.begin(), inside.end(), [&](const auto& a) {
            return t > a.first + tolerance && t < a.second - tolerance;
        });
        if (!marked && !covered) off.push_back(k);
    }
    return off;
}
