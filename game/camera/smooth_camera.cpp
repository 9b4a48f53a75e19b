#include "game/camera/smooth_camera.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/fields_typed.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/time/clock.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/base/log.h"
#include "engine/services/remote_config.h"
#include "engine/tween/tween.h"
#include "game/camera/camera_shake.h"
#include "game/camera/main_camera.h"
#include "game/camera/slow_motion.h"
#include "game/core/util.h"
#include "game/player/control_player.h"
#include "game/police/cop_controller.h"

namespace {
const sb::Vec3 kDefaultRotation{30.6f, 0, 0};
const sb::Vec3 kDefaultOffset{0, 0.5f, -0.5f};
const sb::Vec3 kChaseRotation{40, 0, 0};
const sb::Vec3 kChaseOffset{0, 1.f, -0.7f};
constexpr float kMaxPoliceLift = 1.3f;  // over the pose's own height: the runner stays inside the frame

// The margins of the frame the runner's figure keeps inside (viewport shares): the top one clears the
// HUD's score bar.
constexpr float kFrameTop = 0.075f, kFrameBottom = 0.02f, kFrameSide = 0.025f;
constexpr float kMaxBackOff = 1.2f;
constexpr float kBackOffReturn = 0.5f;  // units a second the eye comes back in once the runner fits
constexpr float kCutDistance = 1.f;     // a followed point that jumps further in a step is cut to
constexpr float kWinFlySeconds = 1.4f;
constexpr float kWinLift = 1.1f;
constexpr float kWinLookHeight = 0.22f;  // over the runner's feet: the middle of its raised arms

// Runner heights, over its feet, that must stay in view past the police.
constexpr float kRunnerHips = 0.14f, kRunnerHead = 0.36f;

void show(sb::Ref<sb::GameObject>& go, bool on) {
    if (go) go->setActive(on);
}
}  // namespace

void SmoothCamera::reflect(sb::Fields& f) {
    f.field("lookAt", lookAt);
    f.field("smoothSpeed", smoothSpeed);
    f.field("offSet", offSet);
    f.field("followBodyX", followBodyX);
    f.field("camFollow", camFollow);
    f.field("fxSpeed", fxSpeed);
    f.field("moitruongblockCuaSo", moitruongblockCuaSo);
    f.field("startFadeOut", startFadeOut);
    f.field("shadowStartFadeOut", shadowStartFadeOut);
    f.field("tempLockat", tempLockat);
    f.field("testA_B_Test_Cam", testA_B_Test_Cam);
    f.field("defaultValues", defaultValues);
    f.field("checkDuDay", checkDuDay);
    f.field("pos1", pos1);
    f.field("pos2", pos2);
}

void SmoothCamera::operations(sb::Operations& ops) {
    ops.add("CamDefault", [this] { CamDefault(); });
    ops.add("CamXoay", [this] { CamXoay(); });
    ops.add("changeCameraTruotVanTangToc", [this] { changeCameraTruotVanTangToc(); });
    ops.add("xoayCamNhayVan", [this] { xoayCamNhayVan(); });
    ops.add("gocCamNhayCuaSo", [this] { gocCamNhayCuaSo(); });
    ops.add("anphaBlockWindow", [this] { anphaBlockWindow(); });
    ops.add("gocCamNhaydu", [this] { gocCamNhaydu(); });
    ops.add("gocCamDuDay", [this] { gocCamDuDay(); });
    ops.add("CamWin", [this] { CamWin(); });
    ops.add("CamCop", [this] { CamCop(); });
    ops.add("defaultLockAt", [this] { defaultLockAt(); });
}

