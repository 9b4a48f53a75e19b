#pragma once
// Receiver of the runner's animation events: dust puffs, the model's tilt, steering locks and camera
// moves at the right frame of each clip. Sits on the runner's animated model.
#include "engine/core/game_object.h"
#include "engine/routine/routine.h"
#include "game/core/component_singleton.h"

class KeyAnimation : public ComponentSingleton<KeyAnimation> {
public:
    static constexpr const char* kTypeName = "KeyAnimation";

    sb::Ref<sb::GameObject> FxJumpSmoke;  // template, copied through the pool
    sb::Ref<sb::GameObject> FxDie;
    sb::Ref<sb::GameObject> charTrial;
    sb::Ref<sb::Transform> targetSmokeDie;
    sb::Ref<sb::Transform> targetDie;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;

    void ContinueMove();
    void MoveFast();
    void LockMove();
    void StopMOve();
    void Xoay41Do();
    void XoayBt();
    void ChangePosition();
    void ChangePositionNew();
    void Jump_Smoke();
    void Jump_Smoke2();
    void SmokeDie();
    void effectRoitudo();
    void Die();
    void XoayCam();
    void Cambt();
    void CamQuay();
    void CamHetQuay();
    void CameraRung();
    void Nghieng();
    void OffNghieng();
    void TurnOnTrial();
    void TurnOffTrial();
    void HaCanh() {}
    void SmokeHand() {}
    void SmokeSau() {}
    void Jump_Smoke2_Backup() {}
    void CamDefault() {}

private:
    sb::Routine delay();
    void smokeAt(const sb::Vec3& position);
    void changePosition(float lift);
};
