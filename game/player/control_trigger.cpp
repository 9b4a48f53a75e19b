#include "game/player/control_trigger.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/base/log.h"
#include "engine/time/clock.h"
#include "game/core/event_dispatcher.h"
#include "game/core/scr_pool.h"
#include "game/core/tag_define.h"
#include "game/core/util.h"
#include "game/player/control_player.h"
#include "engine/render/particle_system.h"
#include "game/core/peers.h"
#include "game/frontend/sound_manager.h"
#include "game/props/meter_controller.h"
#include "game/player/control_trigger_detail.h"

using namespace control_trigger_detail;

namespace {
constexpr double kOffGrid = 0.1;  // seconds between the grid and the runner that no frame rounding explains

void showAndPlay(const sb::Ref<sb::GameObject>& fx) {
    if (!fx) return;
    fx->setActive(true);
    if (auto* ps = fx->getComponent<sb::ParticleSystem>()) ps->play();
}
}  // namespace

void ControlTrigger::reflect(sb::Fields& f) {
    f.field("curveJump", curveJump);
    f.field("_anim", _anim);
    f.field("targetRaycast", targetRaycast);
    f.field("targetStar", targetStar);
    f.field("posStarEat", posStarEat);
    f.field("fxStar", fxStar);
    f.field("fxTrampoline", fxTrampoline);
    f.field("fxnamChamandTuiSao", fxnamChamandTuiSao);
    f.field("fxSpeedNhay", fxSpeedNhay);
    f.field("fxroiTudo", fxroiTudo);
    f.field("fxSpeedRun", fxSpeedRun);
    f.field("rigi", rigi);
    f.field("layerMask", layerMask);
    f.field("objectVan", objectVan);
    f.field("fxFire1", fxFire1);
    f.field("fxFire2", fxFire2);
    f.field("objectDu", objectDu);
    f.field("isTruotvan", isTruotvan);
    f.field("emojiTriggerCop", emojiTriggerCop);
    f.field("emojiTriggerCop2", emojiTriggerCop2);
    f.field("emojiDie", emojiDie);
    f.field("ShadowPlayer", ShadowPlayer);
    f.field("meterController", meterController);
    f.field("effJump", effJump);
    f.field("layerStar", layerStar);
    f.field("idVuotRao", idVuotRao);
    f.field("idNhayXa", idNhayXa);
    f.field("objCopRunDie", objCopRunDie);
    f.field("objCopRun", objCopRun);
    f.field("posCop", posCop);
    f.field("temp", temp);
}

void ControlTrigger::operations(sb::Operations& ops) {
    ops.add("StartGame", [this] { StartGame(); });
    ops.add("ReadyContinue", [this] { ReadyContinue(); });
    ops.add("ResetAllAnim", [this] { ResetAllAnim(); });
    ops.add("copRunToDie", [this] { copRunToDie(); });
    ops.add("realoadItemChar", [this] { realoadItemChar(); });
    ops.add("RaycastStar", [this] { RaycastStar(); });
    ops.add("SphereRaycast", [this] { SphereRaycast(); });
    ops.add("ActionTruotVan", [this] { ActionTruotVan(); });
    ops.add("delaySlide", [this] { delaySlide(); });
    ops.add("tesst", [this] { tesst(); });
}

sb::Transform& ControlTrigger::body() const { return transform().child(0); }

void ControlTrigger::setInt(std::string_view parameter, int value) {
    if (_anim) _anim->setInteger(parameter, value);
}

void ControlTrigger::play(std::string_view state) {
    if (_anim) _anim->play(state, -1, 0.f);
}

sb::Vec3 ControlTrigger::runnerTarget(const sb::Vec3& anchor) const {
    return {transform().position().x, anchor.y, anchor.z};
}

sb::GameObject* ControlTrigger::pooled(const sb::Ref<sb::GameObject>& templ, const sb::Vec3& position) {
    if (!templ) return nullptr;
    sb::GameObject* go = SCR_Pool::GetFreeObject(templ.get());
    if (go) go->transform().setPosition(position);
    return go;
}

void ControlTrigger::dustAtBody() {
    pooled(effJump, body().position());
    playSfx(Sfx::Jump);  // every take-off raises dust
}

void ControlTrigger::hideMeters() {
    if (meterController) meterController->offItem();
}

// An action that cannot run must not leave the runner standing: it runs on from where it is.
void ControlTrigger::resumeAfterFailedAction() {
    actionClock_ = -1;
    onBeatTrigger_ = nullptr;
    ControlPlayer* player = ControlPlayer::Instance();
    if (!player || !player->_isLive || player->isRun) return;
    player->_lockMove = false;
    player->ContrinueMove();
}

