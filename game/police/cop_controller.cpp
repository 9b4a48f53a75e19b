/*
 * Runs police behind the runner, tests a grab with a short ray and plays out the catch or the miss
 * on camera, runner and effects. Both variants move through the shared step() each update and
 * differ in their speeds and in how a catch ends. StartRun has to come first: the grab and the
 * steps after it do nothing until it sets inChase_. ShootRaycast then decides isCatch, which the
 * later camera and stop steps read, and ResetDefault brings the police back to the start position,
 * hidden. The catch count, last obstacle and list of live police are shared by all instances.
 */
#include "game/police/cop_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/base/log.h"
#include "engine/tween/tween.h"
#include "game/camera/smooth_camera.h"
#include "game/core/tag_define.h"
#include "game/frontend/sound_manager.h"
#include "game/level/game_manager.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger.h"
#include "game/core/peers.h"
#include "game/police/manager_cop.h"

namespace {

constexpr float kFollow = 0.125f;     // share of the way to the runner's x closed per frame
constexpr float kGrabReach = 2.f;     // units
constexpr float kSyncLeapBack = 0.090125f;
constexpr float kRoofProbe = 0.4f;  // how far above its feet a police looks for the roof, units

int s_catches = 0;
std::string s_lastObstacle;
// Police runners that exist, for the automatic player's look at the grab lines.
std::vector<sb::Component*> s_live;

void addLive(sb::Component* c) {
    if (std::find(s_live.begin(), s_live.end(), c) == s_live.end()) s_live.push_back(c);
}
// Called from onDestroy because s_live holds raw pointers that the queries in namespace police
// dereference. Removing a component that was never added changes nothing.
void removeLive(sb::Component* c) { s_live.erase(std::remove(s_live.begin(), s_live.end(), c), s_live.end()); }

void setShown(const sb::Ref<sb::GameObject>& go, bool on) {
    if (go) go->setActive(on);
}

// The object is activated before its particles play. The particle system is optional; without one
// the object is just shown.
void showFx(const sb::Ref<sb::GameObject>& fx) {
    if (!fx) return;
    fx->setActive(true);
    if (auto* ps = fx->getComponent<sb::ParticleSystem>()) ps->play();
}

// Null while there is no ControlTrigger or it has no animator, so each caller tests the result.
sb::Animator* runnerAnim() {
    ControlTrigger* ct = ControlTrigger::Instance();
    return ct ? ct->_anim.get() : nullptr;
}

void setRunnerInt(std::string_view name, int value) {
    if (sb::Animator* a = runnerAnim()) a->setInteger(name, value);
}

void lockSteering(bool locked) {
    if (ControlPlayer* cp = ControlPlayer::Instance()) cp->_lockMove = locked;
}

// Switching on also starts the particles through showFx; switching off just deactivates the
// object.
void showRunnerFx(bool cop2, bool on) {
    ControlTrigger* ct = ControlTrigger::Instance();
    if (!ct) return;
    const sb::Ref<sb::GameObject>& fx = cop2 ? ct->emojiTriggerCop2 : ct->emojiDie;
    if (on) showFx(fx);
    else setShown(fx, false);
}

void stopRunner() {
    if (ControlPlayer* cp = ControlPlayer::Instance()) cp->StopMove();
}

sb::Transform* runnerModel() {
    GameManager* gm = GameManager::Instance();
    return gm && gm->Player ? gm->Player.get() : nullptr;
}

// The grab test: a catch only when the first thing on the ray is the runner itself (a roof or a prop
// on the mask is not the runner).
bool grabHits(const sb::Transform& self, const sb::Ref<sb::Transform>& point, int layerMask) {
    if (!point) {
        sb::log::error("police '" + self.gameObject().name + "' has no grab point");
        return false;
    }
    const sb::Vec3 from = self.position();
    sb::Vec3 dir = point->position() - from;
    // A point lying on the police itself gives no direction, and normalizing it would divide by
    // nearly zero. It counts as a miss.
    if (glm::length(dir) < 1e-6f) return false;
    dir = glm::normalize(dir);
    // The ray's length is kGrabReach, the same reach addGrabLine reports; change them together or
    // the reported lines no longer match the test.
    auto hit = sb::physics().raycast(from, dir, kGrabReach, static_cast<std::uint32_t>(layerMask),
                                     sb::QueryTriggers::Collide);
    return hit && hit->gameObject() && hit->gameObject()->compareTag(TagDefine::Player);
}

// Takes either manager type, as long as it has obstacleName(). Without a manager the police
// object's own name is recorded as the obstacle.
template <class Manager>
void countCatch(const Manager* m, const sb::GameObject& police) {
    ++s_catches;
    s_lastObstacle = m ? m->obstacleName() : police.name;
    peers::setNameObstacle(s_lastObstacle);
}

// Tilts the camera towards the side the police came from.
void tiltCamera(const sb::Transform& self, float back, bool lockAt) {
    // The sign of x picks the side: police at x 0.6 give an offset of 0.5 and a yaw of -35, police
    // at x -0.6 the mirror image. Exactly 0 counts as left.
    SmoothCamera* cam = SmoothCamera::Instance();
    if (!cam) return;
    const bool right = self.position().x > 0;
    if (lockAt) cam->defaultLockAt();
    cam->smoothSpeed = 0.125f;
    cam->offSet = {right ? 0.5f : -0.5f, 0.5f, back};
    cam->rotateTo({30.6f, right ? -35.f : 35.f, 0}, 0.5f, false);
}

void cameraBack() {
    SmoothCamera* cam = SmoothCamera::Instance();
    if (!cam) return;
    // Keeps the pitch of 30.6 that tiltCamera also uses, so the camera just swings back to yaw 0.
    cam->rotateTo({30.6f, 0, 0}, 0.5f, false);
    cam->offSet = {0, 0.5f, -0.5f};
}

// The chase runs on over the next pieces: the police stay on the roof under them (a roof lower down after
// a jump down) instead of running on in the air; over a gap they keep their height. They look down as far
// as the runner's own roof, however far down the runner jumped, but no deeper.
// Returns false when there is no roof under the police within that reach.
bool keepOnRoof(sb::Transform& t, int groundMask, const sb::Transform* runner) {
    // Without a mask there is no roof to look for; true keeps step() from treating this as an
    // edge.
    if (groundMask == 0) return true;
    sb::Vec3 p = t.position();
    float reach = kRoofProbe * 2.5f;
    // The ray starts kRoofProbe above the feet, so that height is added to the drop. With the
    // police at y 1 and the runner at y 0 the reach is 1.45: from 1.4 down to -0.05, just past the
    // runner's roof. On level ground the minimum of 1 applies, which ends 0.6 below the feet.
    if (runner) reach = std::max(reach, kRoofProbe + (p.y - runner->position().y) + 0.05f);
    auto hit = sb::physics().raycast(p + sb::Vec3(0, kRoofProbe, 0), {0, -1, 0}, reach,
                                     static_cast<std::uint32_t>(groundMask), sb::QueryTriggers::Ignore);
    if (!hit) return false;
    if (std::abs(hit->point.y - p.y) < 1e-4f) return true;
    // Larger height differences ease out by 30% per call, and the last 0.02 snaps. Above a roof at
    // 0, a police at 1 goes to 0.7, then 0.49, and so on.
    p.y = std::abs(hit->point.y - p.y) < 0.02f ? hit->point.y : glm::mix(p.y, hit->point.y, 0.3f);
    t.setPosition(p);
    return true;
}

// A missing ControlPlayer counts as not down, so the police keep running.
bool runnerDown() {
    ControlPlayer* cp = ControlPlayer::Instance();
    return cp && !cp->_isLive;
}

// One update for both variants, which must therefore keep the same names for the fields used here.
// The order matters: the stop test comes before the forward move, the roof check follows that
// move, and the marker comes last so that it trails the x just set.
template <class Cop>
void step(Cop& c, float forwardSpeed, bool warning) {
    sb::Transform& t = c.transform();
    if (c.isRun && runnerDown()) {
        // The run ended some other way (a fall, the finish): the police stop rather than run past.
        c.isRun = false;
        if (c.anim) c.anim->setInteger("catch", 5);
    }
    if (c.isRun) {
        // Kept to undo the move. With no roof found, police at y 1 step back here if the runner is
        // at 0.7, but carry on over the gap if the runner is at 0.8, within the 0.25 margin.
        const sb::Vec3 from = t.position();
        t.setPosition(from + t.forward() * (forwardSpeed * sb::world().clock().deltaTime()));
        // Police cannot jump: where the runner has jumped down over a gap they stop at the edge rather
        // than run on through the air over it (and over the runner's head).
        if (!keepOnRoof(t, c.groundMask, c.target.get()) && c.target && c.target->position().y < from.y - 0.25f)
            t.setPosition(from);
    }
    // Not tied to isRun: a stopped police still slides sideways while follow is set. Each update
    // closes an eighth of the gap, so from x 0 towards 0.8 it reaches 0.1, then 0.1875.
    if (c.follow && c.target) {
        sb::Vec3 p = t.position();
        t.setPosition(glm::mix(p, sb::Vec3(c.target->position().x, p.y, p.z), kFollow));
    }
    // The marker chases the police's x in the same way but keeps its own height and z.
    if (warning && c.CanhBao) {
        sb::Transform& m = c.CanhBao->transform();
        sb::Vec3 p = m.position();
        m.setPosition(glm::mix(p, sb::Vec3(t.position().x, p.y, p.z), kFollow));
    }
}

// A figure's parts stay well within this of its root (the figure is about a third of a unit tall).
constexpr float kFigureReach = 3.f;  // units

void addFigureBoxes(const sb::Component& c, std::vector<police::FigureBox>& out, float z0, float z1) {
    sb::GameObject& go = c.gameObject();
    if (!go.activeInHierarchy()) return;
    // Only the figure: its warning marker, arrows and smoke are small and short-lived.
    sb::Transform* figure = go.transform().find("Figure");
    // Without a child named "Figure" the whole object is measured, extras included.
    sb::GameObject& root = figure ? figure->gameObject() : go;
    // The parts' bounds cost a world matrix each: a figure far outside [z0, z1] is not measured.
    const float z = root.transform().position().z;
    // For a range of 10 to 20, a root at z 7 or at 23 is skipped, while one at 7.5 is measured.
    // Parts reaching further than kFigureReach from the root would be missed here.
    if (z + kFigureReach <= z0 || z - kFigureReach >= z1) return;
    for (sb::MeshRenderer* mr : root.getComponentsInChildren<sb::MeshRenderer>()) {
        if (!mr->enabled()) continue;
        police::FigureBox b;
        mr->worldBounds(b.lo, b.hi);
        out.push_back(b);
    }
}

template <class Cop>
void addGrabLine(const Cop& c, std::vector<police::GrabLine>& out) {
    // Only a police between the start of its attempt and ShootRaycast has a line; hidden ones are
    // left out.
    if (!c.attempt || !c.gameObject().activeInHierarchy()) return;
    const sb::Vec3 p = c.transform().position();
    // The line runs along +z at the police's own x, whatever the exact direction of its point. A
    // police at z 12 covers 12 to 14.
    out.push_back({p.x, p.z, p.z + kGrabReach});
}

}  // namespace

