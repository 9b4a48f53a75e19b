/*
 * Drives the police chase as a chain of coroutines. ActiveCop() claims the shared slot s_running,
 * detaches the trigger and starts CatchPlayer(), which hands over to CatchPlayer1() and then
 * CatchPlayer2(), one link per police. A link awaits attemptSteps() for the catch, while the
 * warnings are scheduled by name and read idPolice when they fire. The last link frees the slot,
 * puts the trigger back and restores the camera; stopRunPolice() breaks the chain earlier but
 * leaves the trigger detached. ChaseBase keeps the remembered home, and the templates at the top
 * serve both managers.
 */
#include "game/police/manager_cop.h"

#include <string>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"
#include "engine/render/particle_system.h"
#include "engine/base/log.h"
#include "game/camera/smooth_camera.h"
#include "game/player/control_player.h"
#include "game/run/run_stats.h"
#include "game/police/cop_controller.h"

namespace {
// Shared by both managers, so a ManagerCop chase also holds off a ManagerCop1 one. A manager
// clears it only when it points to itself; otherwise destroying an idle trigger would free the
// slot under a running chase.
sb::Component* s_running = nullptr;

void showFx(const sb::Ref<sb::GameObject>& fx) {
    if (!fx) return;
    fx->setActive(true);
    if (auto* ps = fx->getComponent<sb::ParticleSystem>()) ps->play();
}

// Falls back to 1 while there is no runner, so the speeds derived from it stay usable.
float runnerSpeed() {
    ControlPlayer* cp = ControlPlayer::Instance();
    return cp ? cp->speed : 1.f;
}

// The chase camera stands higher and further back, so the police behind the runner are in view below
// it instead of filling the screen; the default view comes back when the chase ends.
void chaseCamera(bool on) {
    SmoothCamera* cam = SmoothCamera::Instance();
    if (!cam) return;
    if (on) cam->CamChase();
    else cam->CamDefault();
}

// What both managers do to their three police the same way (either controller type).
template <class Cop>
Cop* police(std::vector<sb::Ref<Cop>>& cops, int id) {
    // The vectors hold three entries from construction, so an id of 0 to 2 is in range; another id
    // gives null, as an empty entry does, and the callers skip it.
    return id >= 0 && id <= 2 ? cops[static_cast<std::size_t>(id)].get() : nullptr;
}

template <class Cop>
void warn(std::vector<sb::Ref<Cop>>& cops, int id) {
    if (Cop* c = police(cops, id)) c->CanhBaoShow();
}

template <class Cop>
void warnFaster(std::vector<sb::Ref<Cop>>& cops, int id) {
    // Raises the "speed" parameter of the warning's animator to 4; a police without that animator
    // is passed over.
    Cop* c = police(cops, id);
    if (c && c->animCanhBao) c->animCanhBao->setFloat("speed", 4);
}

// The police after `id` stop, or go back to their start.
template <class Cop>
void stopAfter(std::vector<sb::Ref<Cop>>& cops, int id) {
    // With id 0 this stops police 1 and 2; with id 2 the loop does not run at all.
    for (int i = id + 1; i <= 2; ++i)
        if (Cop* c = police(cops, i)) c->stop();
}

template <class Cop>
void resetAfter(std::vector<sb::Ref<Cop>>& cops, int id) {
    // An id of -1 resets all three, since the loop then begins at 0. Lower ids do the same: the
    // negative indices give null in police().
    for (int i = id + 1; i <= 2; ++i)
        if (Cop* c = police(cops, i)) c->ResetDefault();
}

// A second chase is refused while another runs; says why once per touch.
bool otherChaseRuns(const sb::Component& self) {
    if (!s_running || s_running == &self) return false;
    sb::log::info("ActiveCop: a chase is running, '" + self.gameObject().name + "' waits");
    return true;
}
}  // namespace

namespace police {
sb::Component* runningChase() { return s_running; }
}  // namespace police

// ---- the trip out of the piece ----

void ChaseBase::leavePiece(sb::Component& self) {
    sb::Transform& t = self.transform();
    // A trigger that is already away keeps the home it recorded first, and one without a parent
    // has no piece to leave, so away_ stays false.
    if (away_ || !t.parent()) return;
    homeParent_ = t.parent();
    // The local pose has to be read before the parent is dropped, because afterwards it is no
    // longer relative to the piece.
    homePos_ = t.localPosition();
    homeRot_ = t.localRotation();
    t.setParent(nullptr, true);
    away_ = true;
}

