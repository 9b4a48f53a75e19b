#pragma once
// The boot screen: counts a bar up to past 100 % in small random steps, starts loading the next scene
// in the background at a random percentage (`rd`) with its activation held, then finishes the first
// launch's set-up of the progress store and lets the scene in. The first launch goes straight into a
// run (scene 2), later ones to the menu (scene 1).
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/routine/routine.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

class SampleReadContents;

class Loading : public sb::ComponentOf<Loading> {
public:
    static constexpr const char* kTypeName = "Loading";

    sb::Ref<sb::GameObject> canvas_AD;
    sb::Ref<sb::Text> txtPersentLoad_AD;
    sb::Ref<sb::GameObject> canvas;
    sb::Ref<sb::Text> txtPersentLoad;
    sb::Ref<sb::Image> imgLoad;           // the progress bar, filled by amount
    sb::Ref<sb::RectTransform> posRun;    // the runner icon riding the bar's edge
    float timeDelay = 3;                  // a step waits timeDelay/300 to timeDelay/100 s (scaled)
    std::int32_t persent = 0;
    std::int32_t rd = 50;                 // percentage at which the next scene starts loading
    std::int32_t indexSecne = 1;          // 1 menu; 2 a run on the first launch
    bool checkReadBin = false;            // run the beat-string tool on `name_Bin` (editor data)
    std::string name_Bin;
    std::string beat_out;
    sb::Ref<SampleReadContents> readContents;

    void reflect(sb::Fields& f) override;
    void start() override;
    void lateUpdate() override;

    // What the bar's end does to the store: catalog unlock types (never locking a song the store
    // already holds as "Default"), the first launch's coins, and the volumes when never set.
    static void finishSetUp();
    // Until the next scene has been let in.
    bool busy() const { return !handedOver_; }

private:
    sb::Routine loadProgress();
    bool loadStarted_ = false;
    bool handedOver_ = false;
};
