#pragma once
// The chase managers on a "police" trigger: a touch starts a fixed timetable in which the three police
// runners appear behind the runner and, one after another, each gets one catch attempt with a warning
// marker before it. `ManagerCop` runs the normal chase, `ManagerCop1` the hand-sync one; a trigger
// that works in both modes carries both.
//
// A chase outlives its piece (the level hides a piece 6 units behind the runner; a chase lasts 10 s or
// more): it takes its trigger, with the police under it, out of the piece while it runs and puts it
// back when the police are reset. Only one chase runs at a time: a touch of any police trigger while
// one runs is ignored (except that the running chase's own trigger still clears `isActive`).
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/routine/routine.h"
#include "game/core/event_dispatcher.h"

namespace sb {
class Animator;
}
class CopController;
class CopController1;

namespace police {
// The chase that runs now (either variant), or null.
sb::Component* runningChase();
}  // namespace police

// What both managers share: the police list, the trip out of the piece and the continue reset.
class ChaseBase {
protected:
    void leavePiece(sb::Component& self);
    void backToPiece(sb::Component& self);
    std::string pieceName(const sb::Component& self) const;
    sb::Ref<sb::Transform> homeParent_;
    sb::Vec3 homePos_{0};
    sb::Quat homeRot_{1, 0, 0, 0};
    bool away_ = false;
};

class ManagerCop : public sb::ComponentOf<ManagerCop>, private ChaseBase {
public:
    static constexpr const char* kTypeName = "ManagerCop";

    std::vector<sb::Ref<sb::GameObject>> Police = std::vector<sb::Ref<sb::GameObject>>(3);
    bool isActive = false;
    std::vector<sb::Ref<CopController>> copController = std::vector<sb::Ref<CopController>>(3);
    std::vector<sb::Ref<sb::Animator>> anim = std::vector<sb::Ref<sb::Animator>>(3);
    int idPolice = 0;

    ManagerCop() = default;
    ManagerCop(const ManagerCop& o);

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void onDestroy() override;

    void ActiveCop();
    void show();
    void showNhanDoi();
    void stopRunPolice();
    void resetAllPolice(int id);
    // The police are home again: the trigger goes back into its piece.
    void policeHome();
    bool chasing() const { return chasing_; }
    // The obstacle a catch names: the police piece.
    std::string obstacleName() const { return pieceName(*this); }

    sb::Routine CatchPlayer();
    sb::Routine CatchPlayer1();
    sb::Routine CatchPlayer2();
    sb::Routine tangtoc2police(int id, float ofset);

private:
    void bind();
    void attempt(int id);  // steps 3 to 5 of an attempt, without the final wait
    sb::Routine attemptSteps(int id);
    void endChase();
    void onContinue();
    bool chasing_ = false;
    Observer::EventCallback onContinue_;
};

class ManagerCop1 : public sb::ComponentOf<ManagerCop1>, private ChaseBase {
public:
    static constexpr const char* kTypeName = "ManagerCop1";

    std::vector<sb::Ref<sb::GameObject>> Police = std::vector<sb::Ref<sb::GameObject>>(3);
    bool isActive = false;
    std::vector<sb::Ref<CopController1>> copController = std::vector<sb::Ref<CopController1>>(3);
    std::vector<sb::Ref<sb::Animator>> anim = std::vector<sb::Ref<sb::Animator>>(3);
    int idPolice = 0;
    int dem = 0;
    sb::Ref<sb::GameObject> hint;  // the runner's dodge hint; found under the runner's body by name when unset

    ManagerCop1() = default;
    ManagerCop1(const ManagerCop1& o);

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void onDestroy() override;

    void ActiveCop();
    void show();
    void showNhanDoi();
    void stopRunPolice();
    void resetAllPolice(int id);
    void policeHome();
    bool chasing() const { return chasing_; }
    // The obstacle a catch names: the police piece.
    std::string obstacleName() const { return pieceName(*this); }

    sb::Routine CatchPlayer();
    sb::Routine CatchPlayer1();
    sb::Routine CatchPlayer2();
    sb::Routine tangtoc2police();
    sb::Routine tangtoc2police1();

private:
    void bind();
    void runnerHint();
    sb::Routine attemptSteps(int id);
    void endChase();
    bool chasing_ = false;
};