void ChaseBase::backToPiece(sb::Component& self) {
    if (!away_) return;
    away_ = false;
    if (!homeParent_) return;  // the piece is gone; the trigger stays where it is
    sb::Transform& t = self.transform();
    t.setParent(homeParent_.get(), false);
    // The pose is written after the parent is set, as these values only mean something inside the
    // piece.
    t.setLocalPosition(homePos_);
    t.setLocalRotation(homeRot_);
}

std::string ChaseBase::pieceName(const sb::Component& self) const {
    // While away the transform has no parent, so the name comes from the remembered one. If that
    // is gone too, the trigger's own name stands in.
    const sb::Transform* piece = away_ ? homeParent_.get() : self.transform().parent();
    return piece ? piece->gameObject().name : self.gameObject().name;
}

// ---- ManagerCop ----

ManagerCop::ManagerCop(const ManagerCop& o)
    : sb::ComponentOf<ManagerCop>(o), ChaseBase(), Police(o.Police), isActive(false), idPolice(o.idPolice) {}

// The controllers, animators and chasing_ are not listed: bind() looks up the first two again, and
// a chase in progress is not part of the data.
void ManagerCop::reflect(sb::Fields& f) {
    f.field("Police", Police);
    f.field("isActive", isActive);
    f.field("idPolice", idPolice);
}

void ManagerCop::operations(sb::Operations& ops) {
    // attempt() schedules "show" and "showNhanDoi" by these strings, so a rename has to change
    // both places.
    ops.add("ActiveCop", [this] { ActiveCop(); });
    ops.add("show", [this] { show(); });
    ops.add("showNhanDoi", [this] { showNhanDoi(); });
    ops.add("stopRunPolice", [this] { stopRunPolice(); });
    ops.addInt("resetAllPolice", [this](int id) { resetAllPolice(id); });
}

// Runs at start and again before each chase, so the controllers begin with the speed the runner
// has at that moment. An unset police is logged and skipped, and the others still take part.
void ManagerCop::bind() {
    for (std::size_t i = 0; i < 3; ++i) {
        if (i >= Police.size() || !Police[i]) {
            sb::log::error("ManagerCop '" + gameObject().name + "': police " + std::to_string(i) + " is not set");
            continue;
        }
        anim[i] = Police[i]->getComponent<sb::Animator>();
        copController[i] = Police[i]->getComponent<CopController>();
        if (!copController[i]) {
            sb::log::error("ManagerCop: " + Police[i]->name + " has no CopController");
            continue;
        }
        copController[i]->speed = runnerSpeed();
    }
}

void ManagerCop::start() {
    // A shorter list is padded with empty entries, which bind() then reports; a longer one is cut
    // to three.
    Police.resize(3);
    bind();
    // A continued run starts again before the chase: its police go home, wherever the run went on from.
    onContinue_ = Observer::makeCallback([this](const std::any&) { onContinue(); });
    // The callback is kept in a member because onDestroy() needs the same one to unregister. It
    // captures this, so it must not outlive the component.
    Observer::EventDispatcher::Instance().RegisterListener(EventID::ContinueCot, onContinue_);
}

void ManagerCop::onDestroy() {
    // Left in place, the pointer would dangle and every later chase would be refused.
    if (s_running == this) s_running = nullptr;
    if (onContinue_ && Observer::EventDispatcher::HasInstance())
        Observer::EventDispatcher::Instance().RemoveListener(EventID::ContinueCot, onContinue_);
    onContinue_.reset();
}

void ManagerCop::ActiveCop() {
    sb::log::info("ActiveCop " + std::to_string(sb::world().clock().time()));
    // A touch during the first attempt only clears the flag; the chase goes on. The next touch
    // gets past this test and is stopped by chasing_ below.
    if (isActive) {
        isActive = false;
        return;
    }
    if (chasing_) {
        sb::log::info("ActiveCop: '" + gameObject().name + "' is still chasing");
        return;
    }
    if (otherChaseRuns(*this)) return;
    bind();
    isActive = true;
    chasing_ = true;
    // The slot is claimed only after all the refusals above, so a refused touch changes neither
    // the slot nor the camera and is not counted.
    s_running = this;
    runstats::countAction(kTypeName);
    leavePiece(*this);
    chaseCamera(true);
    sb::startRoutine(*this, CatchPlayer());
}

