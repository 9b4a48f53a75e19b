#pragma once
// On a child of a level piece: moves its first transform along the beats recorded for the piece.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"

class SyncBeatPlatform : public sb::ComponentOf<SyncBeatPlatform> {
public:
    static constexpr const char* kTypeName = "SyncBeatPlatform";

    std::vector<sb::Ref<sb::Transform>> listPos;  // at least two: what moves, and where the line points from
    std::shared_ptr<std::vector<float>> timeBeatSync = std::make_shared<std::vector<float>>();
    sb::Vec3 pointAlongDirection{0};
    float offset = 0.1f;
    float distinceBeat = 0;
    float speedPlatform = 2.02f;

    SyncBeatPlatform() = default;
    SyncBeatPlatform(const SyncBeatPlatform& o);

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void instanceBeat();
};
