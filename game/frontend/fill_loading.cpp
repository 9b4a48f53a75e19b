/*
 * Drives a loading bar in one of two modes. With checkLoadScenceGamePlay set, start() launches
 * loadProgress(), which counts persent up, writes the text, tweens the fill and finally loads a
 * scene. Otherwise lateUpdate() reads the fill of the same image and places a marker there, so the
 * image's fillAmount is the link between the two modes.
 */
#include "game/frontend/fill_loading.h"

#include <algorithm>
#include <string>

#include "engine/core/world.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/tween/tween.h"
#include "game/core/util.h"

void FillLoading::reflect(sb::Fields& f) {
    f.field("imgLoad", imgLoad);
    f.field("posRun", posRun);
    f.field("txtPersentLoad", txtPersentLoad);
    f.field("checkLoadScenceGamePlay", checkLoadScenceGamePlay);
    f.field("timeDelay", timeDelay);
    f.field("persent", persent);
}

std::string FillLoading::persentText(std::int32_t p) { return std::to_string(p) + "%"; }

void FillLoading::start() {
    if (sb::Image* img = imgLoad.get()) img->setFillAmount(0);
    if (checkLoadScenceGamePlay) sb::startRoutine(*this, loadProgress());
}

void FillLoading::lateUpdate() {
    if (checkLoadScenceGamePlay) return;
    sb::Image* img = imgLoad.get();
    sb::RectTransform* r = posRun.get();
    if (!img || !r) return;
    const float x = img->fillAmount;
    // Both x anchors take the fill fraction: a fill of 0.4 pins the icon at 40 % of its parent's
    // width, while its y anchors stay.
    r->setAnchors({x, r->anchorMin.y}, {x, r->anchorMax.y});
}

sb::Routine FillLoading::loadProgress() {
    for (;;) {
        // With the default timeDelay of 3 each step waits 0.01 to 0.03 s.
        co_await sb::WaitForSeconds{sb::random().range(timeDelay / 300.f, timeDelay / 100.f)};
        if (persent > 100) break;
        if (sb::Text* t = txtPersentLoad.get()) t->setText(persentText(persent));
        ++persent;
        if (sb::Image* img = imgLoad.get()) {
            // 101 % at the last step: the setter clamps it to a full bar.
            sb::tween::to(*img, "fillAmount", [img] { return img->fillAmount; },
                          [img](float v) { img->setFillAmount(v); }, static_cast<float>(persent) / 100.f, 0.1f);
        }
    }
    // Read only once the count has passed 100, so a target changed while the bar fills still
    // counts.
    const int scene = Util::sceneLoad;
    if (scene < 0 || scene >= sb::world().sceneCount()) {
        sb::log::error("FillLoading: there is no scene " + std::to_string(scene) + " to load");
        co_return;
    }
    sb::world().loadScene(scene);
}