// Gives up the claim only. Bringing the trigger home and resetting the camera are left to the
// caller, since stopRunPolice() does neither.
void ManagerCop::endChase() {
    chasing_ = false;
    if (s_running == this) s_running = nullptr;
}

// Sets speedRun to the runner's speed plus the offset: at speed 1 and offset 0.15 that is 1.15.
// After 0.25 s it sets speed from the runner again, who may have changed pace. The id indexes the
// vector directly and must be 0 to 2.
sb::Routine ManagerCop::tangtoc2police(int id, float ofset) {
    CopController* c = copController[static_cast<std::size_t>(id)].get();
    if (!c) co_return;
    c->speedRun = ofset + runnerSpeed();
    co_await sb::WaitForSeconds{0.25};
    // Looked up again because the controller may have been destroyed during the wait.
    if ((c = copController[static_cast<std::size_t>(id)].get())) c->speed = runnerSpeed();
}

void ManagerCop::attempt(int id) {
    // Must be set before the warnings fire, as they read it then. The 1 s or more waited after
    // attemptSteps() outlasts the 0.75 s delay, so a warning still finds its own id.
    idPolice = id;
    invoke("show", 0.25f);
    invoke("showNhanDoi", 0.75f);
}

// Catch call at 0.15 s, pose at 0.65 s; the warning shows at 0.25 s and speeds up at 0.75 s, just
// after the pose begins. The controller is tested again after each wait because it can vanish in
// between.
sb::Routine ManagerCop::attemptSteps(int id) {
    const auto i = static_cast<std::size_t>(id);
    attempt(id);
    co_await sb::WaitForSecondsRealtime{0.15};
    if (copController[i]) copController[i]->CatchPlayer();
    co_await sb::WaitForSecondsRealtime{0.5};
    if (copController[i]) {
        copController[i]->follow = false;
        copController[i]->attempt = true;
        showFx(copController[i]->Emoji);
    }
    if (anim[i]) anim[i]->play("Catch", -1, 0.f);
}

// At normal time scale this link lasts 0.25 + 1.1 + 0.65 + 1 = 3 s. All three police start running
// here, but only the first follows; the others get follow when their own link begins.
sb::Routine ManagerCop::CatchPlayer() {
    sb::startRoutine(*this, tangtoc2police(0, 0.15f));
    co_await sb::WaitForSecondsRealtime{0.25};
    for (auto& p : Police)
        if (p) p->setActive(true);
    if (copController[0]) {
        copController[0]->StartRun();
        copController[0]->follow = true;
    }
    for (std::size_t i = 1; i < 3; ++i)
        if (copController[i]) copController[i]->StartRun();
    co_await sb::WaitForSecondsRealtime{1.1};
    co_await attemptSteps(0);
    co_await sb::WaitForSeconds{1};
    // From here chasing_ alone holds off another touch of this trigger until the last link ends.
    isActive = false;
    // Started on this component rather than awaited, so this link can finish and stopAllRoutines()
    // still reaches the next one.
    sb::startRoutine(*this, CatchPlayer1());
}

sb::Routine ManagerCop::CatchPlayer1() {
    if (copController[1]) copController[1]->follow = true;
    sb::startRoutine(*this, tangtoc2police(1, 0.18f));
    co_await sb::WaitForSecondsRealtime{1.35};
    co_await attemptSteps(1);
    co_await sb::WaitForSeconds{1};
    isActive = false;
    sb::startRoutine(*this, CatchPlayer2());
}

// Lasts 1.35 + 0.65 + 2 = 4 s. With 3 s for each of the two links before it, the whole chase takes
// about 10 s.
sb::Routine ManagerCop::CatchPlayer2() {
    if (copController[2]) copController[2]->follow = true;
    sb::startRoutine(*this, tangtoc2police(2, 0.35f));
    co_await sb::WaitForSecondsRealtime{1.35};
    co_await attemptSteps(2);
    co_await sb::WaitForSeconds{2};
    isActive = false;
    endChase();
    policeHome();
    // With a dead runner the chase view is left as it is.
    if (ControlPlayer* cp = ControlPlayer::Instance(); cp && cp->_isLive) chaseCamera(false);
}