void SmoothCamera::start() {
    camFollow = true;
    winAge_ = -1;
    smoothSpeed = 0.25f;
    if (!lookAt) {
        // A scene that forgot the target still follows the runner rather than standing still.
        if (ControlPlayer* p = ControlPlayer::Instance())
            lookAt = &p->transform();
        else if (sb::GameObject* go = sb::world().findWithTag("Player"))
            lookAt = &go->transform().root();
        sb::log::warning(lookAt ? "SmoothCamera: no lookAt set, following the runner"
                                : "SmoothCamera: no lookAt set and no runner to follow");
    }
    tempLockat = lookAt;
    // The first frame already shows the runner from the follow pose, not from where the prefab put us.
    if (lookAt) {
        transform().setPosition(lookAt->position() + offSet);
        followed_ = true;
        lastFollowed_ = lookAt->position();
    }
    if (testA_B_Test_Cam) sb::remoteConfig().setDefault("Remote_Rotation_Cam", defaultValues);
}

void SmoothCamera::update() {
    sb::Transform& t = transform();
    if (winAge_ >= 0) {
        flyAroundWinner();
        return;
    }
    if (!camFollow || !lookAt) {
        followed_ = false;
        shownDip_ = 0;
        dipAge_ = -1;
        shownBackOff_ = sb::Vec3(0);
        backOff_ = 0;
        return;
    }
    // The dip and the framing ride on top of the follow: taken off before it eases on, put back after.
    t.setPosition(t.position() - sb::Vec3(0, shownDip_, 0) - shownBackOff_);
    shownDip_ = 0;
    if (dipAge_ >= 0) {
        dipAge_ += sb::world().clock().deltaTime();
        const float k = dipAge_ / std::max(dipSeconds_, 1e-3f);
        if (k >= 1) dipAge_ = -1;
        else shownDip_ = -dipDepth_ * std::sin(3.14159265f * k) * (1 - 0.5f * k);
    }
    sb::Vec3 target = lookAt->position() + offSet;
    // The body steers sideways under the followed root; at the steering limits a portrait frame
    // would cut it in half, so the camera takes part of that sideways move.
    ControlPlayer* p = ControlPlayer::Instance();
    const bool runner = p && p->Player && &p->transform() == lookAt.get();
    if (runner) target.x += followBodyX * (p->Player->position().x - lookAt->position().x);
    // A followed point that jumps (a continue puts the runner back at its checkpoint) is cut to, not
    // swept to through the city past the runner's head.
    if (followed_ && glm::length(lookAt->position() - lastFollowed_) > kCutDistance) t.setPosition(target);
    followed_ = true;
    lastFollowed_ = lookAt->position();
    sb::Vec3 next = glm::mix(t.position(), target, smoothSpeed);
    if (runner) {
        // A police right behind the runner, or on the roof above it after a jump down, would fill the
        // view: the eye rises over it while it is in the way (at once: an ease would trail behind a
        // police closing in).
        const float over = eyeHeightOverPolice(next, p->Player->position());
        if (over > next.y) next.y = std::min(over, target.y + kMaxPoliceLift);
    }
    shownBackOff_ = sb::Vec3(0);
    t.setPosition(next + sb::Vec3(0, shownDip_, 0));
}

// After the tweens and animators of the step: the camera's turn and the runner's pose are this frame's.
void SmoothCamera::lateUpdate() {
    ControlPlayer* p = ControlPlayer::Instance();
    if (winAge_ >= 0 || !camFollow || !lookAt || !p || !p->Player || &p->transform() != lookAt.get()) {
        backOff_ = 0;
        shownBackOff_ = sb::Vec3(0);
        return;
    }
    // A pose that cuts the runner (hanging from a rope, up a wall, on a ramp's steep view) backs the
    // eye away along its view until the whole figure fits; at once, and back in slowly.
    sb::Transform& t = transform();
    const float need = backOffToFrameRunner(t.position());
    backOff_ = need >= backOff_ ? need : std::max(need, backOff_ - kBackOffReturn * sb::world().clock().deltaTime());
    shownBackOff_ = -t.forward() * backOff_;
    t.setPosition(t.position() + shownBackOff_);
}

