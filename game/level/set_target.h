#pragma once
// The anchors of an action, on the action's trigger (a child of the level piece). The contact handler
// reads them; when started with `syncBeat` it lays a star on every beat that falls inside the action.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"

class SetTarget : public sb::ComponentOf<SetTarget> {
public:
    static constexpr const char* kTypeName = "SetTarget";

    sb::Ref<sb::Transform> targetStart;    // start anchor; origin of the beat markers
    sb::Ref<sb::Transform> targetEnd;
    sb::Ref<sb::Transform> targetEndStar;  // end of the line of markers
    sb::Ref<sb::Transform> targetLon;      // roll or landing anchor
    float timeJump = 0;                    // seconds, hand-sync action duration
    float highJump = 0;                    // jump height
    sb::Ref<sb::Transform> mocLoi, tayCam, playerDuDen, enduDay;  // rope-swing anchors
    bool syncBeat = false;
    bool changePos = false;
    sb::Ref<sb::GameObject> star;          // marker template
    bool checkPlatformColum = false;       // move the first three children onto the beats instead
    std::shared_ptr<std::vector<float>> timeBeatSync = std::make_shared<std::vector<float>>();
    sb::Vec3 pointAlongDirection{0};
    float offset = 0.1f;        // units before the first marker
    float distinceBeat = 0;     // seconds: a closer beat gets no marker
    float speedPlatform = 2.02f;  // units per second of beat time
    sb::Vec3 temp{0};
    sb::Vec3 difference{0};
    sb::Vec3 directionOnly{0};

    SetTarget() = default;
    SetTarget(const SetTarget& o);

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;

    void instanceBeat();
    void OffObject();

    // The marker point for a rebased beat time.
    sb::Vec3 pointFor(float t) const { return temp + directionOnly * (offset - t * speedPlatform); }

    // The end of OffObject, 2 s later.
    void hidePiece();
};
