/*
 * Turns an animator state name and its normalised time into joint angles, and moves a figure's
 * child transforms towards them every frame. lateUpdate reads the state of layer 0, figurePoseFor
 * maps it to a pose without keeping any state, and setPose blends rotations and hip height. start
 * has to come first, because it records the torso's rest height to which the body lift is added.
 * Colours take a separate path: applySkin parses one scheme string and tints the mesh renderers,
 * at start and when the selected skin changes.
 */
#include "game/player/figure_animator.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/mesh_renderer.h"
#include "engine/base/log.h"
#include "engine/time/clock.h"
#include "game/core/player_prefs_controller.h"

namespace {

constexpr float kTau = 6.2831853f;

// Accepts exactly '#' and six hex digits in either case, and writes c only once all three channels
// have parsed. "#FF8000" gives 255, 128 and 0.
bool parseHex(const std::string& s, sb::Color& c) {
    if (s.size() != 7 || s[0] != '#') return false;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        int byte = 0;
        for (int k = 0; k < 2; ++k) {
            char ch = s[1 + i * 2 + k];
            int d = (ch >= '0' && ch <= '9') ? ch - '0'
                    : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                    : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                               : -1;
            if (d < 0) return false;
            byte = byte * 16 + d;
        }
        v[i] = byte;
    }
    c = sb::Color::fromBytes(v[0], v[1], v[2]);
    return true;
}

// Wraps time into one cycle, negative values included: 2.25 and -0.75 both give 0.25.
float frac(float t) { return t - std::floor(t); }
// 0 -> 1 over the first part of a one-shot state, then held.
float ease(float t, float span) { return std::clamp(t / span, 0.f, 1.f); }

FigurePose runPose(float t, float stride) {
    // Weight: the body drops onto each foot strike and springs up between them, leans into the run
    // and dips forward on the strike; the shoulders twist against the hips and the head holds steady.
    FigurePose p;
    // One unit of t is a full cycle of two steps, and stride is the leg swing in degrees. With
    // stride 50 at t = 0.25, s is 1 and flight 0: the left leg is at -56, the right at 44 and the
    // torso pitched 19.
    float s = std::sin(frac(t) * kTau);
    float c = std::cos(frac(t) * kTau);
    float flight = std::abs(c);  // 0 at a foot strike, 1 between strikes
    p.torso = {14 + 5 * (1 - flight), 8 * s, 2 * s};
    p.head = {-10 - 4 * (1 - flight), -7 * s, -2 * s};
    p.legL = {-stride * s - 6, 0, 0};
    p.legR = {stride * s - 6, 0, 0};
    // The leg swinging forward folds under the body; the one on the ground stays nearly straight.
    p.kneeL = {10 + 75 * std::pow(std::max(c, 0.f), 1.5f), 0, 0};
    // Clamping at zero bends this knee in its own half of the cycle only, and keeps the base of
    // pow from going negative, which would give NaN with an exponent of 1.5. The bend runs from 10
    // to 85 degrees.
    p.kneeR = {10 + 75 * std::pow(std::max(-c, 0.f), 1.5f), 0, 0};
    // Each arm swings against the leg on its own side, at nine tenths of the stride.
    p.armL = {stride * 0.9f * s, 0, -8};
    p.armR = {-stride * 0.9f * s, 0, 8};
    p.elbowL = {-75 - 20 * s, 0, 0};
    p.elbowR = {-75 + 20 * s, 0, 0};
    p.bodyLift = 0.022f * flight - 0.01f;
    return p;
}

// Pieces on a coloured material of their own (eyes, soles, shoes) keep their colour.
void paint(sb::Transform* root, const sb::Color& c) {
    if (!root) return;
    const sb::Color white{1, 1, 1, 1};
    // The tint goes on the renderer and not on the shared material, so the material still reads
    // white and the next skin change can repaint the same piece.
    for (auto* r : root->gameObject().getComponentsInChildren<sb::MeshRenderer>(true))
        if (!r->sharedMaterial() || r->sharedMaterial()->color == white) r->color = c;
}

}  // namespace