void ManagerCop::show() { warn(copController, idPolice); }

void ManagerCop::showNhanDoi() { warnFaster(copController, idPolice); }

void ManagerCop::stopRunPolice() {
    // The third police has nobody after it, so its attempt runs to the end and CatchPlayer2()
    // cleans up.
    if (idPolice > 1) return;
    // Scheduled warnings still fire; the attempts and speed-ups stop here.
    sb::stopAllRoutines(*this);
    // Stopping the routines means the last link never gets to free the slot, so it happens here.
    // The trigger stays detached, with away_ still true.
    endChase();
    stopAfter(copController, idPolice);
}

void ManagerCop::resetAllPolice(int id) { resetAfter(copController, id); }

void ManagerCop::policeHome() { backToPiece(*this); }

void ManagerCop::onContinue() {
    // Both flags count: after stopRunPolice() chasing_ is false, yet the trigger is still away and
    // has to go home.
    if (!chasing_ && !away_) return;
    sb::stopAllRoutines(*this);
    // Stopping routines leaves scheduled calls pending, so without this a warning could appear
    // over police that have already been reset.
    cancelInvoke();
    isActive = false;
    endChase();
    if (copController[0]) copController[0]->ResetDefault();
    policeHome();
}

// ---- ManagerCop1 ----

ManagerCop1::ManagerCop1(const ManagerCop1& o)
    : sb::ComponentOf<ManagerCop1>(o), ChaseBase(), Police(o.Police), isActive(false), idPolice(o.idPolice),
      dem(o.dem), hint(o.hint) {}

void ManagerCop1::reflect(sb::Fields& f) {
    f.field("Police", Police);
    f.field("isActive", isActive);
    f.field("idPolice", idPolice);
    f.field("dem", dem);
    f.field("hint", hint);
}

void ManagerCop1::operations(sb::Operations& ops) {
    ops.add("ActiveCop", [this] { ActiveCop(); });
    ops.add("show", [this] { show(); });
    ops.add("showNhanDoi", [this] { showNhanDoi(); });
    ops.add("stopRunPolice", [this] { stopRunPolice(); });
    ops.addInt("resetAllPolice", [this](int id) { resetAllPolice(id); });
}

// Sets no speed, unlike the other manager: here the second and third police get fixed speeds from
// the tangtoc routines.
void ManagerCop1::bind() {
    for (std::size_t i = 0; i < 3; ++i) {
        if (i >= Police.size() || !Police[i]) {
            sb::log::error("ManagerCop1 '" + gameObject().name + "': police " + std::to_string(i) + " is not set");
            continue;
        }
        anim[i] = Police[i]->getComponent<sb::Animator>();
        copController[i] = Police[i]->getComponent<CopController1>();
        if (!copController[i]) sb::log::error("ManagerCop1: " + Police[i]->name + " has no CopController1");
    }
}

void ManagerCop1::start() {
    Police.resize(3);
    bind();
}

// No listener was registered in start(), so the slot is all there is to release.
void ManagerCop1::onDestroy() {
    if (s_running == this) s_running = nullptr;
}

void ManagerCop1::ActiveCop() {
    if (isActive) {
        isActive = false;
        return;
    }
    if (chasing_) {
        sb::log::info("ActiveCop: '" + gameObject().name + "' is still chasing");
        return;
    }
    if (otherChaseRuns(*this)) return;
    bind();
    // Restarts the hint count, so a value loaded from the data or left by the last chase has no
    // effect.
    dem = 0;
    isActive = true;
    chasing_ = true;
    s_running = this;
    runstats::countAction(kTypeName);
    leavePiece(*this);
    chaseCamera(true);
    sb::startRoutine(*this, CatchPlayer());
}

void ManagerCop1::endChase() {
    chasing_ = false;
    if (s_running == this) s_running = nullptr;
}

