#pragma once
// A police runner of a chase: it runs behind the runner, tracks the runner's sideways position while
// it follows, shows its warning marker and dodge arrows, and on its attempt casts a short grab ray
// towards `point`. Its manager drives the chase; the rest is called by name from the events of the
// police's "Catch" clip. `CopController` serves the normal chase, `CopController1` the hand-sync one.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/routine/routine.h"

namespace sb {
class Animator;
}
class ManagerCop;
class ManagerCop1;

namespace police {
// Every catch of the run, for the run summary: how many there were and which obstacle the last one was.
int catchCount();
const std::string& lastCatchObstacle();
void resetCatchesForTests();

// The grab lines of the police whose attempt is on (between "Catch" and their grab test): the
// automatic player steers out of them.
struct GrabLine {
    float x;       // world x of the ray
    float z0, z1;  // world z it covers
};
void grabLines(std::vector<GrabLine>& out);

// World boxes of the parts of every police figure that is shown, for the camera to see past them.
struct FigureBox {
    sb::Vec3 lo, hi;
};
void figureBoxes(std::vector<FigureBox>& out);
// The same, leaving out figures with no part between world z `z0` and `z1` (some whose parts only
// touch that range may still be listed).
void figureBoxesBetween(float z0, float z1, std::vector<FigureBox>& out);
}  // namespace police

class CopController : public sb::ComponentOf<CopController> {
public:
    static constexpr const char* kTypeName = "CopController";

    sb::Ref<sb::Transform> target;  // the runner's animated model
    bool isRun = false;
    int idPolice = 0;
    float speed = 1.5f;     // base speed, units/s
    sb::Ref<sb::Transform> point;  // the grab ray aims from the police towards it
    sb::Ref<sb::Animator> anim;
    int layerMask = 0;
    sb::Ref<sb::GameObject> muitenLeft;
    sb::Ref<sb::GameObject> muitenRight;
    sb::Ref<sb::GameObject> smoke;
    sb::Ref<sb::GameObject> CanhBao;
    sb::Ref<sb::GameObject> Emoji;
    sb::Ref<sb::Animator> animCanhBao;
    sb::Ref<ManagerCop> manager;
    float speedRun = 1.1f;  // current forward speed, units/s
    sb::Vec3 origin{0};
    bool ShowCanhBao = false;
    bool follow = false;
    bool isCatch = false;
    bool attempt = false;  // between the manager's "Catch" and the grab test
    int groundMask = 1 << 8;  // roofs the police run on ("Ground")

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void update() override;
    void onDestroy() override;

    void StartRun();
    void CatchPlayer();
    void stop();
    void CanhBaoShow();
    void ShowArrow();
    void StartSlow();
    void animPlayer();
    void ShootRaycast();
    void CamNgieng();
    void Cambt();
    void StopRun();
    void Delay() {}
    void ResetDefault();

    // Takes the start values now if start() has not run yet (the police wake hidden).
    void ensureStarted();

private:
    sb::Routine speedPolice();
    sb::Routine tattranh();
    bool started_ = false;
    bool inChase_ = false;  // both variants sit on one police: only the driven one answers the clip's events
};

class CopController1 : public sb::ComponentOf<CopController1> {
public:
    static constexpr const char* kTypeName = "CopController1";

    int idPolice = 0;
    sb::Ref<sb::Transform> target;
    bool isRun = false;
    float speed = 1.5f;  // current forward speed, units/s
    sb::Ref<sb::Transform> point;
    sb::Ref<sb::Animator> anim;
    int layerMask = 0;
    sb::Ref<sb::GameObject> muitenLeft;
    sb::Ref<sb::GameObject> muitenRight;
    sb::Ref<sb::GameObject> smoke;
    sb::Ref<sb::GameObject> CanhBao;
    sb::Ref<sb::Animator> animCanhBao;
    sb::Ref<sb::GameObject> emojiMarker;  // the emoji over this police (shown by the manager)
    sb::Vec3 origin{0};
    bool blCanhBaoShow = false;
    sb::Ref<ManagerCop1> manager;
    bool follow = false;
    bool isCatch = false;
    bool attempt = false;
    int groundMask = 1 << 8;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void update() override;
    void onDestroy() override;

    void StartRun();
    void CatchPlayer();
    void stop();
    void CanhBaoShow();
    void ShowArrow() {}
    void StartSlow();
    void animPlayer();
    void ShootRaycast();
    void CamNgieng();
    void Cambt() {}
    void camBt1();
    void StopRun();
    void Delay();
    void endGame();
    void ResetDefault();

    void ensureStarted();

private:
    sb::Routine speedPolice();
    sb::Routine tattranh();
    bool started_ = false;
    bool inChase_ = false;  // both variants sit on one police: only the driven one answers the clip's events
};
