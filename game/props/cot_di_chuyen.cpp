#include "game/props/cot_di_chuyen.h"

#include "engine/core/world.h"
#include "engine/tween/tween.h"

void CotDiChuyen::reflect(sb::Fields& f) {
    f.field("minX", minX);
    f.field("maxX", maxX);
    f.field("target", target);
    f.field("left", left);
}

void CotDiChuyen::operations(sb::Operations& ops) {
    ops.add("Stop", [this] { Stop(); });
    ops.add("ContinueCot", [this] { ContinueCot(); });
}

void CotDiChuyen::start() {
    target = left ? minX : maxX;
    move_ = sb::startRoutine(*this, Move());
    auto& bus = Observer::EventDispatcher::Instance();
    onPause_ = Observer::makeCallback([this](const std::any&) { Stop(); });
    onContinue_ = Observer::makeCallback([this](const std::any&) { ContinueCot(); });
    bus.RegisterListener(EventID::PauseCot, onPause_);
    bus.RegisterListener(EventID::ContinueCot, onContinue_);
}

void CotDiChuyen::onDestroy() {
    if (!Observer::EventDispatcher::HasInstance()) return;
    auto& bus = Observer::EventDispatcher::Instance();
    if (onPause_) bus.RemoveListener(EventID::PauseCot, onPause_);
    if (onContinue_) bus.RemoveListener(EventID::ContinueCot, onContinue_);
}

sb::Routine CotDiChuyen::Move() {
    while (true) {
        sb::tween::moveX(transform(), target, kLegTween).ease(sb::Ease::Linear);
        co_await sb::WaitForSeconds{kLegTurn};
        target = target == minX ? maxX : minX;
    }
}

bool CotDiChuyen::moving() const { return move_ && sb::routines().running(move_); }

// Only this pole's own motion stops: the runner's fall, the camera and the other poles keep their tweens.
void CotDiChuyen::Stop() {
    sb::stopAllRoutines(*this);
    move_ = 0;
    sb::tween::kill(transform());
}

// A continue after a death that paused nothing must not start a second chain beside the running one.
void CotDiChuyen::ContinueCot() {
    if (moving()) return;
    move_ = sb::startRoutine(*this, Move());
}
