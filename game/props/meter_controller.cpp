/*
 * Runs countdown meters. setItem picks a meter by index, stores its seconds and activates its
 * object; update then lowers the fill each frame and switches the object off once the time is
 * spent. The controller sets its own width from the number of meters active when reSize runs.
 */
#include "game/props/meter_controller.h"

#include <string>

#include "engine/core/world.h"
#include "engine/base/log.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"

// ---- ItemMeter ----

void ItemMeter::reflect(sb::Fields& f) {
    f.field("time", time);
    f.field("timeMax", timeMax);
    f.field("slider", slider);
}

void ItemMeter::operations(sb::Operations& ops) { ops.add("fillMount", [this] { fillMount(); }); }

void ItemMeter::onEnable() {
    timeMax = time;
    if (slider) slider->fillAmount = 1.f;
}

void ItemMeter::update() {
    // The frame that uses up the time still draws its fill; the object goes off on the following
    // update.
    if (time > 0) {
        time -= sb::world().clock().deltaTime();
        if (slider && timeMax > 0) slider->fillAmount = time / timeMax;
    } else {
        gameObject().setActive(false);
    }
}

void ItemMeter::fillMount() {
    if (!slider) return;
    // The tween can outlast the object, so its callback holds a Ref and tests it before use.
    sb::Ref<sb::GameObject> self = &gameObject();
    sb::tween::to(*slider, "fillAmount", slider->fillAmount, 0.f, time)
        .onComplete([self] {
            if (self) self->setActive(false);
        });
}

// ---- MeterController ----

void MeterController::reflect(sb::Fields& f) { f.field("itemMeter", itemMeter); }

void MeterController::operations(sb::Operations& ops) {
    ops.add("offItem", [this] { offItem(); });
    ops.add("reSize", [this] { reSize(); });
}

void MeterController::setItem(int idItem, float time) {
    if (idItem < 0 || idItem >= static_cast<int>(itemMeter.size()) || !itemMeter[idItem]) {
        sb::log::error("MeterController.setItem: no meter " + std::to_string(idItem));
        return;
    }
    ItemMeter& meter = *itemMeter[idItem];
    // Stored before activation because onEnable copies time into timeMax, the full-bar value.
    // Starting at 10 s, the fill is 6 / 10 = 0.6 after 4 s.
    meter.time = time;
    meter.gameObject().setActive(true);
    reSize();
}

void MeterController::offItem() {
    for (auto& m : itemMeter)
        if (m) m->gameObject().setActive(false);
    reSize();
}

void MeterController::reSize() {
    int n = 0;
    for (auto& m : itemMeter)
        if (m && m->gameObject().activeInHierarchy()) ++n;
    // Two active meters give a width of 2 * 185 = 370; none gives 0.
    if (auto* rect = gameObject().getComponent<sb::RectTransform>()) rect->sizeDelta = {n * 185.f, 170.f};
}