namespace {
// Whether the whole box is inside the frame's margins, by more than float rounding could take back,
// with the eye where it is. The frame is convex in view space (each margin a plane once the depth is
// positive) and the box's view is its corners' hull: corners inside with room put every point of the
// box inside, so each part's own test would pass too.
bool boxWellInFrame(const sb::Vec3& lo, const sb::Vec3& hi, const sb::Vec3& eye, const sb::Quat& toView,
                    const sb::Mat4& proj) {
    constexpr float kRoom = 1e-3f;  // of the frame; rounding moves a point by far less
    constexpr float kNear = 0.05f;  // depth and w kept well off zero, where the division grows rounding
    for (int i = 0; i < 8; ++i) {
        const sb::Vec3 p(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        const sb::Vec3 q = toView * (p - eye);
        const sb::Vec4 clip = proj * sb::Vec4(q, 1);
        if (!(q.z > kNear && clip.w > kNear)) return false;
        const float x = clip.x / clip.w * 0.5f + 0.5f, y = 0.5f - clip.y / clip.w * 0.5f;
        if (!(x > kFrameSide + kRoom && x < 1 - kFrameSide - kRoom && y > kFrameTop + kRoom &&
              y < 1 - kFrameBottom - kRoom))
            return false;
    }
    return true;
}
}  // namespace

float SmoothCamera::backOffToFrameRunner(const sb::Vec3& eye) {
    ControlPlayer* p = ControlPlayer::Instance();
    sb::Camera* cam = gameObject().getComponent<sb::Camera>();
    if (!p || !p->Player || !cam) return 0;
    sb::Transform* figure = p->Player->find("Model/Figure");
    if (!figure || !figure->gameObject().activeInHierarchy()) return 0;
    static std::vector<sb::Vec3> bounds;  // low and high corner of each part
    bounds.clear();
    sb::Vec3 allLo(std::numeric_limits<float>::max()), allHi(-std::numeric_limits<float>::max());
    bool finite = true;
    if (figure != partsOf_ || sb::GameObject::activityChanges() != partsAt_) {
        parts_.clear();
        for (auto* mr : figure->gameObject().getComponentsInChildren<sb::MeshRenderer>())
            if (mr->enabled() && mr->gameObject().activeInHierarchy()) parts_.push_back(mr);
        partsOf_ = figure;
        partsAt_ = sb::GameObject::activityChanges();
    }
    for (sb::MeshRenderer* mr : parts_) {
        sb::Vec3 lo, hi;
        mr->worldBounds(lo, hi);
        bounds.push_back(lo);
        bounds.push_back(hi);
        finite = finite && std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z);
        allLo = glm::min(allLo, glm::min(lo, hi));  // a box given inside out still lies within
        allHi = glm::max(allHi, glm::max(lo, hi));
    }
    if (bounds.empty()) return 0;
    const sb::Quat toView = glm::conjugate(transform().rotation());
    const sb::Mat4 proj = cam->projectionMatrix();
    if (finite && boxWellInFrame(allLo, allHi, eye, toView, proj)) return 0;
    static std::vector<sb::Vec3> points;
    points.clear();
    for (std::size_t i = 0; i < bounds.size(); i += 2) {
        const sb::Vec3 lo = bounds[i], hi = bounds[i + 1];
        const sb::Vec3 c = (lo + hi) * 0.5f;
        points.insert(points.end(), {{lo.x, c.y, c.z}, {hi.x, c.y, c.z}, {c.x, lo.y, c.z}, {c.x, hi.y, c.z},
                                     {c.x, c.y, lo.z}, {c.x, c.y, hi.z}});
    }
    // Backing away along the view only deepens every point by the same amount: take them into view
    // space once, and project each trial distance with the one projection.
    for (sb::Vec3& q : points) q = toView * (q - eye);
    auto fits = [&](float back) {
        for (const sb::Vec3& q : points) {
            const sb::Vec4 clip = proj * sb::Vec4(q.x, q.y, q.z + back, 1);
            const float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
            const float x = clip.x / w * 0.5f + 0.5f, y = 0.5f - clip.y / w * 0.5f;
            if (q.z + back <= 0 || x < kFrameSide || x > 1 - kFrameSide || y < kFrameTop || y > 1 - kFrameBottom)
                return false;
        }
        return true;
    };
    float k = 0;
    for (; k < kMaxBackOff; k += 0.04f)
        if (fits(k)) break;
    return std::min(k, kMaxBackOff);
}