namespace police {
int catchCount() { return s_catches; }
const std::string& lastCatchObstacle() { return s_lastObstacle; }
// Clears the count and the name but leaves the list of live police alone.
void resetCatchesForTests() {
    s_catches = 0;
    s_lastObstacle.clear();
}
void grabLines(std::vector<GrabLine>& out) {
    out.clear();
    for (sb::Component* c : s_live) {
        // The list stores plain components, and attempt belongs to the two variants, so the type
        // has to be found first.
        if (auto* a = dynamic_cast<CopController*>(c)) addGrabLine(*a, out);
        else if (auto* b = dynamic_cast<CopController1*>(c)) addGrabLine(*b, out);
    }
}
void figureBoxes(std::vector<FigureBox>& out) {
    constexpr float kAll = std::numeric_limits<float>::infinity();
    // With infinite bounds the distance test in addFigureBoxes rejects nothing, so every shown
    // figure is measured.
    figureBoxesBetween(-kAll, kAll, out);
}
void figureBoxesBetween(float z0, float z1, std::vector<FigureBox>& out) {
    out.clear();
    std::vector<const sb::GameObject*> seen;  // a police carries both variants
    for (sb::Component* c : s_live) {
        // Without this test an object with both variants would list its boxes twice.
        if (std::find(seen.begin(), seen.end(), &c->gameObject()) != seen.end()) continue;
        seen.push_back(&c->gameObject());
        addFigureBoxes(*c, out, z0, z1);
    }
}
}  // namespace police

