#pragma once
// What the gameplay camera shows, read from the scene at a step (no pixels needed): where the runner's
// figure lands on the screen, whether the eye is inside a model, and which police figure stands on the
// line from the eye to the runner. Tests check these every step, and render frames only at the moments
// whose pixels they look at (FrameShot).
//
// Header-only, like run_frames.h.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/display.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture.h"
#include "game/player/control_player.h"
#include "game/police/cop_controller.h"
#include "game/ui/ui_game_play_controller.h"
#include "support/frame_rules.h"
#include "support/run_frames.h"

namespace support {

// The screen box of the runner's figure (every drawn part), viewport units from the top left.
struct ScreenBox {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    bool behind = false;  // a part is behind the eye
    bool found = false;   // the figure has drawn parts
};

// The lowest the runner's head may be covered by the top of the HUD: its score bar.
inline constexpr float kHudTop = 0.05f;

inline ScreenBox runnerOnScreen(const sb::Camera& cam) {
    ScreenBox box;
    ControlPlayer* player = ControlPlayer::Instance();
    if (!player || !player->Player) return box;
    sb::Transform* figure = player->Player->find("Model/Figure");
    if (!figure || !figure->gameObject().activeInHierarchy()) return box;
    for (auto* mr : figure->gameObject().getComponentsInChildren<sb::MeshRenderer>()) {
        if (!mr->enabled() || !mr->gameObject().activeInHierarchy()) continue;
        sb::Vec3 lo, hi;
        mr->worldBounds(lo, hi);
        // The middle of each face of the bounds: their corners overstate a small turned part.
        const sb::Vec3 c = (lo + hi) * 0.5f;
        const sb::Vec3 pts[] = {{lo.x, c.y, c.z}, {hi.x, c.y, c.z}, {c.x, lo.y, c.z},
                                {c.x, hi.y, c.z}, {c.x, c.y, lo.z}, {c.x, c.y, hi.z}};
        for (const sb::Vec3& p : pts) {
            const sb::Vec3 v = cam.worldToViewportPoint(p);
            if (v.z <= 0) box.behind = true;
            box.x0 = std::min(box.x0, v.x);
            box.x1 = std::max(box.x1, v.x);
            box.y0 = std::min(box.y0, v.y);
            box.y1 = std::max(box.y1, v.y);
        }
        box.found = true;
    }
    return box;
}

// Empty when the runner's figure is wholly on screen (and below the HUD's top bar), else what is wrong.
inline std::string runnerOutOfFrame(const ScreenBox& b) {
    if (!b.found) return "no runner figure";
    if (b.behind) return "part of the runner is behind the camera";
    char why[96];
    if (b.x0 < 0 || b.x1 > 1 || b.y0 < kHudTop || b.y1 > 1) {
        std::snprintf(why, sizeof why, "the runner spans x %.2f..%.2f, y %.2f..%.2f", b.x0, b.x1, b.y0, b.y1);
        return why;
    }
    return {};
}

// The model whose bounds hold the eye (a little inside them), if any.
inline std::string modelAroundEye(const sb::Vec3& eye) {
    constexpr float e = 0.01f;
    for (sb::GameObject* go : sb::world().allObjects()) {
        if (!go || go->destroyed() || !go->activeInHierarchy()) continue;
        auto* mr = go->getComponent<sb::MeshRenderer>();
        if (!mr || !mr->enabled()) continue;
        sb::Vec3 lo, hi;
        mr->worldBounds(lo, hi);
        if (eye.x > lo.x + e && eye.x < hi.x - e && eye.y > lo.y + e && eye.y < hi.y - e && eye.z > lo.z + e &&
            eye.z < hi.z - e)
            return go->name;
    }
    return {};
}

// Whether the segment a-b passes through the box (end points excluded).
inline bool segmentHitsBox(const sb::Vec3& a, const sb::Vec3& b, const sb::Vec3& lo, const sb::Vec3& hi) {
    float t0 = 0, t1 = 0.999f;
    for (int i = 0; i < 3; ++i) {
        const float d = b[i] - a[i];
        if (std::abs(d) < 1e-7f) {
            if (a[i] < lo[i] || a[i] > hi[i]) return false;
            continue;
        }
        float u = (lo[i] - a[i]) / d, v = (hi[i] - a[i]) / d;
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        if (t0 > t1) return false;
    }
    return true;
}

// The police whose figure (any part of it) is on the line from the eye to the runner's chest or head.
inline std::string policeHiding(const sb::Vec3& eye, const sb::Vec3& body) {
    for (sb::GameObject* go : sb::world().allObjects()) {
        if (!go || go->destroyed() || !go->activeInHierarchy() || !go->getComponent<CopController>()) continue;
        sb::Transform* figure = go->transform().find("Figure");
        sb::GameObject& root = figure ? figure->gameObject() : *go;
        for (auto* mr : root.getComponentsInChildren<sb::MeshRenderer>()) {
            sb::Vec3 lo, hi;
            mr->worldBounds(lo, hi);
            for (float up : {0.24f, 0.36f})
                if (segmentHitsBox(eye, body + sb::Vec3(0, up, 0), lo, hi)) return go->name;
        }
    }
    return {};
}

// The model (not the runner's own parts) whose bounds are on the lines from the eye to the runner's
// chest and head, if any.
inline std::string modelHiding(const sb::Vec3& eye, const sb::Vec3& body) {
    ControlPlayer* player = ControlPlayer::Instance();
    sb::Transform* runner = player ? &player->transform() : nullptr;
    for (sb::GameObject* go : sb::world().allObjects()) {
        if (!go || go->destroyed() || !go->activeInHierarchy()) continue;
        auto* mr = go->getComponent<sb::MeshRenderer>();
        if (!mr || !mr->enabled()) continue;
        if (runner && go->transform().isChildOf(*runner)) continue;
        sb::Vec3 lo, hi;
        mr->worldBounds(lo, hi);
        const sb::Vec3 size = hi - lo;
        // A rod seen from further than twenty times its thickness (a cable, a strap, a handle in the
        // runner's hands) is a line across the runner, not a cover.
        const float thin = std::min({size.x, size.y, size.z});
        if (thin < 0.05f * glm::distance((lo + hi) * 0.5f, eye)) continue;
        bool both = true;
        for (float up : {0.24f, 0.36f})
            if (!segmentHitsBox(eye, body + sb::Vec3(0, up, 0), lo, hi)) both = false;
        if (both) {
            sb::Transform* up = go->transform().parent();
            return (up ? up->gameObject().name + "/" : std::string()) + go->name;
        }
    }
    return {};
}

// A fault seen on some steps: how many, and the first.
struct Fault {
    int count = 0;
    std::string first;
    void add(std::int64_t step, const std::string& what) {
        if (count++ == 0) first = "step " + std::to_string(step) + ": " + what;
    }
};

// A model in the way for longer than a sweep past the view (a fifth of a second) counts once.
struct Blocking {
    static constexpr int kSweep = 12;
    Fault fault;
    int run = 0;
    std::int64_t last = -2;
    void add(std::int64_t step, const std::string& what) {
        run = step == last + 1 ? run + 1 : 1;
        last = step;
        if (run == kSweep + 1) fault.add(step - kSweep, what);
    }
};

// The scene's checks of every step of a run: the camera outside every model; and while the player
// should see the runner (`shown`), its whole figure inside the frame, no police and no model standing
// between the camera and it.
struct SceneWatch {
    Fault outOfFrame, inside, hidden;
    Blocking blocked;

