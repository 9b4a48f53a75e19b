/*
 * Drives the boot screen from one routine that start() launches. Each pass of loadProgress waits,
 * writes the percentage, moves the bar by a tween and, at rd, begins the background scene load;
 * lateUpdate keeps the icon on the bar's edge. Once the count is over, finishSetUp writes the
 * progress store, and only then is the loaded scene allowed to activate.
 */
#include "game/frontend/loading.h"

#include "engine/core/world.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/base/random.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "game/core/enums.h"
#include "game/core/player_prefs_controller.h"
#include "game/frontend/fill_loading.h"
#include "game/frontend/sample_read_contents.h"
#include "game/frontend/sound_manager.h"

void Loading::reflect(sb::Fields& f) {
    f.field("canvas_AD", canvas_AD);
    f.field("txtPersentLoad_AD", txtPersentLoad_AD);
    f.field("imgLoad", imgLoad);
    f.field("posRun", posRun);
    f.field("timeDelay", timeDelay);
    f.field("persent", persent);
    f.field("rd", rd);
    f.field("indexSecne", indexSecne);
    f.field("checkReadBin", checkReadBin);
    f.field("name_Bin", name_Bin);
    f.field("beat_out", beat_out);
    f.field("readContents", readContents);
}

void Loading::start() {
    if (PlayerPrefsController::Skin() <= 0) PlayerPrefsController::Skin(1);
    canvas = canvas_AD;
    txtPersentLoad = txtPersentLoad_AD;
    if (sb::GameObject* c = canvas.get()) c->setActive(true);
    if (sb::Text* t = txtPersentLoad.get()) t->setText(FillLoading::persentText(persent));
    sb::world().clock().setTimeScale(1);
    sb::log::info("Time scale= " + std::to_string(sb::world().clock().timeScale()));
    // Drawn afresh on each start, so a value given to rd through reflect is replaced.
    rd = sb::random().range(20, 80);
    if (checkReadBin) {
        if (SampleReadContents* tool = readContents.get()) {
            tool->Load(name_Bin);
            beat_out = tool->bitMusic;
        } else {
            sb::log::warning("Loading: checkReadBin is set but there is no beat-string tool");
        }
    }
    if (sb::Image* img = imgLoad.get()) img->setFillAmount(0);
    sb::startRoutine(*this, loadProgress());
    // Must be read here, before finishSetUp calls setFirtApp. The routine uses indexSecne only
    // after its first wait, so the change still reaches the scene load.
    if (PlayerPrefsController::firtApp()) indexSecne = 2;
}

void Loading::lateUpdate() {
    sb::Image* img = imgLoad.get();
    sb::RectTransform* r = posRun.get();
    if (!img || !r) return;
    const float x = img->fillAmount;
    // Both anchors take the fill as their x, so at 0.4 the icon sits 40 % along its parent; the y
    // anchors stay as they were.
    r->setAnchors({x, r->anchorMin.y}, {x, r->anchorMax.y});
}

void Loading::finishSetUp() {
    if (SoundManager* sm = SoundManager::Instance(); sm && sm->dataSong) {
        for (const Song& s : sm->dataSong->songs) {
            // A song the player bought or unlocked stays unlocked whatever the catalog says.
            if (PlayerPrefsController::getTypeMusic(s.Id_Song) == "Default") continue;
            PlayerPrefsController::setTypeMusic(s.Id_Song, s.typeSong);
        }
    }
    if (PlayerPrefsController::firtApp()) {
        PlayerPrefsController::setFirtApp(1);
        PlayerPrefsController::Currency(100);
    }
    // The key's presence alone marks the volumes as set up, so the defaults of 1 do not overwrite
    // what the player chose later.
    if (!sb::preferences().hasKey(PrefKeys::setVolume)) {
        sb::preferences().setString(PrefKeys::setVolume, "");
        PlayerPrefsController::getVolumeMusic(1);
        PlayerPrefsController::getVolumeSound(1);
    }
    if (SoundManager* sm = SoundManager::Instance()) sm->applyStoredVolumes();
}

sb::Routine Loading::loadProgress() {
    sb::AsyncLoad* load = nullptr;
    for (;;) {
        co_await sb::WaitForSeconds{sb::random().range(timeDelay / 300.f, timeDelay / 100.f)};
        // The text trails the bar by one: the pass that shows 0 sends the bar towards 0.01. The
        // pass that shows 100 leaves persent at 101, and the loop ends after one more wait.
        if (persent > 100) break;
        if (sb::Text* t = txtPersentLoad.get()) t->setText(FillLoading::persentText(persent));
        ++persent;
        if (sb::Image* img = imgLoad.get())
            sb::tween::to(*img, "fillAmount", [img] { return img->fillAmount; },
                          [img](float v) { img->setFillAmount(v); }, static_cast<float>(persent) / 100.f, 0.1f);
        if (persent == rd && !loadStarted_) {
            loadStarted_ = true;
            load = &sb::world().loadSceneAsync(indexSecne);
            // Held back so that the new scene cannot take over before the bar is full and
            // finishSetUp has run.
            load->allowSceneActivation = false;
        }
    }
    finishSetUp();
    if (!loadStarted_) {  // a starting percentage past `rd`
        loadStarted_ = true;
        load = &sb::world().loadSceneAsync(indexSecne);
        load->allowSceneActivation = false;
    }
    co_await sb::WaitForSeconds{0.5f};
    load->allowSceneActivation = true;
    handedOver_ = true;
}
