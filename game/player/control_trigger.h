#pragma once
// The runner's contact handler. Each trigger the runner touches is dispatched on its tag in three
// stages: fatal and winning contacts (always), actions (only while the run is live) and pickups
// (always). It also owns the runner's animator, the plain jumps, the ground check with the fall, the
// checkpoint record and the pickups' power-ups.
//
// Each action family has its own file, which also routes the family's tags (dispatchJump and so on):
// control_trigger_jumps.cpp, _slides.cpp, _props.cpp, _poles.cpp, _rope.cpp, _pickups.cpp. Their
// durations are named in action_times.h.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/routine/routine.h"
#include "engine/tween/tween.h"
#include "game/core/component_singleton.h"

namespace sb {
class Animator;
class Rigidbody;
class Collider;
}  // namespace sb
class MeterController;
class SetTarget;

class ControlTrigger : public ComponentSingleton<ControlTrigger> {
public:
    static constexpr const char* kTypeName = "ControlTrigger";

    sb::AnimationCurve curveJump;
    sb::Ref<sb::Animator> _anim;
    sb::Ref<sb::Transform> targetRaycast;
    sb::Ref<sb::Transform> targetStar;
    sb::Ref<sb::Transform> posStarEat;
    sb::Ref<sb::GameObject> fxStar;  // templates (pooled)
    sb::Ref<sb::GameObject> fxTrampoline;
    sb::Ref<sb::GameObject> fxnamChamandTuiSao;
    sb::Ref<sb::GameObject> fxSpeedNhay;
    sb::Ref<sb::GameObject> fxroiTudo;
    sb::Ref<sb::GameObject> fxSpeedRun;
    sb::Ref<sb::Rigidbody> rigi;
    int layerMask = 0;  // layers that count as ground
    sb::Ref<sb::GameObject> objectVan;
    sb::Ref<sb::GameObject> fxFire1;
    sb::Ref<sb::GameObject> fxFire2;
    sb::Ref<sb::GameObject> objectDu;
    bool isTruotvan = false;
    sb::Ref<sb::GameObject> emojiTriggerCop;
    sb::Ref<sb::GameObject> emojiTriggerCop2;
    sb::Ref<sb::GameObject> emojiDie;
    sb::Ref<sb::GameObject> ShadowPlayer;
    sb::Ref<MeterController> meterController;
    sb::Ref<sb::GameObject> effJump;  // template
    sb::Vec3 origin{0};
    int layerStar = 0;  // layers of pickable stars
    bool namCham = false;
    int idVuotRao = 1;
    int idNhayXa = 1;
    std::vector<sb::Vec3> waypoints = std::vector<sb::Vec3>(4);
    sb::Ref<sb::GameObject> temp;
    sb::Vec3 postarget{0};
    std::vector<sb::Vec3> arrayTruot = std::vector<sb::Vec3>(6);
    sb::Ref<sb::GameObject> objCopRunDie;  // template
    sb::Ref<sb::GameObject> objCopRun;
    sb::Ref<sb::Transform> posCop;
    sb::RoutineId powerRoutine = 0;
    sb::RoutineId boardRoutine_ = 0;  // the board's timer
    bool x2 = false;
    float timeMusic = 0;  // seconds of music at the last checkpoint
    sb::Vec3 posSave{0};

    // Run statistics (not editor data): the last fatal or winning contact and the stars eaten.
    std::string lastEndTag;
    std::string lastEndObstacle;
    int endContacts = 0;
    int starsEaten = 0;
    int starsDoubled = 0;
    float magnetSeconds = 0;  // how long the last magnet of the run lasted (0: none eaten)
    int bagsEaten = 0;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void update() override;
    void onTriggerEnter(sb::Collider& other) override;
    const sb::GameObject* lastContact_ = nullptr;  // identity only, never read through
    std::int64_t lastContactFrame_ = -1;

    // ---- run ----
    void StartGame();
    void SaveContinue(const sb::Vec3& pos);
    void ReadyContinue();
    void ResetAllAnim();

    // An action's timed moves are under way (its end not reached yet).
    bool actionUnderWay() const { return actionClock_ >= 0; }

    // The whole dispatch for one touched trigger object.
    void dispatch(sb::GameObject& other);

    // ---- plain jumps, ground check, fall ----
    void Jump(const sb::Vec3& posJump);
    void JumpBuildings(const sb::Vec3& posJump, const sb::Vec3& posLan);
    void JumpXuongThap(const sb::Vec3& posJump, const sb::Vec3& posLan, float highJump);
    bool raycast();
    void NgaTrenCao(const std::string& nameObstacle);
    void copRunToDie();

    // ---- pickups ----
    void RaycastStar();
    void SphereRaycast();
    void EatStar(sb::GameObject& star);
    void realoadItemChar();

