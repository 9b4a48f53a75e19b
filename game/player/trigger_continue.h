#pragma once
// A checkpoint trigger on a platform. Passing it records where a continued run restarts; a continue
// resets the props of its stretch (police, bridge, crane, falling box).
#include "engine/core/component.h"
#include "engine/core/game_object.h"

class TriggerContinue : public sb::ComponentOf<TriggerContinue> {
public:
    static constexpr const char* kTypeName = "TriggerContinue";
    sb::Ref<sb::GameObject> Cop;
    sb::Ref<sb::GameObject> Cau;
    sb::Ref<sb::GameObject> Cancau;
    sb::Ref<sb::GameObject> Hoproi;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void onTriggerEnter(sb::Collider& other) override;
    void reloadPlatform();
};

// A marker with no behaviour.
class TargetforTrampoline : public sb::ComponentOf<TargetforTrampoline> {
public:
    static constexpr const char* kTypeName = "TargetforTrampoline";
};
