#pragma once
// Camera: a perspective (or orthographic) view of the world through its object's transform.
// Looks down its local +z with +y up; +x shows to the right (left-handed view and projection).
//
// Screen points are the input's screen pixels: origin at the top left, y down, the space of pointer
// positions and of the UI (engine/input/input.h); z of a screen point is the distance in world units in
// front of the camera. The screen size is `Input::screenSize()`, which the hosts set to the size of the
// frame they render. Rendering itself uses the frame target's own size; with the same aspect the two
// agree on every point.
//
// `Camera::main()` is the first enabled camera (in creation order) on an active object tagged
// "MainCamera", else the first enabled camera, else null.
// Cameras draw in increasing `depth`; each clears as its `clearFlags` say. `cullingMask` is a layer mask.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace sb {

struct Ray {
    Vec3 origin{0};
    Vec3 direction{0, 0, 1};  // unit length
    Vec3 point(float distance) const { return origin + direction * distance; }
};

enum class CameraClear { SolidColor, DepthOnly, Nothing };

class Camera : public ComponentOf<Camera> {
public:
    static constexpr const char* kTypeName = "Camera";

    float fieldOfView = 60.f;     // vertical, degrees (at `fitWidthAspect` or wider)
    // A screen narrower than this (width / height) widens the vertical view so the horizontal one stays
    // as at this aspect: a taller phone sees more above and below, never less at the sides. 0: off.
    float fitWidthAspect = 9.f / 16.f;
    float nearClipPlane = 0.3f;   // world units
    float farClipPlane = 1000.f;  // world units
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.f};
    CameraClear clearFlags = CameraClear::SolidColor;
    int depth = 0;
    std::uint32_t cullingMask = 0xffffffffu;
    bool orthographic = false;
    float orthographicSize = 5.f;  // half the view height in world units

    static Camera* main();

    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;  // width / height of the screen

    Mat4 viewMatrix() const;
    Mat4 projectionMatrix(float aspect) const;
    Mat4 projectionMatrix() const { return projectionMatrix(aspect()); }

    Vec3 worldToScreenPoint(const Vec3& world) const;
    Vec3 screenToWorldPoint(const Vec3& screen) const;
    Vec3 worldToViewportPoint(const Vec3& world) const;  // x, y in 0..1 from the top left
    Ray screenPointToRay(const Vec2& screen) const;

    void reflect(Fields& f) override;
    void onEnable() override;
    void onDisable() override;
};

}  // namespace sb