    // ---- actions of the obstacle families ----
    void AnimVuotRao(const sb::Vec3& target);
    void AnimVuotRao(const sb::Vec3& target, int idAnim);
    void WallClimb(const sb::Vec3& posLayDa);
    void NhayXuongTrampoline(const sb::Vec3& posLayDa, const sb::Vec3& posJump, float highJump);
    void NhayTrampoline(sb::GameObject& target);
    void NhayLenTuTrampoline(const sb::Vec3& posJump, const sb::Vec3& posLonDuoiDat);
    void ActionTruotMang(const sb::Vec3& target, float time);
    void ActionTruotMang(const sb::Vec3& targetStart, const sb::Vec3& target, float time);
    void ActionTruotDai(const sb::Vec3& target, float time);
    void ActionTruotDai(const sb::Vec3& targetStart, const sb::Vec3& target, float time);
    void WindowJump(const sb::Vec3& pos1, const sb::Vec3& pos2, const sb::Vec3& pos3, const sb::Vec3& pos4,
                    const sb::Vec3& pos5, const sb::Vec3& posEnd);
    void CotDiChuyenAuto(sb::GameObject& platform);
    void ChayTrenTuong(const sb::Vec3& posEndJump, const sb::Vec3& posEndRun, const sb::Vec3& posEnd);
    void NhayXa(const sb::Vec3& posLayDa, const sb::Vec3& posJump, const sb::Vec3& posLan);
    void NhayXa(const sb::Vec3& posLayDa, const sb::Vec3& posJump, const sb::Vec3& posLan, int idAnim);
    void Slide(const sb::Vec3& posEnd);
    void DuCanCau(const sb::Vec3& posLayDa, const sb::Vec3& posEnd);
    void CanCauDi(sb::GameObject& cancau);
    void NhayNghieng(sb::GameObject& target);
    void NhayDu(sb::GameObject& target);
    void ActionTruotVan();
    void delaySlide();
    void tesst();
    sb::Routine delayCheck(float time);
    sb::Routine delayTruotVan(float seconds);
    inline static const std::vector<int> kBoardChain = {32, 33, 34, 35, 11, 12, 13};  // after the pickup
    void RoiTuDo(sb::Transform& posLayDa, sb::Transform& posEnd, sb::Transform& posLon);
    void CotDiChuyen3(sb::Transform& pos1, sb::Transform& pos2, sb::Transform& pos3, sb::Transform& posEnd);
    // A continue takes the runner off the rope and sends the hook home.
    void leaveRope();
    static float parachuteGlide();
    static constexpr int kParachuteItem = 2;  // the upgrade item that times the glide
    void TruotVanJump(sb::GameObject& target);
    sb::Routine delayDuDay(SetTarget* setTarget);
    sb::Routine Duday(SetTarget* setTarget);

    // ---- routines ----
    sb::Routine delayNamCham();
    sb::Routine delayX2();
    sb::Routine fallRoutine();

private:
    void fatalHit(sb::GameObject& other);
    void fatalFall(sb::GameObject& other);
    void winContact(sb::GameObject& other);
    bool dispatchAction(sb::GameObject& other);
    // The actions of one family each (in its own file): false when the tag is not one of theirs.
    bool dispatchJump(sb::GameObject& other);
    bool dispatchObstacleJump(sb::GameObject& other);
    bool dispatchSlide(sb::GameObject& other);
    bool dispatchProp(sb::GameObject& other);
    bool dispatchPole(sb::GameObject& other);
    bool dispatchRope(sb::GameObject& other);
    // An action that stops the run: forward motion stops and its moves are timed from the trigger.
    void startAction(sb::GameObject& trigger, float totalSeconds);
    void pickups(sb::GameObject& other);
    void eatItem(sb::GameObject& other);
    void nameTheObstacle(sb::GameObject& other);
    void deathMark();
    void hideMeters();
    void dustAtBody();
    sb::GameObject* pooled(const sb::Ref<sb::GameObject>& templ, const sb::Vec3& position);
    void setInt(std::string_view parameter, int value);
    void play(std::string_view state);
    sb::Vec3 runnerTarget(const sb::Vec3& anchor) const;
    sb::Transform& body() const;
    // The action's last move is done: its beat timing ends and the run goes on.
    void endAction();
    void boardLongJump(const sb::Vec3& posLan);
    void resumeAfterFailedAction();
    void guardStandstill();
    double standingSince_ = 0;
    bool landOnPole(const std::string& nameObstacle, const char* parameter, sb::Transform& pole);
    void tiltHop(sb::Ref<sb::GameObject> trigger, int k);
    static sb::Vec3 childPosOf(sb::GameObject& go, int n) { return go.transform().child(n).position(); }
    double poleStart_ = 0;
    void takeRope(sb::Ref<SetTarget> st, float take);
    void hangOnRope(sb::Ref<SetTarget> st);
    sb::Ref<sb::Transform> ropeHandle_;
    sb::Ref<sb::GameObject> ropeHook_;
    sb::Vec3 ropeHookHome_{0};
    void hookHome(SetTarget& st);
    void holdFor(float seconds, std::function<void()> then);
    std::vector<std::pair<sb::Ref<sb::Transform>, sb::Vec3>> ropeHomes_;  // each rope's hook at its start

    // Beat timing of an action: its moves are timed from the moment the runner reached the trigger
    // (between two frames), not from the frame the contact was seen.
    void beginOnBeat(sb::GameObject& trigger, float totalSeconds);
    // The duration to give a move made now whose nominal length is `seconds`.
    float onBeat(float seconds);
    double actionClock_ = -1;  // game time the next move of the action should start at
    double resumeAt_ = -1;     // game time the action under way should end at
    sb::Ref<sb::GameObject> onBeatTrigger_;  // the trigger of the jump under way
    // Hand-sync trampoline: the drop onto it is under way; the throw the trampoline's contact started
    // early, waiting for the drop to land.
    bool trampolineDrop_ = false;
    std::function<void()> pendingThrow_;
    std::string fallObstacle_;                // the obstacle the runner fell at, until the next start
};