// The last guard: a live runner that neither runs nor is moved by an action's tweens for this long
// has been left by an action whose end never came (a lost completion, a missing animation event).
void ControlTrigger::guardStandstill() {
    constexpr double kStandLimit = 2.0;
    ControlPlayer* player = ControlPlayer::Instance();
    const double now = sb::world().clock().time();
    // Falling, or caught by the hand-sync police (the run ends 3 s after the catch).
    const bool dying = _anim && (_anim->currentState().isName("Nga") || _anim->currentState().isName("NgaTrenCao") ||
                                 _anim->currentState().isName("isCatch"));
    // A runner on the rope is carried by the hook, not by tweens of its own.
    const bool carried = player && player->duDay;
    if (!player || !player->_isLive || player->isRun || dying || carried || sb::tween::isTweening(transform())) {
        standingSince_ = now;
        return;
    }
    if (now - standingSince_ < kStandLimit) return;
    sb::log::error("ControlTrigger: the runner stood still for " + std::to_string(static_cast<int>(kStandLimit)) +
                   " s after an action; running on");
    resumeAfterFailedAction();
    standingSince_ = now;
}

// ---- run ----

void ControlTrigger::start() { rigi = gameObject().getComponent<sb::Rigidbody>(); }

void ControlTrigger::StartGame() {
    fallObstacle_.clear();
    if (ShadowPlayer) ShadowPlayer->setActive(true);
    posSave = transform().position();
    play("Run");
}

void ControlTrigger::update() {
    // The sweeps look at the stars where this frame's physics step found them: stars do not move on
    // their own, and re-reading every transform costs a whole scan.
    sb::Physics& physics = sb::physics();
    const bool sync = physics.autoSyncTransforms;
    physics.autoSyncTransforms = false;
    if (namCham) SphereRaycast();
    else RaycastStar();
    physics.autoSyncTransforms = sync;
    guardStandstill();
}

// ---- dispatch ----

void ControlTrigger::onTriggerEnter(sb::Collider& other) {
    // The hand-sync feet and the body enter a piece in the same step: one contact.
    const std::int64_t frame = sb::world().clock().frameCount();
    if (&other.gameObject() == lastContact_ && frame == lastContactFrame_) return;
    lastContact_ = &other.gameObject();
    lastContactFrame_ = frame;
    dispatch(other.gameObject());
}

void ControlTrigger::dispatch(sb::GameObject& other) {
    if (other.compareTag(TagDefine::Die)) fatalHit(other);
    else if (other.compareTag(TagDefine::Die2)) fatalFall(other);
    else if (other.compareTag(TagDefine::Win)) winContact(other);

    ControlPlayer* player = ControlPlayer::Instance();
    if (player && player->_isLive) {
        try {
            dispatchAction(other);
        } catch (const std::exception& e) {
            // A piece without the anchor its action needs, say: the action is skipped, the run goes on.
            sb::log::error("ControlTrigger: the action of '" + other.name + "' (" + other.tag + ") cannot run: " + e.what());
            resumeAfterFailedAction();
        }
    }

    pickups(other);
}

bool ControlTrigger::dispatchAction(sb::GameObject& other) {
    // The same trigger touched again while its action runs (a contact that flickered at the touching
    // pose): the action is already under way.
    if (onBeatTrigger_ == &other && actionClock_ >= 0) return false;
    if (other.tag == TagDefine::police) {
        // The chase is the police's own: the runner only shows that it has seen them.
        showAndPlay(emojiTriggerCop);
        peers::activeCop(other, isHandSync());
        return true;
    }
    return dispatchJump(other) || dispatchObstacleJump(other) || dispatchSlide(other) || dispatchProp(other) ||
           dispatchPole(other) || dispatchRope(other);
}

void ControlTrigger::startAction(sb::GameObject& trigger, float totalSeconds) {
    if (ControlPlayer* player = ControlPlayer::Instance()) player->StopMove();
    beginOnBeat(trigger, totalSeconds);
}

// ---- fatal and winning contacts ----

// The obstacle is named before the run flow hears of the loss, so that the "song_fail" event it sends
// carries it: the parent of the fatal trigger, or, after a fall, the obstacle the fall was missed on.
void ControlTrigger::nameTheObstacle(sb::GameObject& other) {
    sb::Transform* parent = other.transform().parent();
    std::string name = parent ? parent->gameObject().name : std::string();
    if (other.compareTag(TagDefine::Die2) && !fallObstacle_.empty()) name = fallObstacle_;
    lastEndTag = other.tag;
    lastEndObstacle = name;
    ++endContacts;
    peers::setNameObstacle(name);
}

void ControlTrigger::deathMark() { showAndPlay(emojiDie); }

