#pragma once
// The gameplay follow camera and its action modes. A mode is only a new offset, stiffness and rotation
// or field-of-view tween plus a routine that later brings the default pose back; nothing is cancelled
// when another mode starts, so the camera's state is whatever its fields and live tweens say.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/render/material.h"
#include "engine/routine/routine.h"
#include "game/core/component_singleton.h"

namespace sb {
class Camera;
class MeshRenderer;
}
class ManagerCop;

class SmoothCamera : public ComponentSingleton<SmoothCamera> {
public:
    static constexpr const char* kTypeName = "SmoothCamera";

    sb::Ref<sb::Transform> lookAt;
    float smoothSpeed = 0.25f;  // share of the remaining distance closed per frame (not per second)
    sb::Vec3 offSet{0, 0.5f, -0.5f};
    float followBodyX = 0.6f;   // share of the body's sideways steering the camera follows (keeps it in frame)
    bool camFollow = true;
    sb::Ref<sb::GameObject> fxSpeed;
    sb::AssetRef<sb::Material> moitruongblockCuaSo;
    sb::AssetRef<sb::Material> startFadeOut;
    sb::AssetRef<sb::Material> shadowStartFadeOut;
    sb::Ref<sb::Transform> tempLockat;
    bool testA_B_Test_Cam = false;
    std::string defaultValues = "2";  // "Remote_Rotation_Cam" default
    bool checkDuDay = false;
    sb::Ref<sb::Transform> pos1;
    sb::Ref<sb::Transform> pos2;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void update() override;
    void lateUpdate() override;

    void CamDefault();
    void CamXoay();
    void changeCameraTruotVanTangToc();
    void xoayCamNhayVan();
    void gocCamNhayCuaSo();
    void anphaBlockWindow();
    void gocCamNhaydu();
    void gocCamDuDay();
    void CamWin(sb::Transform& posWin);  // the fly-around always uses pos1 then pos2
    void CamWin();
    // After a fatal hit: up and to the side, so the knock-back reads and the police who come from
    // behind pass below the camera rather than through it.
    void CamDie();
    void CamCop(ManagerCop* managerCop = nullptr);
    // The chase pose: higher, further back and steeper, so the police behind the runner show below it.
    void CamChase();
    // Height of the eye at `eye` (x, z) over which the lines to the runner's hips and head pass every
    // police figure in the way; -infinity when none is in the way.
    static float eyeHeightOverPolice(const sb::Vec3& eye, const sb::Vec3& body);
    void defaultLockAt();
    // A landing's weight: the view sinks `depth` and comes back within `seconds` (drawn only).
    void dip(float depth, float seconds);
    // How far the eye at `eye` (looking along its current rotation) must back away along its view for
    // the runner's whole figure to fit the frame, under the HUD's top bar; 0 when it fits already.
    float backOffToFrameRunner(const sb::Vec3& eye);

    // The main camera (the one on this object in the gameplay scene) and its transform.
    sb::Camera* mainCamera() const;
    sb::Transform& mainCameraTransform() const;
    // Rotation of the main camera, the shortest way; Linear when `linear`, else the default ease.
    void rotateTo(const sb::Vec3& euler, float seconds, bool linear);
    void fieldOfViewTo(float fov, float seconds);  // Linear

private:
    sb::Routine changeCamTruotVan();
    sb::Routine changeCamNhayCuaSo();
    sb::Routine changeCamNhayDu();
    sb::Routine changeCamDuDay();
    sb::Routine delayCamWin();
    sb::Routine delayCamCop();
    float dipDepth_ = 0, dipSeconds_ = 0, dipAge_ = -1;
    float shownDip_ = 0;  // the dip's part of the camera's height this frame
    sb::Vec3 shownBackOff_{0};  // the part of the camera's position that keeps the runner in frame
    float backOff_ = 0;
    // The figure's shown parts as of the activity count they were gathered at (GameObject::
    // activityChanges): no part is made, destroyed, enabled, shown or moved without it moving on.
    std::vector<sb::MeshRenderer*> parts_;
    const sb::Transform* partsOf_ = nullptr;
    std::uint64_t partsAt_ = ~std::uint64_t{0};
    bool followed_ = false;     // lastFollowed_ is where lookAt was at the last followed step
    sb::Vec3 lastFollowed_{0};
    float winAge_ = -1;         // seconds into the win's fly-around, -1 when none
    sb::Vec3 winFrom_{0};       // the eye's offset from the runner when it began
    void flyAroundWinner();
    sb::Vec3 winnerPoint() const;
    void fadeColor(sb::AssetRef<sb::Material>& m, const char* key, const sb::Color& to, float seconds);
};