bool parseFigureColors(const std::string& text, FigureColors& out) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.size() != 3 && words.size() != 4) return false;
    // Parsed into a local so that a bad later word cannot leave out half filled. With three words
    // hasHat stays false, which also clears the flag of an earlier scheme in out.
    FigureColors c;
    if (!parseHex(words[0], c.shirt) || !parseHex(words[1], c.trousers) || !parseHex(words[2], c.skin)) return false;
    if (words.size() == 4) {
        if (!parseHex(words[3], c.hat)) return false;
        c.hasHat = true;
    }
    out = c;
    return true;
}

FigurePose figurePoseFor(const std::string& state, float t) {
    // Joints that a branch does not set stay at zero, so changing state brings them back to their
    // unrotated position instead of leaving the previous state's angles.
    FigurePose p;
    if (state == "Idle") {
        float b = std::sin(frac(t) * kTau);
        p.torso = {2 * b, 0, 0};
        p.armL = {0, 0, -4 - 2 * b};
        p.armR = {0, 0, 4 + 2 * b};
        p.head = {-2 * b, 0, 0};
        p.elbowL = p.elbowR = {-12, 0, 0};
        p.kneeL = p.kneeR = {4, 0, 0};
        return p;
    }
    if (state == "Run" || state == "PoliceRun") return runPose(t, 50);
    if (state == "Jump" || state == "JumpBuildings" || state == "JumpXuongThap" || state == "TuTrampolineNhaylen") {
        // Knees come up on take-off, open out on the way down.
        float k = std::sin(std::clamp(t, 0.f, 1.f) * 3.14159f);
        // k rises from 0 to 1 at t = 0.5 and falls back to about 0, where the clamp holds it for
        // later times. The right leg goes from 25 to -20 and back to 25.
        bool big = state != "Jump";
        p.torso = {big ? 20.f : 10.f, 0, 0};
        p.legL = {-70 * k, 0, 0};
        p.legR = {-20 * k + 25 * (1 - k), 0, 0};
        p.armL = {-150 * k, 0, -20};
        p.armR = {-40 * k, 0, 20};
        p.kneeL = {100 * k, 0, 0};
        p.kneeR = {60 * k + 10, 0, 0};
        p.elbowL = p.elbowR = {-40 * k - 20, 0, 0};
        p.bodyLift = 0.02f * k;
        // Replaces both arm angles set above, so this state has to be tested after them.
        if (state == "JumpXuongThap") p.armL = p.armR = {-120 * k, 0, 0};
        return p;
    }
    if (state.starts_with("JumpCot") || state.starts_with("NhayNghieng")) return figurePoseFor("Jump", t);
    if (state == "DuCanCau" || state == "DuDay1" || state == "DuDay2") {
        // Hanging from the hook by both hands, legs swinging.
        float w = std::sin(t * kTau * 0.7f);
        // The swing makes 0.7 of a cycle per unit of t, so t is used unwrapped; wrapping it at 1
        // would make the legs jump.
        p.armL = {-175, 0, -10};
        p.armR = {-175, 0, 10};
        p.legL = {-25 + 20 * w, 0, 0};
        p.legR = {-15 + 20 * w, 0, 0};
        p.torso = {-5 + 5 * w, 0, 0};
        return p;
    }
    if (state == "NhayDu1") {
        // Under the canopy: both hands up on the lines, legs together.
        float w = std::sin(t * kTau * 2);
        p.armL = {-160, 0, -25 + 3 * w};
        p.armR = {-160, 0, 25 - 3 * w};
        p.legL = {-10 + 4 * w, 0, 0};
        p.legR = {-5 - 4 * w, 0, 0};
        p.head = {-10, 0, 0};
        return p;
    }
    if (state == "NhayDu3" || state == "DuDay5") return figurePoseFor("RoiTuDo2", t);
    if (state == "RoiTuDo1") {
        // Dropping feet first, arms up.
        float w = std::sin(t * kTau * 2);
        p.torso = {-10, 0, 0};
        p.armL = {-165 + 10 * w, 0, -30};
        p.armR = {-165 - 10 * w, 0, 30};
        p.legL = {-15, 0, 0};
        p.legR = {10, 0, 0};
        p.head = {-15, 0, 0};
        return p;
    }
    if (state == "RoiTuDo2") {
        // Landing in a crouch, then up again.
        float k = std::sin(std::clamp(t, 0.f, 1.f) * 3.14159f);
        // Deepest at t = 0.5, with the torso at 45 and the hips 0.08 lower. By t = 1 only the
        // sideways arm spread of 30 degrees is left.
        p.torso = {45 * k, 0, 0};
        p.legL = {-60 * k, 0, 0};
        p.legR = {-60 * k, 0, 0};
        p.armL = {-60 * k, 0, -30};
        p.armR = {-60 * k, 0, 30};
        p.bodyLift = -0.08f * k;
        return p;
    }
    if (state == "Nga" || state == "NgaTrenCao") {
        // Tipping over: forward on the ground, tumbling and flailing from high up.
        float k = ease(t, 0.5f);
        // k reaches 1 at t = 0.5 and stays there, so the figure does not get up again. At t = 0.25
        // the torso has tipped 40 degrees.
        if (state == "Nga") {
            p.torso = {80 * k, 0, 0};
            p.armL = {-160 * k, 0, -25};
            p.armR = {-160 * k, 0, 25};
            p.legL = {10 * k, 0, 0};
            p.legR = {25 * k, 0, 0};
            p.bodyLift = -0.1f * k;
        } else {
            // Uses t directly, three cycles per unit, so the flailing goes on after k has settled.
            float w = std::sin(t * kTau * 3);
            p.torso = {-20 * k, 0, 0};
            p.armL = {-150 + 30 * w, 0, -40};
            p.armR = {-150 - 30 * w, 0, 40};
            p.legL = {-30 * w, 0, 0};
            p.legR = {30 * w, 0, 0};
            p.head = {-20 * k, 0, 0};
        }
        return p;
    }
    if (state == "isCatch") {
        // Caught: hands up, leaning back from the grab.
        p.armL = {-165, 0, -25};
        p.armR = {-165, 0, 25};
        p.torso = {-12 * ease(t, 0.3f), 0, 0};
        p.head = {-15, 0, 0};
        return p;
    }
    if (state == "Finish" || state == "Catch" || state == "CatchLeap" || state == "Grab") {
        // Arms up, waving.
        float w = std::sin(frac(t) * kTau);
        p.armL = {-170, 0, -20 - 15 * w};
        p.armR = {-170, 0, 20 + 15 * w};
        p.head = {-10, 0, 0};
        p.bodyLift = 0.015f * std::abs(w);
        if (state != "Finish") p.armL = p.armR = {-90, 0, 0};  // the police reach for the runner
        return p;
    }
    // Matches the bare name only; names with one more character are handled by the board tricks
    // further down.
    if (state == "TruotVan") {
        // Sliding: leaning back, legs ahead.
        p.torso = {-35, 0, 0};
        p.legL = {-80, 0, 0};
        p.legR = {-70, 0, 0};
        p.armL = {-40, 0, -50};
        p.armR = {-40, 0, 50};
        p.head = {20, 0, 0};
        p.kneeL = {70, 0, 0};
        p.kneeR = {60, 0, 0};
        p.bodyLift = -0.07f;
        return p;
    }
    if (state == "LayDaLeoTuong") {
        // Climbing: hands over hand up the wall.
        float s = std::sin(frac(t * 2) * kTau);
        // s runs two cycles per unit of t, and left and right limbs take it with opposite signs so
        // that they alternate.
        p.torso = {-5, 0, 0};
        p.armL = {-160 + 25 * s, 0, -10};
        p.armR = {-160 - 25 * s, 0, 10};
        p.legL = {-40 - 30 * s, 0, 0};
        p.legR = {-40 + 30 * s, 0, 0};
        p.kneeL = {70 + 30 * s, 0, 0};
        p.kneeR = {70 - 30 * s, 0, 0};
        p.elbowL = {-30 - 20 * s, 0, 0};
        p.elbowR = {-30 + 20 * s, 0, 0};
        return p;
    }
    // ---- hurdles, long jumps, trampoline, window ----
    if (state.rfind("VuotRao", 0) == 0) {
        // Hurdling: lead leg straight out, trail leg tucked, arms forward.
        float k = std::sin(std::clamp(t, 0.f, 1.f) * 3.14159f);
        p.torso = {25 * k, 0, 0};
        p.legL = {-90 * k, 0, 0};
        p.legR = {40 * k, 0, -30 * k};
        p.armL = {-60 * k, 0, -15};
        p.armR = {-110 * k, 0, 15};
        p.kneeR = {100 * k, 0, 0};
        p.elbowL = p.elbowR = {-30 * k, 0, 0};
        return p;
    }
    if (state.rfind("NhayXa", 0) == 0) {
        // Run-up, then a long leap (split legs, arms wide), then the roll-out as running.
        float leap0 = 0.29f, leap1 = state == "NhayXa2" ? 1.f : 0.71f;
        // Inside the window, time is rescaled to 0..1 so the leap begins and ends with k near 0.
        // The usual window peaks at t = 0.5; NhayXa2 leaps until the end and peaks at 0.645.
        if (t < leap0 || t > leap1) return runPose(t * 2.5f, 60);
        float k = std::sin((t - leap0) / (leap1 - leap0) * 3.14159f);
        p.torso = {15, 0, 0};
        p.legL = {-80 * k, 0, 0};
        p.legR = {50 * k, 0, 0};
        p.armL = {-160 * k, 0, -30};
        p.armR = {-160 * k, 0, 30};
        p.head = {-10 * k, 0, 0};
        return p;
    }
    if (state == "XuongTrampoline") {
        // Run to the edge, knees up on the way down, star jump off the bed, then running.
        if (t < 0.147f || t > 0.853f) return runPose(t * 5, 60);
        // 0.706 is the width of the window. The sine covers a full turn and its absolute value is
        // used below, giving two peaks, near t = 0.32 and 0.68, with the legs straight down at
        // 0.5.
        float k = std::sin((t - 0.147f) / 0.706f * 3.14159f * 2);
        p.legL = {-40 * std::abs(k), 0, -10};
        p.legR = {-40 * std::abs(k), 0, 10};
        p.armL = {-170, 0, -35 * std::abs(k)};
        p.armR = {-170, 0, 35 * std::abs(k)};
        return p;
    }
    if (state == "WindowJump") {
        // A dive: arms ahead, legs together behind.
        float k = std::sin(std::clamp(t / 0.71f, 0.f, 1.f) * 3.14159f);
        // The dive peaks at t = 0.355 and is level again from 0.71 on, where the clamp holds it.
        p.torso = {50 * k, 0, 0};
        p.armL = p.armR = {-170 * k, 0, 0};
        p.legL = p.legR = {20 * k, 0, 0};
        p.head = {-30 * k, 0, 0};
        return p;
    }
    // ---- slides, wall run, board tricks ----
    if (state == "Slide" || state.rfind("TruotMang", 0) == 0 || state.rfind("TruotDai", 0) == 0) {
        // Low on the ground, leaning back, legs ahead; the get-up ("...2") rises back to running.
        float k = state.back() == '2' ? 1 - std::clamp(t, 0.f, 1.f) : 1.f;
        // Replaces the constant 1 chosen above. k starts near 0.56, peaks around t = 0.62 and ends
        // near 0.83, so the figure is still low when the state finishes.
        if (state == "Slide") k = std::sin(std::clamp(t, 0.f, 1.f) * 3.14159f * 0.5f + 0.6f);
        p.torso = {-55 * k, 0, 0};
        p.head = {35 * k, 0, 0};
        p.legL = {-85 * k, 0, 0};
        p.legR = {-70 * k, 0, 0};
        p.armL = {-30 * k, 0, -60 * k};
        p.armR = {-30 * k, 0, 60 * k};
        p.kneeL = {20 * k, 0, 0};
        p.kneeR = {45 * k, 0, 0};
        p.bodyLift = -0.11f * k;
        return p;
    }
    if (state == "StartRunOnWall") {
        p = runPose(t * 2, 70);
        // Overrides the run's torso twist with a fixed sideways lean; the limbs keep the running
        // motion.
        p.torso = {10, 0, -15};
        return p;
    }
    // Nine characters means the eight of "TruotVan" plus one, which back() then reads as the
    // variant. Longer names fall through to the default run.
    if (state.rfind("TruotVan", 0) == 0 && state.size() == 9) {
        // Board tricks: a crouched jump (1, 3), a low grab over the ramp (2), a low slide (4).
        char v = state.back();
        // Variant 2 holds its pose for the whole state; the others rise and fall around t = 0.5.
        float k = v == '2' ? 1.f : std::sin(std::clamp(t, 0.f, 1.f) * 3.14159f);
        p.torso = {-25, 0, 0};
        p.legL = {-90 * k, 0, 0};
        p.legR = {-80 * k, 0, 0};
        p.armL = {-90, 0, -50};
        p.armR = {v == '2' ? -20.f : -90.f, 0, 50};
        p.head = {20, 0, 0};
        p.kneeL = {80 * k + 20, 0, 0};
        p.kneeR = {70 * k + 20, 0, 0};
        p.bodyLift = v == '4' ? -0.12f : -0.07f;
        return p;
    }
    if (state == "EndRunOnWall") {
        p = runPose(t, 60);
        p.torso = {15, 0, 20};
        // Only z changes, so the arms spread while keeping the forward and back swing from
        // runPose.
        p.armL.z = -45;
        p.armR.z = 45;
        return p;
    }
    return runPose(t, 50);
}