// ---- CopController ----

void CopController::reflect(sb::Fields& f) {
    f.field("target", target);
    f.field("isRun", isRun);
    f.field("idPolice", idPolice);
    f.field("speed", speed);
    f.field("point", point);
    f.field("anim", anim);
    f.field("layerMask", layerMask);
    f.field("muitenLeft", muitenLeft);
    f.field("muitenRight", muitenRight);
    f.field("smoke", smoke);
    f.field("CanhBao", CanhBao);
    f.field("Emoji", Emoji);
    f.field("animCanhBao", animCanhBao);
    f.field("manager", manager);
    f.field("speedRun", speedRun);
    f.field("ShowCanhBao", ShowCanhBao);
    f.field("follow", follow);
    f.field("isCatch", isCatch);
    f.field("groundMask", groundMask);
}

// These strings are how other code reaches the steps; TriggerContinue, for one, calls
// "ResetDefault" by name. Renaming one breaks its callers without a compile error.
void CopController::operations(sb::Operations& ops) {
    ops.add("StartRun", [this] { StartRun(); });
    ops.add("CatchPlayer", [this] { CatchPlayer(); });
    ops.add("stop", [this] { stop(); });
    ops.add("CanhBaoShow", [this] { CanhBaoShow(); });
    ops.add("ShowArrow", [this] { ShowArrow(); });
    ops.add("StartSlow", [this] { StartSlow(); });
    ops.add("animPlayer", [this] { animPlayer(); });
    ops.add("ShootRaycast", [this] { ShootRaycast(); });
    ops.add("CamNgieng", [this] { CamNgieng(); });
    ops.add("Cambt", [this] { Cambt(); });
    ops.add("StopRun", [this] { StopRun(); });
    ops.add("Delay", [this] { Delay(); });
    ops.add("ResetDefault", [this] { ResetDefault(); });
}