    void step(std::int64_t step, bool shown) {
        sb::Camera* cam = sb::Camera::main();
        ControlPlayer* player = ControlPlayer::Instance();
        if (!cam || !player || !player->Player) return;
        const sb::Vec3 eye = cam->transform().position();
        if (const std::string m = modelAroundEye(eye); !m.empty()) inside.add(step, "inside " + m);
        if (!shown) return;
        if (const std::string why = runnerOutOfFrame(runnerOnScreen(*cam)); !why.empty()) outOfFrame.add(step, why);
        const sb::Vec3 body = player->Player->position();
        if (const std::string who = policeHiding(eye, body); !who.empty()) hidden.add(step, who);
        if (const std::string what = modelHiding(eye, body); !what.empty()) blocked.add(step, what);
    }
    // Empty when none was seen, else one line a kind.
    std::string faults() const {
        std::string out;
        auto say = [&out](const Fault& f, const char* what) {
            if (f.count) out += std::string(what) + " (" + std::to_string(f.count) + "), first " + f.first + "\n";
        };
        say(outOfFrame, "the runner is not fully inside the frame");
        say(inside, "the camera is inside a model");
        say(hidden, "a police stands between the camera and the runner");
        say(blocked.fault, "a model stands between the camera and the runner");
        return out;
    }
};

// Renders the world offscreen when asked, for a run that writes no frames of its own: the steps whose
// pixels a test looks at, and no others. Null when the host has no offscreen context.
class FrameShot {
public:
    FrameShot(int width = 540, int height = 960) {
        try {
            sb::DisplayOptions d;
            d.width = width;
            d.height = height;
            d.offscreen = true;
            display_ = sb::Display::open(d);
        } catch (const std::exception&) {
            display_.reset();
        }
    }
    explicit operator bool() const { return display_ != nullptr; }

