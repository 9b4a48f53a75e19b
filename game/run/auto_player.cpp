#include "game/run/auto_player.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "game/core/tag_define.h"
#include "game/player/control_player.h"
#include "game/police/cop_controller.h"

namespace {
constexpr std::int64_t kScanEvery = 120;     // frames between looks at the level (it does not move)
constexpr std::int64_t kEarlyScans = 90;     // frames at the start when markers are still being laid
constexpr std::int64_t kSettleFrames = 20;   // a 0.3 s body move and a little
constexpr float kMargin = 0.04f;             // room kept beside an obstacle
constexpr float kPixelGain = 0.005f;         // units per pixel of drag at gain 1
constexpr float kEdge = 0.05f;               // share of the screen kept free at each side
constexpr float kGrabMargin = 0.015f;        // room kept beside a police grab line
constexpr float kFootholdAhead = 0.8f;       // a pole top this near (more than the longest hop) is aimed at
constexpr float kFootholdEdge = 0.07f;       // room kept inside a pole top's edge (a moving top runs on)
}  // namespace

AutoPlayer::AutoPlayer(AutoplayMode mode, sb::Vec2 screen) : mode_(mode), screen_(screen) {}

void AutoPlayer::scan() {
    lastScan_ = frame_;
    obstacles_.clear();
    for (sb::GameObject* go : sb::world().findAllWithTag(TagDefine::Die)) {
        for (auto* c : go->getComponents<sb::Collider>()) {
            if (!c->enabled()) continue;
            sb::Bounds b = c->bounds();
            obstacles_.push_back({b.min().x, b.max().x, b.min().z, b.max().z});
        }
    }
    std::sort(obstacles_.begin(), obstacles_.end(), [](const Box& a, const Box& b) { return a.z0 < b.z0; });
    stars_.clear();
    // Stars and items are both worth a detour.
    for (auto tag : {TagDefine::star, TagDefine::item})
        for (sb::GameObject* go : sb::world().findAllWithTag(tag)) stars_.push_back(go->transform().position());
    std::sort(stars_.begin(), stars_.end(), [](const sb::Vec3& a, const sb::Vec3& b) { return a.z < b.z; });
    scanned_ = obstacles_;
    // The hops between poles keep the runner's own x, so the body itself has to be over each top when it
    // lands: a star beside a top or a detour from the piece before would drop it between the poles.
    footholds_.clear();
    for (auto tag : {TagDefine::cotdichuyen, TagDefine::nhaynghieng})
        for (sb::GameObject* trigger : sb::world().findAllWithTag(tag)) {
            sb::Transform& t = trigger->transform();
            for (int i = 0; i < t.childCount(); ++i) {
                sb::Transform& pole = t.child(i);
                if (pole.childCount() == 0) continue;
                sb::GameObject& top = pole.child(0).gameObject();
                if (top.getComponent<sb::Collider>()) footholds_.emplace_back(&top);
            }
        }
    std::sort(footholds_.begin(), footholds_.end(), [](const auto& a, const auto& b) {
        return a->transform().position().z < b->transform().position().z;
    });
}

// The middle of the next pole top ahead, read each frame: moving poles slide while the runner hops.
bool AutoPlayer::onNextFoothold(float bodyZ, float& x, float& halfWidth) const {
    for (const sb::Ref<sb::GameObject>& top : footholds_) {
        if (!top || !top->activeInHierarchy()) continue;
        auto* c = top->getComponent<sb::Collider>();
        if (!c || !c->enabled()) continue;
        const sb::Bounds b = c->bounds();
        if (b.max().z < bodyZ + 0.02f) continue;
        if (b.center.z > bodyZ + kFootholdAhead) return false;
        x = b.center.x;
        halfWidth = b.extents.x;
        return true;
    }
    return false;
}

// A police attempt is a deadly line from the police along its grab ray; it moves with the police, so it
// is looked at every frame.
void AutoPlayer::addGrabLines() {
    police::grabLines(grabLines_);
    if (grabLines_.empty() && !hadGrabLines_) return;
    hadGrabLines_ = !grabLines_.empty();
    obstacles_ = scanned_;
    // A ray has no width: beside it the body needs less room than beside a box, so the box is narrowed.
    for (const police::GrabLine& g : grabLines_)
        obstacles_.push_back({g.x + kMargin - kGrabMargin, g.x - kMargin + kGrabMargin, g.z0, g.z1});
    std::sort(obstacles_.begin(), obstacles_.end(), [](const Box& a, const Box& b) { return a.z0 < b.z0; });
}

bool AutoPlayer::blocked(float x, float bodyZ) const {
    for (const Box& o : obstacles_) {
        if (o.z0 > bodyZ + lookAhead) break;
        if (o.z1 < bodyZ - 0.1f) continue;
        if (x > o.x0 - halfWidth_ - kMargin && x < o.x1 + halfWidth_ + kMargin) return true;
    }
    return false;
}