// Runs once, from whichever of start, StartRun or ResetDefault comes first. The origin has to be
// read before the police move, because ResetDefault returns them to it. Joining s_live here makes
// them visible to the grab line and figure queries.
void CopController::ensureStarted() {
    if (started_) return;
    started_ = true;
    origin = transform().localPosition();
    // From here on the values found at run time replace those set earlier through the reflected
    // fields.
    anim = gameObject().getComponent<sb::Animator>();
    target = runnerModel();
    ShowCanhBao = false;
    speedRun = speed;
    addLive(this);
}

void CopController::start() { ensureStarted(); }

void CopController::onDestroy() { removeLive(this); }

void CopController::update() {
    // The runner's model may not exist yet when the police start, so the lookup repeats until it
    // succeeds.
    if (!target) target = runnerModel();
    step(*this, speedRun, ShowCanhBao);
}

void CopController::StartRun() {
    // Has to precede speedPolice: a later first start() would set speedRun back to speed and
    // cancel the opening burst.
    ensureStarted();
    inChase_ = true;
    sb::startRoutine(*this, speedPolice());
    isRun = true;
}

// Opens with a burst, then settles by idPolice. With speed 1.5 that is 1.8 for half a second, then
// 1.5 for police 0 and 1.4 for police 1 and 2. Another id keeps 1.8.
sb::Routine CopController::speedPolice() {
    speedRun = speed + 0.3f;
    co_await sb::WaitForSeconds{0.5};
    if (idPolice == 0) speedRun = speed;
    else if (idPolice == 1 || idPolice == 2) speedRun = speed - 0.1f;
}

