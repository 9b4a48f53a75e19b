#pragma once
// The loading panel of the gameplay scene. With `checkLoadScenceGamePlay` it counts the bar up from
// `persent` to past 100 in small random steps and then loads the scene `Util::sceneLoad` names (1 home,
// 2 a run). Without it, it only keeps `posRun` on the bar's edge: the panel uses one of each, so the
// runner icon rides the bar the stepping instance fills.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/routine/routine.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

class FillLoading : public sb::ComponentOf<FillLoading> {
public:
    static constexpr const char* kTypeName = "FillLoading";

    sb::Ref<sb::Image> imgLoad;              // the progress bar, a filled image
    sb::Ref<sb::RectTransform> posRun;       // the runner icon, a child of the bar
    sb::Ref<sb::Text> txtPersentLoad;        // "{0:0}%"
    bool checkLoadScenceGamePlay = false;    // this instance steps the bar and changes the scene
    float timeDelay = 3;                     // a step waits timeDelay/300 to timeDelay/100 s (scaled)
    std::int32_t persent = 0;

    void reflect(sb::Fields& f) override;
    void start() override;
    void lateUpdate() override;  // after the tweens, so the icon sits on the edge drawn this frame

    // The percentage as the panel shows it.
    static std::string persentText(std::int32_t persent);

private:
    sb::Routine loadProgress();
};