void FigureAnimator::reflect(sb::Fields& f) {
    f.field("torso", torso);
    f.field("head", head);
    f.field("armL", armL);
    f.field("armR", armR);
    f.field("legL", legL);
    f.field("legR", legR);
    f.field("hat", hat);
    f.field("elbowL", elbowL);
    f.field("elbowR", elbowR);
    f.field("kneeL", kneeL);
    f.field("kneeR", kneeR);
    f.field("handL", handL);
    f.field("handR", handR);
    f.field("skinColors", skinColors);
    f.field("followSkinSelect", followSkinSelect);
    f.field("blendSpeed", blendSpeed);
}

void FigureAnimator::operations(sb::Operations& o) {
    o.addInt("applySkin", [this](int i) { applySkin(i); });
}

sb::Animator* FigureAnimator::animator() {
    // A found animator is kept from then on; while there is none, each call searches again.
    if (!animator_) animator_ = gameObject().getComponentInParent<sb::Animator>();
    return animator_;
}

void FigureAnimator::start() {
    // Must be read before the first setPose, which moves the torso; otherwise the lift would be
    // added to an already lifted height.
    torsoY_ = torso ? torso->localPosition().y : 0.f;
    // The version is noted before the selection is read. A change between the two then leaves an
    // older version here, and lateUpdate reads the selection again.
    skinVersion_ = PlayerPrefsController::SkinSelectVersion();
    applySkin(followSkinSelect ? PlayerPrefsController::SkinSelect() : 0);
}