void CopController::CatchPlayer() { speedRun = speed + 0.1f; }

void CopController::stop() {
    // isRun stays set, so step() goes on with its roof and runner-down checks at zero speed.
    speedRun = 0;
    if (anim) anim->setInteger("catch", 5);
}

void CopController::CanhBaoShow() {
    setShown(CanhBao, true);
    // This flag is what makes step() move the marker along; ShowArrow shows the marker without
    // setting it.
    ShowCanhBao = true;
}

void CopController::ShowArrow() {
    setShown(muitenLeft, true);
    setShown(muitenRight, true);
    setShown(CanhBao, true);
}

// Steering is released together with the arrows, so the player can act on them.
void CopController::StartSlow() {
    if (!inChase_) return;
    ShowArrow();
    lockSteering(false);
}

void CopController::animPlayer() {
    if (!inChase_) return;
    showRunnerFx(true, true);
    setRunnerInt("tranh", 1);
    sb::startRoutine(*this, tattranh());
}

// Clears the flag animPlayer set on the runner's animator 0.3 seconds after it.
sb::Routine CopController::tattranh() {
    co_await sb::WaitForSeconds{0.3};
    setRunnerInt("tranh", 0);
}

void CopController::ShootRaycast() {
    if (!inChase_) return;
    // Cleared before the test, so hit or miss, grabLines stops reporting this police.
    attempt = false;
    if (!grabHits(transform(), point, layerMask)) return;
    sb::log::info("bị bắt");
    showRunnerFx(true, false);
    lockSteering(true);
    if (sb::Animator* a = runnerAnim()) a->play("isCatch", -1, 0.15f);
    // From here CamNgieng, Cambt and StopRun take their catch path; a miss returned earlier and
    // leaves this false.
    isCatch = true;
    countCatch(manager.get(), gameObject());
    if (manager) {
        manager->isActive = false;
        manager->stopRunPolice();
    }
}

// The tilt frames a catch; a passed attempt keeps the camera steady for the player.
void CopController::CamNgieng() {
    if (!inChase_ || !isCatch) return;
    showFx(Emoji);
    tiltCamera(transform(), -0.6f, true);
}

void CopController::Cambt() {
    if (!inChase_ || !isCatch) return;
    cameraBack();
    setShown(Emoji, false);
}

// Closes the attempt. A catch ends the game at once and swaps the runner's effect, while a miss
// just tidies up this police's signs. Both shake the camera view through peers, show smoke and
// stop the forward run; inChase_ stays set until ResetDefault.
void CopController::StopRun() {
    if (!inChase_) return;
    peers::shake();
    showFx(smoke);
    if (isCatch) {
        peers::endGame(false);
        showRunnerFx(true, false);
        showRunnerFx(false, true);
        stopRunner();
    } else {
        // The attempt is over: its warning and arrows would trail behind the runner until a reset.
        setShown(CanhBao, false);
        setShown(muitenLeft, false);
        setShown(muitenRight, false);
        ShowCanhBao = false;
    }
    isRun = false;
}

void CopController::ResetDefault() {
    // Without this, a reset before start() would use the default origin of zero and move the
    // police there.
    ensureStarted();
    isCatch = false;
    isRun = false;
    attempt = false;
    inChase_ = false;
    // A speedPolice still waiting would otherwise wake after the reset and change speedRun again.
    sb::stopAllRoutines(*this);
    if (anim) {
        anim->setInteger("catch", 0);
        anim->play("Run", -1, 0.f);
    }
    lockSteering(false);
    setShown(muitenLeft, false);
    setShown(muitenRight, false);
    setShown(CanhBao, false);
    ShowCanhBao = false;
    if (animCanhBao) animCanhBao->setFloat("speed", 1);
    follow = false;
    speedRun = speed;
    transform().setLocalPosition(origin);
    gameObject().setActive(false);
    setShown(Emoji, false);
    // Comes last, once this police is back at its origin and hidden. Only police 0 calls
    // policeHome, so resetting the others does not repeat it.
    if (manager) {
        manager->resetAllPolice(idPolice);
        if (idPolice == 0) manager->policeHome();
    }
}