float AutoPlayer::chooseTarget(float bodyX, float bodyZ, float minX, float maxX) {
    const Box* next = nullptr;
    for (const Box& o : obstacles_) {
        if (o.z1 < bodyZ - 0.1f) continue;
        if (o.z0 > bodyZ + lookAhead) break;
        next = &o;
        break;
    }
    if (mode_ == AutoplayMode::Fail && !aimed_ && next) {
        aimedZ_ = next->z1;
        return std::clamp((next->x0 + next->x1) * 0.5f, minX, maxX);
    }
    // The first star ahead that is not beside an obstacle's edge.
    float want = committed_;
    for (const sb::Vec3& s : stars_) {
        if (s.z < bodyZ + 0.02f) continue;
        if (s.z > bodyZ + lookAhead) break;
        float x = std::clamp(s.x, minX, maxX);
        if (!blocked(x, bodyZ)) {
            want = x;
            break;
        }
    }
    if (!blocked(want, bodyZ)) return want;
    // Pass the obstacle on the side nearer to the body.
    float room = halfWidth_ + kMargin + 0.01f;
    float left = next ? next->x0 - room : minX;
    float right = next ? next->x1 + room : maxX;
    bool leftOk = left >= minX && !blocked(left, bodyZ);
    bool rightOk = right <= maxX && !blocked(right, bodyZ);
    if (leftOk && rightOk) return std::fabs(left - bodyX) <= std::fabs(right - bodyX) ? left : right;
    if (leftOk) return left;
    if (rightOk) return right;
    return want;
}

// Once out of a grab line, a detour (a star on the other side) must not cross back through it; and the
// grab comes first: with an obstacle further on beside the line, the body still leaves the line now.
float AutoPlayer::stayBesideGrabLines(float bodyX, float target, float minX, float maxX) const {
    const float room = halfWidth_ + kGrabMargin + 0.01f;
    for (const police::GrabLine& g : grabLines_) {
        if (bodyX >= g.x + room * 0.5f) target = std::max(target, g.x + room);
        else if (bodyX <= g.x - room * 0.5f) target = std::min(target, g.x - room);
        else if (std::fabs(target - g.x) < room) {
            const float left = g.x - room, right = g.x + room;
            const bool leftOk = left >= minX, rightOk = right <= maxX;
            target = leftOk && (!rightOk || bodyX - left <= right - bodyX) ? left : right;
        }
        target = std::clamp(target, minX, maxX);
    }
    return target;
}

void AutoPlayer::release() {
    if (!pressed_) return;
    sb::input().contactUp(sb::Input::kMouseContact, {fingerX_, screen_.y * 0.7f});
    pressed_ = false;
}

void AutoPlayer::beforeStep() {
    ++frame_;
    if (mode_ == AutoplayMode::Off) return;
    ControlPlayer* cp = ControlPlayer::Instance();
    if (!cp || !cp->Player) return;
    if (!cp->_isLive) {
        // A fall or the end of the run: in fail mode the aim was met.
        if (pressed_ && mode_ == AutoplayMode::Fail) aimed_ = true;
        release();
        return;
    }
    if (frame_ - lastScan_ >= (frame_ < kEarlyScans ? 30 : kScanEvery)) scan();
    addGrabLines();

    const sb::Vec3 body = cp->Player->position();
    // Half the width of the body's collider keeps it clear of an obstacle's edge.
    if (auto* c = cp->Player->gameObject().getComponent<sb::Collider>()) halfWidth_ = c->bounds().extents.x;
    float minX = cp->minX, maxX = cp->maxX;
    // Over the poles the body aims at the middle of the next top, and only leaves it (not beyond the
    // top's edge) to get out of a police grab line.
    if (float top = 0, half = 0; onNextFoothold(body.z, top, half)) {
        const float keep = std::max(0.f, half - kFootholdEdge);
        top = std::clamp(top, minX, maxX);
        minX = std::clamp(top - keep, minX, maxX);
        maxX = std::clamp(top + keep, minX, maxX);
        target_ = top;
    } else {
        target_ = chooseTarget(body.x, body.z, minX, maxX);
    }
    if (mode_ != AutoplayMode::Fail) target_ = stayBesideGrabLines(body.x, target_, minX, maxX);
    if (mode_ == AutoplayMode::Fail && !aimed_ && aimedZ_ > 0 && body.z > aimedZ_) aimed_ = true;

    const float y = screen_.y * 0.7f;
    if (!pressed_) {
        fingerX_ = screen_.x * 0.5f;
        sb::input().contactDown(sb::Input::kMouseContact, {fingerX_, y});
        pressed_ = true;
        lastDrag_ = frame_;
        committed_ = body.x;
        return;
    }
    if (frame_ == lastDrag_) return;
    bool newTarget = std::fabs(target_ - committed_) > 0.005f;
    bool drifted = frame_ - lastDrag_ > kSettleFrames && std::fabs(target_ - body.x) > 0.01f;
    if (!newTarget && !drifted) return;
    float gain = cp->distanceMoveX * kPixelGain;
    if (gain == 0) return;
    float dx = (target_ - body.x) / gain;
    float nx = fingerX_ + dx;
    if (nx < screen_.x * kEdge || nx > screen_.x * (1 - kEdge)) {
        // Out of room on the screen: lift and take hold again in the middle.
        release();
        return;
    }
    fingerX_ = nx;
    sb::input().contactMove(sb::Input::kMouseContact, {fingerX_, y});
    committed_ = target_;
    lastDrag_ = frame_;
}