void SmoothCamera::dip(float depth, float seconds) {
    dipDepth_ = depth;
    dipSeconds_ = seconds;
    dipAge_ = 0;
}

float SmoothCamera::eyeHeightOverPolice(const sb::Vec3& eye, const sb::Vec3& body) {
    constexpr float kMargin = 0.04f;     // over the police's head
    constexpr float kSideReach = 0.09f;  // the runner's half width, plus a little
    constexpr float kNearest = 0.1f;     // a police closer behind than this hides the feet only
    float need = -std::numeric_limits<float>::infinity();
    const float d = body.z - eye.z;
    if (d < 0.05f) return need;
    static std::vector<police::FigureBox> boxes;
    police::figureBoxesBetween(eye.z, body.z, boxes);
    for (const police::FigureBox& b : boxes) {
        if (b.hi.z <= eye.z || b.lo.z >= body.z) continue;  // not between the eye and the runner
        const float gap = std::max(body.z - b.hi.z, kNearest);
        const float x = body.x + (eye.x - body.x) * (gap / d);
        if (x < b.lo.x - kSideReach || x > b.hi.x + kSideReach) continue;
        for (float s : {kRunnerHips, kRunnerHead}) {
            const float y = body.y + s, top = b.hi.y + kMargin;
            if (top > y) need = std::max(need, y + (top - y) * d / gap);
        }
    }
    return need;
}

sb::Camera* SmoothCamera::mainCamera() const {
    if (sb::Camera* cam = camerafx::mainCamera()) return cam;
    return gameObject().getComponent<sb::Camera>();
}

sb::Transform& SmoothCamera::mainCameraTransform() const {
    if (sb::Camera* cam = mainCamera()) return cam->transform();
    return transform();
}

void SmoothCamera::rotateTo(const sb::Vec3& euler, float seconds, bool linear) {
    auto tw = sb::tween::rotate(mainCameraTransform(), euler, seconds);
    if (linear) tw.ease(sb::Ease::Linear);
}

void SmoothCamera::fieldOfViewTo(float fov, float seconds) {
    sb::Camera* cam = mainCamera();
    if (!cam) {
        sb::log::warning("SmoothCamera: no camera for the field of view");
        return;
    }
    sb::tween::to(
        *cam, "fov", [cam] { return cam->fieldOfView; }, [cam](float v) { cam->fieldOfView = v; }, fov, seconds)
        .ease(sb::Ease::Linear);
}

void SmoothCamera::fadeColor(sb::AssetRef<sb::Material>& m, const char* key, const sb::Color& to, float seconds) {
    if (!m) return;
    std::shared_ptr<sb::Material> mat = m.ptr;
    sb::tween::to(
        *this, key, [mat] { return mat->getColor("_Color"); }, [mat](const sb::Color& c) { mat->setColor("_Color", c); },
        to, seconds);
}

void SmoothCamera::CamDefault() {
    winAge_ = -1;
    show(fxSpeed, true);
    rotateTo(kDefaultRotation, 0.5f, false);
    offSet = kDefaultOffset;
}

void SmoothCamera::CamXoay() {
    show(fxSpeed, false);
    smoothSpeed = 0.125f;
    rotateTo({30.6f, 20, 0}, 0.8f, true);
    offSet = {-0.5f, 0.5f, -0.8f};
}

void SmoothCamera::changeCameraTruotVanTangToc() {
    invoke("xoayCamNhayVan", 1.f);
    rotateTo({10.6f, 0, 0}, 0.8f, true);
    sb::startRoutine(*this, changeCamTruotVan());
}

