#include "game/props/control_can_cau.h"

#include "engine/tween/tween.h"
#include "game/run/run_stats.h"

void ControlCanCau::reflect(sb::Fields& f) {
    f.field("Cau", Cau);
    f.field("Day", Day);
}

void ControlCanCau::operations(sb::Operations& ops) {
    ops.add("ResetCau", [this] { ResetCau(); });
    ops.addFloat("MoveCau", [this](float t) { MoveCau(t); });
}

void ControlCanCau::MoveCau(float timeMove) {
    runstats::countAction(kTypeName);
    if (Cau) sb::tween::localMoveY(Cau->transform(), kTopY, timeMove).ease(sb::Ease::Linear);
    if (!Day) return;
    sb::Ref<ControlCanCau> self(this);
    sb::tween::scaleY(Day->transform(), kRopeY, timeMove).ease(sb::Ease::Linear).onComplete([self] {
        if (self) sb::startRoutine(*self, self->delay());
    });
}

sb::Routine ControlCanCau::delay() {
    co_await sb::WaitForSeconds{2.0};
    ResetCau();
}

// The rope goes back to its stowed length along y only: a rope scaled to nothing on every axis would
// come back as a flat sliver when it pays out next time.
void ControlCanCau::ResetCau() {
    sb::stopAllRoutines(*this);
    if (Cau) {
        sb::tween::kill(Cau->transform());
        sb::Vec3 p = Cau->transform().localPosition();
        Cau->transform().setLocalPosition({p.x, kHomeY, p.z});
    }
    if (Day) {
        sb::tween::kill(Day->transform());
        sb::Vec3 s = Day->transform().localScale();
        Day->transform().setLocalScale({s.x, 0.f, s.z});
    }
}