void FigureAnimator::applySkin(int index) {
    // Keeps the index as requested, before it falls back to 0, so lateUpdate compares it with the
    // stored selection and does not repaint for the same out-of-range value.
    skin_ = index;
    if (skinColors.empty()) return;
    if (index < 0 || index >= static_cast<int>(skinColors.size())) index = 0;
    FigureColors c;
    if (!parseFigureColors(skinColors[index], c)) {
        sb::log::error("FigureAnimator: bad skin colours \"" + skinColors[index] + "\" on " + gameObject().name +
                       " (want \"#shirt #trousers #skin\")");
        return;
    }
    // The whole figure takes the shirt colour first and the parts paint over it. In the other
    // order the shirt would cover trousers, skin and hat.
    paint(&transform(), c.shirt);
    paint(legL.get(), c.trousers);
    paint(legR.get(), c.trousers);
    paint(head.get(), c.skin);
    paint(handL.get(), c.skin);
    paint(handR.get(), c.skin);
    // Comes after the head, so a hat placed beneath the head ends in its own colour and not in the
    // skin's.
    if (c.hasHat) paint(hat.get(), c.hat);
}

void FigureAnimator::setPose(const FigurePose& p, float blend) {
    auto set = [blend](sb::Transform* t, const sb::Vec3& euler) {
        if (!t) return;
        sb::Quat target = sb::eulerToQuat(euler);
        // Blending starts from the joint's present rotation, so a change of state in mid-blend
        // continues smoothly. A blend of 1 or more sets the target directly.
        t->setLocalRotation(blend >= 1.f ? target : glm::slerp(t->localRotation(), target, blend));
    };
    set(torso.get(), p.torso);
    set(head.get(), p.head);
    set(armL.get(), p.armL);
    set(armR.get(), p.armR);
    set(legL.get(), p.legL);
    set(legR.get(), p.legR);
    set(elbowL.get(), p.elbowL);
    set(elbowR.get(), p.elbowR);
    set(kneeL.get(), p.kneeL);
    set(kneeR.get(), p.kneeR);
    if (torso) {
        sb::Vec3 pos = torso->localPosition();
        // The target is always rest height plus lift, so lifts do not add up over frames. From y
        // 1.0 towards 0.92, a blend of 0.25 gives 0.98.
        float y = torsoY_ + p.bodyLift;
        pos.y = blend >= 1.f ? y : pos.y + (y - pos.y) * blend;
        torso->setLocalPosition(pos);
        // Legs hang from the hips.
        for (sb::Transform* leg : {legL.get(), legR.get()}) {
            if (!leg) continue;
            sb::Vec3 lp = leg->localPosition();
            // Copies the torso's local height as it stands, which fits legs that share the torso's
            // parent and pivot at the same height.
            lp.y = pos.y;
            leg->setLocalPosition(lp);
        }
    }
}

void FigureAnimator::lateUpdate() {
    // The selection lives in the preference store (SQLite): read it only when it may have changed.
    if (followSkinSelect && PlayerPrefsController::SkinSelectVersion() != skinVersion_) {
        skinVersion_ = PlayerPrefsController::SkinSelectVersion();
        int selected = PlayerPrefsController::SkinSelect();
        // The version can move without the selection being different, and then no repaint is
        // needed.
        if (selected != skin_) applySkin(selected);
    }
    sb::Animator* a = animator();
    if (!a) return;
    sb::AnimatorStateInfo info = a->currentState(0);
    if (!info.valid) return;
    state_ = info.name;
    float dt = sb::world().clock().deltaTime();
    // The first pose is applied at once, so the figure does not swing in from its modelled stance.
    // After that, with a speed of 14, a 0.02 s frame covers 0.28 of the remaining way, and frames
    // longer than about 0.07 s snap.
    float blend = posed_ ? std::clamp(dt * blendSpeed, 0.f, 1.f) : 1.f;
    setPose(figurePoseFor(info.name, info.normalizedTime), blend);
    // Set only after a pose was applied, so frames that returned early do not use up the initial
    // snap.
    posed_ = true;
}