// ---- CopController1 ----

void CopController1::reflect(sb::Fields& f) {
    f.field("idPolice", idPolice);
    f.field("target", target);
    f.field("isRun", isRun);
    f.field("speed", speed);
    f.field("point", point);
    f.field("anim", anim);
    f.field("layerMask", layerMask);
    f.field("muitenLeft", muitenLeft);
    f.field("muitenRight", muitenRight);
    f.field("smoke", smoke);
    f.field("CanhBao", CanhBao);
    f.field("animCanhBao", animCanhBao);
    f.field("emojiMarker", emojiMarker);
    f.field("blCanhBaoShow", blCanhBaoShow);
    f.field("manager", manager);
    f.field("follow", follow);
    f.field("isCatch", isCatch);
    f.field("groundMask", groundMask);
}

// StopRun and Delay pass "endGame" and "ResetDefault" to invoke by name, so the spellings have to
// stay equal.
void CopController1::operations(sb::Operations& ops) {
    ops.add("StartRun", [this] { StartRun(); });
    ops.add("CatchPlayer", [this] { CatchPlayer(); });
    ops.add("stop", [this] { stop(); });
    ops.add("CanhBaoShow", [this] { CanhBaoShow(); });
    ops.add("ShowArrow", [this] { ShowArrow(); });
    ops.add("StartSlow", [this] { StartSlow(); });
    ops.add("animPlayer", [this] { animPlayer(); });
    ops.add("ShootRaycast", [this] { ShootRaycast(); });
    ops.add("CamNgieng", [this] { CamNgieng(); });
    ops.add("Cambt", [this] { Cambt(); });
    ops.add("camBt1", [this] { camBt1(); });
    ops.add("StopRun", [this] { StopRun(); });
    ops.add("Delay", [this] { Delay(); });
    ops.add("endGame", [this] { endGame(); });
    ops.add("ResetDefault", [this] { ResetDefault(); });
}

void CopController1::ensureStarted() {
    if (started_) return;
    started_ = true;
    origin = transform().localPosition();
    anim = gameObject().getComponent<sb::Animator>();
    target = runnerModel();
    // The marker's own animator takes precedence; without a marker the reflected reference stays.
    if (CanhBao) animCanhBao = CanhBao->getComponent<sb::Animator>();
    addLive(this);
}

void CopController1::start() { ensureStarted(); }

void CopController1::onDestroy() { removeLive(this); }

void CopController1::update() {
    if (!target) target = runnerModel();
    // Here speed is itself the current speed, with no separate base value as in CopController.
    step(*this, speed, blCanhBaoShow);
}

void CopController1::StartRun() {
    ensureStarted();
    inChase_ = true;
    sb::startRoutine(*this, speedPolice());
    isRun = true;
}

// Uses fixed speeds: 1.75 for 0.75 seconds, about 1.3 units of running, then 1.5 for police 0 or
// 1.4 for police 1 and 2. Another id stays at 1.75.
sb::Routine CopController1::speedPolice() {
    speed = 1.75f;
    co_await sb::WaitForSeconds{0.75};
    if (idPolice == 0) speed = 1.5f;
    else if (idPolice == 1 || idPolice == 2) speed = 1.4f;
}

// After the burst this slows police 0 and leaves 1 and 2 at the pace they already have.
void CopController1::CatchPlayer() { speed = 1.4f; }

void CopController1::stop() {
    speed = 0;
    if (anim) anim->setInteger("catch", 5);
}

void CopController1::CanhBaoShow() {
    setShown(CanhBao, true);
    blCanhBaoShow = true;
}

void CopController1::StartSlow() {
    if (!inChase_) return;
    lockSteering(false);
}

