/*
 * Sorts the child objects into ring slots and a dust emitter at start, then each frame feeds the
 * beat monitor and turns growth in its list of crossings into a ring. Rings are reused in turn and
 * aged in update(), while landed() is a separate entry for dust and the camera dip. Before start()
 * has filled the slots, pulse() does nothing.
 */
#include "game/camera/landing_feel.h"

#include <algorithm>

#include "engine/core/fields_typed.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/time/clock.h"
#include "game/camera/smooth_camera.h"
#include "game/frontend/sound_manager.h"
#include "game/level/game_manager.h"
#include "game/player/control_player.h"

namespace {
constexpr float kOverRoof = 0.006f;  // the ring lies just above the roof, never in it
}

void LandingFeel::reflect(sb::Fields& f) {
    f.field("pulseSeconds", pulseSeconds);
    f.field("pulseFrom", pulseFrom);
    f.field("pulseTo", pulseTo);
    f.field("pulseAlpha", pulseAlpha);
    f.field("dustCount", dustCount);
    f.field("dipDepth", dipDepth);
    f.field("dipSeconds", dipSeconds);
}

void LandingFeel::start() {
    rings_.clear();
    sb::Transform& t = transform();
    for (int i = 0; i < t.childCount(); ++i) {
        sb::GameObject& child = t.child(i).gameObject();
        if (child.name.rfind("Ring", 0) == 0) {
            if (auto* mr = child.getComponent<sb::MeshRenderer>()) {
                rings_.push_back({mr, -1});
                child.setActive(false);
            }
        } else if (child.name == "Dust") {
            dust_ = child.getComponent<sb::ParticleSystem>();
        }
    }
}

// Slots are taken round robin, so a pulse that finds them all busy restarts the oldest: with three
// rings, the fourth quick pulse takes over the first.
void LandingFeel::pulse(const sb::Vec3& at) {
    if (rings_.empty()) return;
    Ring& r = rings_[nextRing_];
    nextRing_ = (nextRing_ + 1) % rings_.size();
    r.age = 0;
    sb::GameObject& go = r.renderer->gameObject();
    go.transform().setPosition(at + sb::Vec3(0, kOverRoof, 0));
    go.transform().setLocalScale({pulseFrom, pulseFrom, 1});
    r.renderer->color.a = pulseAlpha;
    go.setActive(true);
    ++pulses_;
}

void LandingFeel::landed(const sb::Vec3& at) {
    ++landings_;
    if (dust_) {
        dust_->transform().setPosition(at + sb::Vec3(0, 0.01f, 0));
        dust_->emit(dustCount);
    }
    if (SmoothCamera* cam = SmoothCamera::Instance()) cam->dip(dipDepth, dipSeconds);
}

void LandingFeel::update() {
    GameManager* gm = GameManager::Instance();
    ControlPlayer* runner = ControlPlayer::Instance();
    if (!beats_.prepared() && gm && gm->started() && gm->levelError.empty()) beats_.prepare(*gm);
    if (beats_.prepared()) {
        beats_.observe(runner, SoundManager::Instance());
        // A continue puts the runner back: its crossings are measured again, and pulse again.
        const std::size_t n = beats_.crossings().size();
        // Several crossings found in one frame give a single ring.
        if (n > seen_ && runner && runner->Player) {
            sb::Vec3 at = runner->Player->position();
            // The body gives the sideways place, the root gives the height of the feet.
            at.y = runner->transform().position().y;
            pulse(at);
        }
        // Follows the count downwards as well; keeping the old maximum would swallow the beats
        // that are measured again.
        seen_ = n;
    }
    const float dt = sb::world().clock().deltaTime();
    for (Ring& r : rings_) {
        if (r.age < 0) continue;
        r.age += dt;
        const float k = std::clamp(r.age / std::max(pulseSeconds, 1e-3f), 0.f, 1.f);
        if (k >= 1) {
            r.age = -1;
            r.renderer->gameObject().setActive(false);
            continue;
        }
        // Halfway, at k = 0.5, `open` is 0.75: with the default values the ring is 0.12 + 0.43 *
        // 0.75 = 0.4425 wide and its alpha is 0.85 * 0.25 = 0.2125.
        const float open = 1 - (1 - k) * (1 - k);  // fast out, slow at the end
        const float w = pulseFrom + (pulseTo - pulseFrom) * open;
        r.renderer->transform().setLocalScale({w, w, 1});
        r.renderer->color.a = pulseAlpha * (1 - k) * (1 - k);
    }
}