sb::Routine SmoothCamera::changeCamTruotVan() {
    co_await sb::WaitForSeconds{3.15};
    if (CameraShake* shake = CameraShake::Instance()) shake->ShakeVantruot();
    co_await sb::WaitForSeconds{0.5};
    rotateTo(kDefaultRotation, 0.6f, true);
}

void SmoothCamera::xoayCamNhayVan() {
    if (ControlPlayer* p = ControlPlayer::Instance()) show(p->moveSmoke, false);
    rotateTo({60, 0, 0}, 0.8f, false);
}

void SmoothCamera::gocCamNhayCuaSo() {
    rotateTo({20.6f, 0, 0}, 0.8f, true);
    sb::startRoutine(*this, changeCamNhayCuaSo());
    invoke("anphaBlockWindow", 0.4f);
    if (Util::checkEnableSync) {
        if (SlowMotion* slow = SlowMotion::Instance())
            slow->SlowNoAudio(0.7f, 0.5f);
        else
            sb::log::warning("SmoothCamera: no SlowMotion for the window jump");
    }
}

sb::Routine SmoothCamera::changeCamNhayCuaSo() {
    co_await sb::WaitForSeconds{1.5};
    rotateTo(kDefaultRotation, 0.8f, true);
    smoothSpeed = 0.25f;
    if (moitruongblockCuaSo) moitruongblockCuaSo->setColor("_Color", {0.784f, 0.773f, 0.773f, 1});
    offSet = kDefaultOffset;
    fieldOfViewTo(80, 0.5f);
}

void SmoothCamera::anphaBlockWindow() {
    fadeColor(moitruongblockCuaSo, "moitruongblockCuaSo", {0.784f, 0.773f, 0.773f, 0.45f}, 0.5f);
}

void SmoothCamera::gocCamNhaydu() {
    show(fxSpeed, false);
    smoothSpeed = 0.125f;
    offSet = {0, 0.7f, -0.5f};
    rotateTo({50.6f, 0, 0}, 1.8f, true);
    sb::startRoutine(*this, changeCamNhayDu());
    fadeColor(startFadeOut, "startFadeOut", {0.753f, 0.745f, 0.745f, 0}, 0.7f);
    fadeColor(shadowStartFadeOut, "shadowStartFadeOut", {0, 0, 1, 0}, 0.7f);
}

sb::Routine SmoothCamera::changeCamNhayDu() {
    co_await sb::WaitForSeconds{4};
    CamDefault();
    // Started later than CamDefault's 0.5 s turn, so it takes over.
    rotateTo(kDefaultRotation, 0.8f, true);
    co_await sb::WaitForSeconds{2};
    fadeColor(startFadeOut, "startFadeOut", {0.753f, 0.745f, 0.745f, 1}, 0.5f);
    fadeColor(shadowStartFadeOut, "shadowStartFadeOut", {1, 1, 1, 0.2f}, 0.5f);
}

void SmoothCamera::gocCamDuDay() {
    checkDuDay = true;
    show(fxSpeed, false);
    smoothSpeed = 0.125f;
    // Behind and a little over the hanging runner, looking nearly level: its raised arms and the roof
    // it lets go over both show (level with its feet, the view cut its upper body).
    offSet = {0, 0.3f, -0.8f};
    rotateTo({12, 0, 0}, 1.f, true);
    fieldOfViewTo(70, 1.f);
    sb::startRoutine(*this, changeCamDuDay());
}

sb::Routine SmoothCamera::changeCamDuDay() {
    co_await sb::WaitForSeconds{4.667};
    checkDuDay = false;
    CamDefault();
    fieldOfViewTo(80, 1.f);
    rotateTo(kDefaultRotation, 0.8f, true);
}

void SmoothCamera::CamDie() {
    show(fxSpeed, false);
    offSet = {0.35f, 0.95f, -0.75f};
    rotateTo({48, -16, 0}, 0.6f, false);
}