void CopController1::animPlayer() {
    if (!inChase_) return;
    // The emoji over the police goes away as the runner's own effect appears.
    setShown(emojiMarker, false);
    showRunnerFx(true, true);
    setRunnerInt("tranh", 1);
    sb::startRoutine(*this, tattranh());
}

sb::Routine CopController1::tattranh() {
    co_await sb::WaitForSeconds{0.3};
    setRunnerInt("tranh", 0);
}

void CopController1::ShootRaycast() {
    if (!inChase_) return;
    attempt = false;
    if (!grabHits(transform(), point, layerMask)) return;
    lockSteering(true);
    if (animCanhBao) animCanhBao->play("CanhBaoNhapNhay", -1, 0.f);
    if (sb::Animator* a = runnerAnim()) a->play("isCatch", -1, 0.15f);
    isCatch = true;
    countCatch(manager.get(), gameObject());
    if (SoundManager* sm = SoundManager::Instance(); sm && sm->music) sm->music->pause();
    // Called directly rather than left to the clip, and only after isCatch is set, since CamNgieng
    // does nothing without it.
    CamNgieng();
    if (manager) {
        manager->isActive = false;
        manager->stopRunPolice();
    }
}

void CopController1::CamNgieng() {
    if (inChase_ && isCatch) tiltCamera(transform(), -0.8f, false);
}

// Needs a chase but no catch, unlike Cambt in CopController, so the camera also returns after a
// miss.
void CopController1::camBt1() {
    if (inChase_) cameraBack();
}

void CopController1::StopRun() {
    if (!inChase_) return;
    peers::shake();
    showFx(smoke);
    if (isCatch) {
        showRunnerFx(true, false);
        showRunnerFx(false, true);
        // The end is put off by 3 seconds, which leaves room for the 0.35 second leap started in
        // Delay; CopController ends the game immediately.
        invoke("endGame", 3.f);
        stopRunner();
    } else {
        // No arrows to hide here, because ShowArrow is empty in this variant.
        setShown(CanhBao, false);
        blCanhBaoShow = false;
    }
    isRun = false;
}

// The leap onto the runner is the catch itself: a police the runner dodged does not leap.
void CopController1::Delay() {
    if (!inChase_ || !isCatch) return;
    setShown(CanhBao, false);
    if (anim) anim->setInteger("catch", 3);
    ControlPlayer* cp = ControlPlayer::Instance();
    // Without a runner model the police leap from their own position, which moves them back only
    // slightly.
    sb::Vec3 body = cp && cp->Player ? cp->Player->position() : transform().position();
    // The callback holds its own reference instead of this, and tests it, so it does not touch the
    // component when the tween completes.
    sb::Ref<sb::Animator> a = anim;
    // Lands kSyncLeapBack behind the runner: with the runner at z 10 the police end at 9.909875.
    sb::tween::move(transform(), {body.x, body.y, body.z - kSyncLeapBack}, 0.35f).onComplete([a] {
        if (a) a->setInteger("catch", 4);
    });
    invoke("ResetDefault", 3.5f);
}

void CopController1::endGame() { peers::endGame(false); }

void CopController1::ResetDefault() {
    ensureStarted();
    // The manager is reset only by the police whose id it currently holds; the others reset just
    // themselves.
    if (manager && manager->idPolice == idPolice) manager->resetAllPolice(idPolice);
    blCanhBaoShow = false;
    if (animCanhBao) animCanhBao->setFloat("speed", 1);
    isCatch = false;
    isRun = false;
    attempt = false;
    inChase_ = false;
    // A leap still under way would keep moving the police after they are put back at their origin.
    sb::tween::kill(transform());
    if (anim) {
        anim->setInteger("catch", 0);
        anim->play("Run", -1, 0.f);
    }
    setShown(CanhBao, false);
    follow = false;
    // With no base speed stored, the starting value is written out; keep it equal to the default
    // in the header.
    speed = 1.5f;
    transform().setLocalPosition(origin);
    gameObject().setActive(false);
    // Comes after this police is home and hidden, under the same id test as above.
    if (manager && manager->idPolice == idPolice) manager->policeHome();
}