void ManagerCop1::runnerHint() {
    // Lets the calls with dem at 0, 1 and 2 through and refuses from the fourth on. A full chase
    // makes exactly three. The count also rises when the hint is not found.
    if (dem++ > 2) return;
    if (!hint) {
        // The hint lives on the runner's body; the trigger is a level piece, so it looks it up.
        ControlPlayer* cp = ControlPlayer::Instance();
        sb::Transform* h = cp && cp->Player ? cp->Player->find("CopHint") : nullptr;
        if (!h) {
            sb::log::warning("ManagerCop1: the runner's body has no CopHint");
            return;
        }
        // Kept, so later calls skip the search by name.
        hint = &h->gameObject();
    }
    hint->setActive(true);
}

// Same beats as in ManagerCop, but the closing 2 s wait is inside, so one attempt takes 2.65 s and
// the links add none of their own.
sb::Routine ManagerCop1::attemptSteps(int id) {
    const auto i = static_cast<std::size_t>(id);
    idPolice = id;
    invoke("show", 0.25f);
    invoke("showNhanDoi", 0.75f);
    co_await sb::WaitForSecondsRealtime{0.15};
    if (copController[i]) copController[i]->CatchPlayer();
    co_await sb::WaitForSecondsRealtime{0.5};
    if (copController[i]) {
        copController[i]->follow = false;
        copController[i]->attempt = true;
        if (copController[i]->emojiMarker) copController[i]->emojiMarker->setActive(true);
    }
    if (anim[i]) anim[i]->play("Catch", -1, 0.f);
    co_await sb::WaitForSeconds{2};
}

// Lasts 0.25 + 0.25 + 1.1 + 2.65 = 4.25 s; the two links after it take 4 s each, about 12.25 s in
// all.
sb::Routine ManagerCop1::CatchPlayer() {
    co_await sb::WaitForSecondsRealtime{0.25};
    for (auto& p : Police)
        if (p) p->setActive(true);
    if (copController[0]) {
        copController[0]->StartRun();
        copController[0]->follow = true;
    }
    for (std::size_t i = 1; i < 3; ++i)
        if (copController[i]) copController[i]->StartRun();
    co_await sb::WaitForSecondsRealtime{0.25};
    runnerHint();
    co_await sb::WaitForSecondsRealtime{1.1};
    co_await attemptSteps(0);
    isActive = false;
    sb::startRoutine(*this, CatchPlayer1());
}

sb::Routine ManagerCop1::CatchPlayer1() {
    if (copController[1]) copController[1]->follow = true;
    sb::startRoutine(*this, tangtoc2police());
    co_await sb::WaitForSecondsRealtime{1.35};
    co_await attemptSteps(1);
    isActive = false;
    sb::startRoutine(*this, CatchPlayer2());
}

sb::Routine ManagerCop1::CatchPlayer2() {
    if (copController[2]) copController[2]->follow = true;
    sb::startRoutine(*this, tangtoc2police1());
    co_await sb::WaitForSecondsRealtime{1.35};
    co_await attemptSteps(2);
    isActive = false;
    // Same closing order as ManagerCop: free the slot, bring the trigger home, then the camera.
    endChase();
    policeHome();
    if (ControlPlayer* cp = ControlPlayer::Instance(); cp && cp->_isLive) chaseCamera(false);
}

// A burst at 2.0 for 0.25 s, then 1.4. It runs beside CatchPlayer1(), so the 1.35 s before the
// attempt already include it.
sb::Routine ManagerCop1::tangtoc2police() {
    if (copController[1]) copController[1]->speed = 2.0f;
    co_await sb::WaitForSeconds{0.25};
    if (copController[1]) copController[1]->speed = 1.4f;
    runnerHint();
}

// The same burst for the third police, a little faster at 2.2, with the last of the three hints.
sb::Routine ManagerCop1::tangtoc2police1() {
    if (copController[2]) copController[2]->speed = 2.2f;
    co_await sb::WaitForSeconds{0.25};
    runnerHint();
    if (copController[2]) copController[2]->speed = 1.4f;
}

void ManagerCop1::show() { warn(copController, idPolice); }

void ManagerCop1::showNhanDoi() { warnFaster(copController, idPolice); }

void ManagerCop1::stopRunPolice() {
    // As in ManagerCop, the last police's attempt is never cut short.
    if (idPolice > 1) return;
    sb::stopAllRoutines(*this);
    endChase();
    stopAfter(copController, idPolice);
}

void ManagerCop1::resetAllPolice(int id) { resetAfter(copController, id); }

void ManagerCop1::policeHome() { backToPiece(*this); }