void ControlTrigger::fatalHit(sb::GameObject& other) {
    ControlPlayer* player = ControlPlayer::Instance();
    if (isTruotvan) {
        // The board breaks and the run goes on.
        isTruotvan = false;
        if (fxFire1) fxFire1->setActive(false);
        if (fxFire2) fxFire2->setActive(false);
        play("Run");
        if (objectVan) objectVan->setActive(false);
        if (fxSpeedRun) fxSpeedRun->setActive(false);
        peers::shakeMax();
        if (targetStar) {
            sb::GameObject* fx = pooled(fxnamChamandTuiSao, targetStar->position() - sb::Vec3(0, 0, 0.15f));
            if (fx) fx->transform().setLocalScale(sb::Vec3(0.5f));
        }
        if (ShadowPlayer) ShadowPlayer->setActive(false);
        if (player) player->_speed_sync_tay = 1.4f;
        if (MeterController* meters = MeterController::Instance()) meters->offItem();
        return;
    }
    if (player) player->StopMove();
    sb::tween::kill(transform());
    playSfx(Sfx::Hit);
    play("Nga");
    nameTheObstacle(other);
    sb::Vec3 p = transform().position();
    // Knocked back out of what was hit, quickly, so the runner is not seen inside it.
    sb::tween::moveY(transform(), p.y + 0.02f, 0.35f).ease(sb::Ease::OutQuad);
    sb::tween::moveZ(transform(), p.z - 0.2f, 0.35f).ease(sb::Ease::OutQuad);
    if (player && player->_isLive) {
        copRunToDie();
        if (ShadowPlayer) ShadowPlayer->setActive(false);
        peers::endGame(false);
        peers::shake();
        peers::camDie();
    }
    peers::slowNoAudio(1.f, 0.4f);
    deathMark();
    hideMeters();
}

void ControlTrigger::fatalFall(sb::GameObject& other) {
    hideMeters();
    peers::setCamFollow(false);
    play("NgaTrenCao");
    playSfx(Sfx::Fall);
    if (ControlPlayer* player = ControlPlayer::Instance()) player->StopMove();
    sb::tween::kill(transform());
    nameTheObstacle(other);
    peers::endGame(false);
    peers::shake();
    deathMark();
}

void ControlTrigger::winContact(sb::GameObject& other) {
    lastEndTag = other.tag;
    lastEndObstacle.clear();
    ++endContacts;
    sb::tween::completeAll();
    for (int i = 0; i < other.transform().childCount(); ++i) other.transform().child(i).gameObject().setActive(true);
    play("Finish");
    playSfx(Sfx::Win);
    peers::endGame(true);
    if (ControlPlayer* player = ControlPlayer::Instance()) player->StopMove();
    sb::Vec3 t = other.transform().position();
    transform().setPosition({transform().position().x, t.y, t.z});
    peers::camWin(transform());
    if (isTruotvan) {
        isTruotvan = false;
        for (auto* fx : {&fxFire1, &fxFire2, &objectVan, &fxSpeedRun})
            if (*fx) (*fx)->setActive(false);
    }
}

void ControlTrigger::copRunToDie() {
    if (!objCopRunDie) return;
    sb::GameObject& cop = sb::world().instantiate(*objCopRunDie);
    cop.setActive(true);
    objCopRun = &cop;
    if (auto* anim = cop.getComponentInChildren<sb::Animator>()) anim->play("PoliceRun", -1, 0.f);
    if (posCop) cop.transform().setPosition(posCop->position());
    sb::Ref<sb::GameObject> copRef = &cop;
    sb::tween::moveZ(cop.transform(), body().position().z - 0.28f, 0.5f)
        .ease(sb::Ease::Linear)
        .onComplete([copRef] {
            if (!copRef) return;
            if (auto* anim = copRef->getComponentInChildren<sb::Animator>()) anim->setInteger("catch", 4);
        });
}

// ---- beat timing of actions ----

void ControlTrigger::beginOnBeat(sb::GameObject& trigger, float totalSeconds) {
    ControlPlayer* player = ControlPlayer::Instance();
    const sb::Clock& clock = sb::world().clock();
    float v = player ? player->speed + player->deltaTime : 0.f;
    // The contact is seen one frame after the positions it was found at; the runner crossed the
    // trigger's near face somewhere in the last step.
    float face = trigger.transform().position().z;
    if (auto* c = trigger.getComponent<sb::Collider>()) face = c->bounds().min().z;
    // A runner that landed from the last action on this very face is ahead by the catch-up it had
    // not run yet; without it, actions one after the other would each start up to a frame late.
    const double ahead = player ? player->catchUpStoppedNow() : 0.0;
    double over = transform().position().z - face + ahead * v;
    // The last step covered its frame and any catch-up it ran.
    const double step = std::max(clock.deltaTimeD(), player ? player->stepSecondsOf(clock.frameCount() - 1) : 0.0);
    double crossed = clock.time() - clock.deltaTimeD();
    if (v > 0 && over > 0) crossed -= std::min<double>(over / v, step + ahead);
    // Where the run's beat grid crosses the face is when the runner should have: the action ends on
    // the grid, whatever lag the runner had. A runner far off it was held or moved: the grid follows.
    if (const double grid = player ? player->gridTimeAt(face) : -1.0; grid >= 0) {
        if (std::abs(grid - crossed) <= kOffGrid) crossed = grid;
        else player->regrid(crossed, face);
    }
    actionClock_ = crossed;
    onBeatTrigger_ = &trigger;
    resumeAt_ = crossed + totalSeconds;
    if (player) player->resumeOnBeatAt(resumeAt_);
}

