#pragma once
// The animation timing of a level piece: how long its action lasts and its lead-in, the time from the
// piece's start to its beat moment. The level planner reads it to put the beat moment on a beat.
#include <memory>
#include <vector>

#include "engine/core/component.h"

class GetInfoAnimation : public sb::ComponentOf<GetInfoAnimation> {
public:
    static constexpr const char* kTypeName = "GetInfoAnimation";

    bool canEditOnRemote = false;  // the lead-in may be replaced from "Offset_Animation_Sync"
    int idRemote = 0;              // the piece's id in that configuration
    float timeAnim = 0;            // seconds the action lasts (a placed beat platform: its run time)
    float timeBeat = 0;            // lead-in seconds
    // Beat times inside the action, set on the placed piece from the level plan. Shared with the plan
    // slot and rebased in place by the piece's markers.
    std::shared_ptr<std::vector<float>> timeBeatSync = std::make_shared<std::vector<float>>();

    GetInfoAnimation() = default;
    // A copy owns its own list: copies of a template must not share the template's.
    GetInfoAnimation(const GetInfoAnimation& o);

    void reflect(sb::Fields& f) override;
};

// Beat lists of the pieces and their markers. A copied component owns a copy of the list: copies of a
// template must not share the template's.
std::shared_ptr<std::vector<float>> ownBeatTimes(const std::shared_ptr<std::vector<float>>& times);
// Binds the field "timeBeatSync" to the list, making an empty one when there is none.
void reflectBeatTimes(sb::Fields& f, std::shared_ptr<std::vector<float>>& times);

// Subtracts the first time from every time, in place (a second call changes nothing).
void rebaseBeatTimes(std::vector<float>& times);

// The beat times of the piece holding `c` (the nearest GetInfoAnimation above c's object), rebased and
// shared with the piece. Null, with a warning, when no piece timing is above it.
std::shared_ptr<std::vector<float>> rebasedPieceBeats(sb::Component& c);