    Frame take() {
        Frame f;
        if (!display_) return f;
        display_->render(sb::world());
        const sb::Texture t = display_->capture();
        f.w = t.width;
        f.h = t.height;
        f.px.resize(static_cast<std::size_t>(t.width * t.height));
        for (std::size_t i = 0; i < f.px.size(); ++i) f.px[i] = {t.rgba[i * 4], t.rgba[i * 4 + 1], t.rgba[i * 4 + 2]};
        last_ = t;
        return f;
    }
    // The last frame taken, as a PNG (to look at a failing one).
    void saveLast(const std::string& file) const {
        if (last_.width > 0) last_.savePng(file);
    }

private:
    std::unique_ptr<sb::Display> display_;
    sb::Texture last_;
};

// The faults of one rendered gameplay frame, by the rules every frame keeps: not almost one colour,
// and the HUD's texts at 3:1 or more against what is behind them. Empty when it reads.
inline std::vector<std::string> gameplayFrameFaults(const Frame& img) {
    std::vector<std::string> faults;
    if (img.px.empty()) return faults;
    char line[160];
    if (const double share = topColourShare(img); share >= 0.9) {
        std::snprintf(line, sizeof line, "the frame is almost one colour (%.0f %%)", share * 100);
        faults.push_back(line);
    }
    UIGamePlayController* ui = UIGamePlayController::Instance();
    if (!ui) return faults;
    sb::Transform* hud = &ui->transform().root();
    for (const ShownText& t : shownTexts([hud](sb::GameObject& go) { return &go.transform().root() == hud; })) {
        long behind = 0, ink = 0;
        const double c = textContrast(img, t, behind, ink);
        if (behind < 20 || ink < 10) continue;  // fills its box, or covered by a dialog or its shade
        if (c < 3.0) {
            std::snprintf(line, sizeof line, "text %s (\"%.24s\") has contrast %.2f against what is behind it",
                          t.name.c_str(), t.text.c_str(), c);
            faults.push_back(line);
        }
    }
    return faults;
}

// Takes the frame of `step` and checks it by those rules: kept in `keep` when set (to look at), saved
// in `failed` when it has faults, and each fault added to `pixels` after `prefix`.
inline void checkGameplayFrame(FrameShot& shot, std::int64_t step, const std::string& file, const char* keep,
                               const std::filesystem::path& failed, Fault& pixels, const std::string& prefix = "") {
    const Frame img = shot.take();
    if (keep) shot.saveLast((std::filesystem::path(keep) / file).string());
    const std::vector<std::string> faults = gameplayFrameFaults(img);
    if (!faults.empty()) shot.saveLast((failed / file).string());
    for (const std::string& f : faults) pixels.add(step, prefix + f);
}

}  // namespace support