float ControlTrigger::onBeat(float seconds) {
    if (actionClock_ < 0) return seconds;
    // A move made now takes its first step next frame, so its time starts at this frame's time.
    double late = sb::world().clock().time() - actionClock_;
    actionClock_ += seconds;
    if (late <= 0 || late > 0.1) return seconds;
    // A hair under (0.2 ms), so float rounding of positions never pushes the end into the next frame.
    return std::max(seconds * 0.5f, seconds - static_cast<float>(late) - 2e-4f);
}

// ---- ground check and fall ----

bool ControlTrigger::raycast() {
    sb::Vec3 p = targetRaycast ? targetRaycast->position() : transform().position();
    sb::Vec3 down = sb::Vec3(p.x, p.y - 10.f, p.z) - p;
    // Only solid colliders are ground: a kill zone below is a trigger.
    if (auto hit = sb::physics().raycast(p, down, 10.f, static_cast<std::uint32_t>(layerMask), sb::QueryTriggers::Ignore)) {
        temp = &hit->collider->gameObject();
        return true;
    }
    if (rigi) rigi->isKinematic = false;
    return false;
}

void ControlTrigger::NgaTrenCao(const std::string& nameObstacle) {
    peers::showSpeedLines(false);
    peers::setCamFollow(false);
    if (ControlPlayer* player = ControlPlayer::Instance()) {
        player->_lockMove = true;
        player->StopMove();
    }
    sb::tween::kill(transform());
    if (_anim) _anim->setTrigger("die");
    sb::startRoutine(*this, fallRoutine());
    Observer::EventDispatcher::Instance().PostEvent(EventID::PauseCot);
    fallObstacle_ = nameObstacle;
    peers::setNameObstacle(nameObstacle);
}

sb::Routine ControlTrigger::fallRoutine() {
    hideMeters();
    co_await sb::WaitForSeconds{1.5};
    sb::tween::moveY(transform(), transform().position().y - 3.f, 0.6f);
    co_await sb::WaitForSeconds{1.0};
}

// ---- checkpoint ----

void ControlTrigger::SaveContinue(const sb::Vec3& pos) {
    timeMusic = peers::musicTime();
    peers::saveMusicTime();
    posSave = {0.f, pos.y, pos.z};
}

void ControlTrigger::ResetAllAnim() {
    static constexpr std::string_view kReset[] = {
        "vuotrao", "xuongtrampoline", "truotmang", "leotuong", "jump", "startrunonwall",
        "nhayxa", "jumpxuongthap", "slide", "windowjump", "jumpcotdichuyen", "tranh",
        "truotdai", "ducancau", "nhaynghieng", "nhaydu", "truotvan", "roitudo"};
    for (auto name : kReset) setInt(name, 0);
}

void ControlTrigger::ReadyContinue() {
    sb::log::info("ReadyContinue");
    playSfx(Sfx::Continue);
    hideMeters();
    sb::log::info("meterController");
    sb::stopAllRoutines(*this);
    powerRoutine = 0;
    leaveRope();
    ResetAllAnim();
    if (objCopRun) {
        sb::world().destroy(*objCopRun);
        sb::log::info("objCopRun");
    }
    peers::resetPlatform();
    sb::log::info("ResetPlatform");
    if (sb::Camera* cam = sb::Camera::main()) sb::tween::rotate(cam->transform(), {30, 0, 0}, 0.5f);
    if (_anim) {
        _anim->setFloat("speed", 1.f);
        _anim->play("Idle", -1, 0.f);
    }
    body().setLocalPosition(sb::Vec3(0));
    body().setLocalRotation(sb::Quat(1, 0, 0, 0));
    transform().setPosition(posSave);
    peers::setMusicTime(timeMusic);
    peers::setCamFollow(true);
    peers::camDefault();
    peers::showSpeedLines(true);
    sb::log::info("SmoothCamera");
    Observer::EventDispatcher::Instance().PostEvent(EventID::ContinueCot);
    sb::log::info("ContinueCot");
}
