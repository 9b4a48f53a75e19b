#include "game/frontend/list_song_controller.h"

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/services/log.h"
#include "engine/services/random.h"
#include "engine/tween/tween.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/util.h"
#include "game/frontend/fill_loading.h"
#include "game/frontend/open_menu.h"
#include "game/frontend/sound_manager.h"
#include "game/frontend/thankyou_controller.h"
#include "game/services/send_event_analytics.h"

void ListSongController::reflect(sb::Fields& f) {
    f.field("idSongPlay", idSongPlay);
    f.field("idSongReward", idSongReward);
    f.field("idSongPlayOld", idSongPlayOld);
    f.field("checkViewVideo", checkViewVideo);
    f.field("checkVideoCoin", checkVideoCoin);
    f.field("checkBuySong", checkBuySong);
    f.field("coinAdVideo", coinAdVideo);
    f.field("rd", rd);
    f.field("persent", persent);
    f.field("canvas_AD", canvas_AD);
    f.field("txtShowNameSong_AD", txtShowNameSong_AD);
    f.field("txtDiamod_AD", txtDiamod_AD);
    f.field("txtLoading", txtLoading);
    f.field("txtCoin", txtCoin);
    f.field("panelLoadding_AD", panelLoadding_AD);
    f.field("panelRaycast", panelRaycast);
    f.field("imgLoad", imgLoad);
    f.field("content_AD", content_AD);
    f.field("dialogViewAdUnlockSong", dialogViewAdUnlockSong);
    f.field("skinShowUI", skinShowUI);
    f.field("openMenu", openMenu);
}

void ListSongController::operations(sb::Operations& ops) {
    ops.add("playGame", [this] { playGame(); });
    ops.add("btnCenterClick", [this] { btnCenterClick(); });
    ops.add("loadCharacterSelect", [this] { loadCharacterSelect(); });
}

void ListSongController::start() {
    if (SoundManager* sm = SoundManager::Instance()) song = sm->dataSong.ptr;
    canvas = canvas_AD;
    txtShowNameSong = txtShowNameSong_AD;
    panelLoadding = panelLoadding_AD;
    content = content_AD;
    if (sb::GameObject* c = canvas.get()) c->setActive(true);
    showSkinUI(true);
    loadCharacterSelect();
    refreshHeader();
    sb::startRoutine(*this, delayPlayMusic());
    if (Util::showShopCharacter) {
        Util::showShopCharacter = false;
        if (OpenMenu* m = openMenu.get()) m->openMenu();
    }
}

void ListSongController::update() {
    if (sb::input().backPressed() && !loading_) QuitGame::GameQuit();
}

void ListSongController::refreshHeader() {
    if (sb::Text* t = txtDiamod_AD.get()) t->setText(std::to_string(PlayerPrefsController::Currency()));
    if (sb::Text* t = txtShowNameSong.get()) {
        const std::int32_t id = PlayerPrefsController::MusicPlay();
        if (song && id >= 0 && id < static_cast<std::int32_t>(song->songs.size()))
            t->setText(song->songs[static_cast<std::size_t>(id)].Name_Song);
    }
}

void ListSongController::loadCharacterSelect() {
    if (sb::Text* t = txtDiamod_AD.get()) t->setText(std::to_string(PlayerPrefsController::Currency()));
}

void ListSongController::showSkinUI(bool check) {
    for (auto& go : skinShowUI)
        if (go) go->setActive(check);
}

sb::Routine ListSongController::delayPlayMusic() {
    if (SoundManager* sm = SoundManager::Instance()) sm->idOldPlaying = -1;
    co_await sb::WaitForSeconds{0.5f};
    if (loading_) co_return;
    idSongPlay = PlayerPrefsController::MusicPlay();
    if (SoundManager* sm = SoundManager::Instance()) {
        sm->PlayMusic(idSongPlay, true, true);
        idSongPlayOld = idSongPlay;
    }
}

void ListSongController::btnCenterClick() {
    SendEventAnalytics::SendEvent_Button_Click("button_click", "btnCenterClick", "success");
    playGame();
}

void ListSongController::playGame() {
    if (loading_) return;  // a second tap while the bar fills
    loading_ = true;
    sb::log::info("playGame");
    SoundManager* sm = SoundManager::Instance();
    if (sm) sm->StopMusic();
    rd = sb::random().range(20, 80);
    showSkinUI(false);
    if (sm) sm->checkSyncTay(PlayerPrefsController::MusicPlay());
    sb::startRoutine(*this, delayLoadScene());
}

sb::Routine ListSongController::delayLoadScene() {
    if (sb::GameObject* p = panelLoadding.get()) p->setActive(true);
    if (sb::GameObject* p = panelRaycast.get()) p->setActive(true);
    if (sb::Image* img = imgLoad.get()) img->setFillAmount(0);
    sb::AsyncLoad* load = nullptr;
    for (;;) {
        if (persent > 100) {
            if (!load) {
                load = &sb::world().loadSceneAsync(kGameplayScene);
            }
            load->allowSceneActivation = true;
            co_return;
        }
        if (sb::Text* t = txtLoading.get()) t->setText(FillLoading::persentText(persent));
        ++persent;
        if (sb::Image* img = imgLoad.get())
            sb::tween::to(*img, "fillAmount", [img] { return img->fillAmount; },
                          [img](float v) { img->setFillAmount(v); }, static_cast<float>(persent) / 100.f, 0.1f);
        if (persent >= rd && !load) {
            load = &sb::world().loadSceneAsync(kGameplayScene);
            load->allowSceneActivation = false;
        }
        co_await sb::WaitForSeconds{sb::random().range(0.01f, 0.05f)};
    }
}