void SmoothCamera::CamWin(sb::Transform&) { CamWin(); }

void SmoothCamera::CamWin() {
    show(fxSpeed, false);
    smoothSpeed = 0.125f;
    camFollow = false;
    sb::startRoutine(*this, delayCamWin());
}

sb::Routine SmoothCamera::delayCamWin() {
    co_await sb::WaitForSeconds{0.2};
    camFollow = false;
    if (!lookAt) co_return;
    // The fly-around is flown here, looking at the runner all the way: a tweened path with its own
    // turn would lose it from the frame halfway.
    sb::Transform& t = transform();
    sb::tween::kill(t);
    winFrom_ = t.position() - winnerPoint();
    winAge_ = 0;
    flyAroundWinner();
}

sb::Vec3 SmoothCamera::winnerPoint() const {
    ControlPlayer* p = ControlPlayer::Instance();
    if (p && p->Player && &p->transform() == lookAt.get()) return p->Player->position();
    return lookAt ? lookAt->position() : transform().position();
}

void SmoothCamera::flyAroundWinner() {
    if (!lookAt) {
        winAge_ = -1;
        return;
    }
    winAge_ += sb::world().clock().deltaTime();
    const float u = std::clamp(winAge_ / kWinFlySeconds, 0.f, 1.f);
    const float k = u * u * (3 - 2 * u);
    const sb::Vec3 runner = winnerPoint();
    // Ends where pos2 is (in front of the runner, looking back at it under the finish arch), round the
    // side pos1 is on.
    const sb::Vec3 end = pos2 ? pos2->position() - lookAt->position() : sb::Vec3(0, 0.3f, 1.3f);
    // Round the side with more room: a runner steered towards one post of the finish gate would have
    // that post between it and a camera going round by it.
    const float off = runner.x - lookAt->position().x;
    const float side = std::abs(off) > 0.05f ? (off > 0 ? -1.f : 1.f)
                       : pos1 && pos1->position().x < lookAt->position().x ? -1.f : 1.f;
    const float r0 = std::hypot(winFrom_.x, winFrom_.z), r1 = std::hypot(end.x, end.z);
    const float a0 = std::atan2(winFrom_.x * side, -winFrom_.z), a1 = std::atan2(end.x * side, -end.z);
    // The angle passes the side quickly: there the finish gate's frame crosses the line to the runner.
    const float ka = u * u * u * (u * (u * 6 - 15) + 10);
    const float a = a0 + ((a1 < a0 ? a1 + 2 * 3.14159265f : a1) - a0) * ka;
    const float r = r0 + (r1 - r0) * k;
    // It rises on the way round, so at the side the line to the runner passes over the finish gate's post.
    const float lift = kWinLift * std::sin(3.14159265f * k);
    const sb::Vec3 eye = runner + sb::Vec3(side * r * std::sin(a), winFrom_.y + (end.y - winFrom_.y) * k + lift, -r * std::cos(a));
    const sb::Vec3 look = runner + sb::Vec3(0, kWinLookHeight, 0) - eye;
    sb::Transform& t = transform();
    t.setPosition(eye);
    const float yaw = std::atan2(look.x, look.z) * 57.2957795f;
    const float pitch = -std::atan2(look.y, std::hypot(look.x, look.z)) * 57.2957795f;
    t.setEulerAngles({pitch, yaw, 0});
}

void SmoothCamera::CamCop(ManagerCop*) { sb::startRoutine(*this, delayCamCop()); }

sb::Routine SmoothCamera::delayCamCop() {
    co_await sb::WaitForSeconds{1};
    smoothSpeed = 0.1f;
    offSet = {0, 0.8f, -0.5f};
}

void SmoothCamera::CamChase() {
    offSet = kChaseOffset;
    rotateTo(kChaseRotation, 0.6f, false);
}

void SmoothCamera::defaultLockAt() { lookAt = tempLockat; }
