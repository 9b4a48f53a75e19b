/*
 * Turns a camera's transform and lens settings into view and projection matrices, and converts
 * points between world and screen. World points go through the view, then the projection, then
 * viewport coordinates, and are finally scaled to pixels; screen points are placed at a given
 * depth in view space and moved out by the camera's pose. Cameras join the current RenderWorld
 * while enabled, and the main camera is picked from that list.
 */
#include "engine/render/camera.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/render_world.h"

namespace sb {

// The first camera tagged MainCamera wins; without one the first in the list is used, and the
// result is null when there are no cameras.
Camera* Camera::main() {
    const auto& cams = RenderWorld::current().cameras();
    for (auto* c : cams)
        if (c->gameObject().compareTag("MainCamera")) return c;
    return cams.empty() ? nullptr : cams.front();
}

namespace {
Vec2 screenSize() { return input().screenSize(); }
}  // namespace

int Camera::pixelWidth() const { return static_cast<int>(screenSize().x); }
int Camera::pixelHeight() const { return static_cast<int>(screenSize().y); }

float Camera::aspect() const {
    Vec2 s = screenSize();
    // A screen of zero height gives 1 instead of a division by zero.
    return s.y > 0 ? s.x / s.y : 1.f;
}

Mat4 Camera::viewMatrix() const {
    // The camera's own axes are the view axes (+x right, +y up, +z into the screen), so the view is
    // the inverse of its rigid pose; the scale of the object is ignored.
    const Transform& t = transform();
    Mat4 pose = glm::translate(Mat4(1), t.position()) * glm::mat4_cast(t.rotation());
    return glm::inverse(pose);
}

Mat4 Camera::projectionMatrix(float aspect) const {
    float n = std::max(nearClipPlane, 1e-4f);
    // Far is kept beyond near, because equal planes would divide by zero in the projection.
    float f = std::max(farClipPlane, n + 1e-3f);
    if (orthographic) {
        float h = orthographicSize, w = orthographicSize * aspect;
        return glm::orthoLH_NO(-w, w, -h, h, n, f);
    }
    float fov = std::clamp(fieldOfView, 0.01f, 179.f);
    if (fitWidthAspect > 0 && aspect > 0 && aspect < fitWidthAspect) {
        // On screens narrower than `fitWidthAspect` the vertical angle widens to keep the
        // horizontal view. With 90 degrees, a fit aspect of 2 and a square screen, halfWidth is 2
        // and the angle becomes about 126.9.
        const float halfWidth = std::tan(glm::radians(fov) * 0.5f) * fitWidthAspect;
        fov = std::min(glm::degrees(2.f * std::atan(halfWidth / aspect)), 179.f);
    }
    return glm::perspectiveLH_NO(glm::radians(fov), aspect, n, f);
}

Vec3 Camera::worldToViewportPoint(const Vec3& world) const {
    Vec3 view = Vec3(viewMatrix() * Vec4(world, 1));
    Vec4 clip = projectionMatrix() * Vec4(view, 1);
    float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    // Y is flipped so that 0 is the top edge. Z is the distance along the view axis, negative
    // behind the camera, not a depth buffer value.
    return {clip.x / w * 0.5f + 0.5f, 0.5f - clip.y / w * 0.5f, view.z};
}

Vec3 Camera::worldToScreenPoint(const Vec3& world) const {
    Vec3 v = worldToViewportPoint(world);
    Vec2 s = screenSize();
    return {v.x * s.x, v.y * s.y, v.z};
}

Vec3 Camera::screenToWorldPoint(const Vec3& screen) const {
    Vec2 s = screenSize();
    // Pixels map to -1 at the left edge and 1 at the right; a screen without width maps to the
    // middle.
    float nx = s.x > 0 ? screen.x / s.x * 2.f - 1.f : 0.f;
    float ny = s.y > 0 ? 1.f - screen.y / s.y * 2.f : 0.f;
    float a = aspect();
    Vec3 view;
    if (orthographic) {
        view = {nx * orthographicSize * a, ny * orthographicSize, screen.z};
    } else {
        float t = std::tan(glm::radians(std::clamp(fieldOfView, 0.01f, 179.f)) * 0.5f);
        view = {nx * screen.z * t * a, ny * screen.z * t, screen.z};
    }
    const Transform& tr = transform();
    return tr.position() + tr.rotation() * view;
}

Ray Camera::screenPointToRay(const Vec2& screen) const {
    // Two points one unit of depth apart give the direction in both modes; in orthographic mode it
    // is the camera's forward axis for every pixel.
    Vec3 a = screenToWorldPoint({screen, nearClipPlane});
    Vec3 b = screenToWorldPoint({screen, nearClipPlane + 1.f});
    return {a, glm::normalize(b - a)};
}

void Camera::reflect(Fields& f) {
    f.field("fieldOfView", fieldOfView);
    f.field("nearClipPlane", nearClipPlane);
    f.field("farClipPlane", farClipPlane);
    f.field("backgroundColor", backgroundColor);
    f.field("clearFlags", clearFlags);
    f.field("depth", depth);
    // The mask passes through an int and is copied back, so a value written by the reflection
    // reaches the unsigned field with its bits intact.
    int mask = static_cast<int>(cullingMask);
    f.field("cullingMask", mask);
    cullingMask = static_cast<std::uint32_t>(mask);
    f.field("orthographic", orthographic);
    f.field("orthographicSize", orthographicSize);
    f.field("fitWidthAspect", fitWidthAspect);
}

void Camera::onEnable() { RenderWorld::current().add(*this); }
void Camera::onDisable() { RenderWorld::current().remove(*this); }

}  // namespace sb
