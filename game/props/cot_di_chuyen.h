#pragma once
// A pole that swings from side to side over a gap. Each leg heads for one end point for 5 s but turns
// back after 2 s, so the pole settles into a swing around the middle of its range. A fall of the runner
// pauses it (`PauseCot`); a continued run starts it again (`ContinueCot`).
#include "engine/core/component.h"
#include "engine/routine/routine.h"
#include "game/core/event_dispatcher.h"

class CotDiChuyen : public sb::ComponentOf<CotDiChuyen> {
public:
    static constexpr const char* kTypeName = "CotDiChuyen";

    float minX = 0;  // world x of the left end point
    float maxX = 0;  // world x of the right end point
    float target = 0;  // the end point of the current leg
    bool left = false;  // start towards minX

    // Seconds of one leg's tween and of the wait before it turns.
    static constexpr float kLegTween = 5.f;
    static constexpr float kLegTurn = 2.f;

    CotDiChuyen() = default;
    CotDiChuyen(const CotDiChuyen& o)
        : sb::ComponentOf<CotDiChuyen>(o), minX(o.minX), maxX(o.maxX), target(o.target), left(o.left) {}

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void onDestroy() override;

    void Stop();
    void ContinueCot();
    bool moving() const;

private:
    sb::Routine Move();
    sb::RoutineId move_ = 0;
    Observer::EventCallback onPause_;
    Observer::EventCallback onContinue_;
};
