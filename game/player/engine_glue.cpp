/*
 * Thin forwarding calls to the joystick, fill image, UI rect and particle components, so callers
 * need not include those engine headers. The rect and particle headers are looked up here: when
 * one is absent its macro stays undefined and the code that needs it drops out, though showAndPlay
 * still activates the object.
 */
#include "game/player/engine_glue.h"

#if __has_include("engine/ui/rect_transform.h")
#include "engine/ui/rect_transform.h"
#define SB_GLUE_RECT 1
#endif
#if __has_include("engine/render/particle_system.h")
#include "engine/render/particle_system.h"
#define SB_GLUE_PARTICLES 1
#endif

namespace glue {

float joystickHorizontal(PlayerJoystick* j) { return j ? j->horizontal() : 0.f; }

void joystickRecenter(PlayerJoystick* j) {
    if (j) j->recenter();
}

float fillAmount(FillImage& image) { return image.fillAmount; }

void setFillAmount(FillImage& image, float v) { image.fillAmount = v; }

void setRectSize(sb::GameObject& go, const sb::Vec2& size) {
#ifdef SB_GLUE_RECT
    if (auto* rect = go.getComponent<sb::RectTransform>()) rect->sizeDelta = size;
#else
    (void)go, (void)size;
#endif
}

void showAndPlay(sb::GameObject* go) {
    if (!go) return;
    go->setActive(true);
#ifdef SB_GLUE_PARTICLES
    if (auto* ps = go->getComponent<sb::ParticleSystem>()) ps->play();
#endif
}

void simulateIn(sb::Component& particleSystem, sb::Transform& space) {
#ifdef SB_GLUE_PARTICLES
    // Taking the base Component keeps the particle type out of the signature; a component of
    // another type fails the cast and is left unchanged.
    if (auto* ps = dynamic_cast<sb::ParticleSystem*>(&particleSystem)) {
        ps->simulationSpace = sb::SimulationSpace::Custom;
        ps->customSimulationSpace = &space;
    }
#else
    (void)particleSystem, (void)space;
#endif
}

}  // namespace glue
