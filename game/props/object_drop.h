#pragma once
// A box that drops into one lane of the roof as the runner comes: a warning marker and a light beam
// show the lane beforehand. Successive boxes take the lanes left, centre, right, centre, ...
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"

class ObjectDrop : public sb::ComponentOf<ObjectDrop> {
public:
    static constexpr const char* kTypeName = "ObjectDrop";

    sb::Ref<sb::GameObject> obTarget;  // the box
    sb::Ref<sb::Transform> posDrop;    // where it lands
    sb::Ref<sb::Transform> posObject;  // its home above
    float timeDrop = 0.4f;             // seconds of the drop
    sb::Ref<sb::GameObject> fxDrop;
    sb::Ref<sb::GameObject> canhbao;  // warning marker
    sb::Ref<sb::GameObject> cotSang;  // light beam
    bool checkRung = false;            // the landing shake was done
    float minX = 0, center = 0, maxX = 0;  // world x of the three lanes
    std::vector<sb::Ref<sb::Transform>> tfObject;  // moved into the lane

    // The lane for the drop counter's value, and the value after it.
    static float laneFor(int counter, float minX, float center, float maxX, int& next);

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void onTriggerEnter(sb::Collider& other) override;

    void ResetHoproi();
    float lane() const { return lane_; }

private:
    float lane_ = 0;
};
