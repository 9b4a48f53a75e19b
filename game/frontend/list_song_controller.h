#pragma once
// The menu's song screen: the chosen song's name, the coin balance, the big play button and the
// loading bar into a run, the back key that quits. The song rows, buying and unlocking fill in around
// this (the list content is `content`, whose first child is the fixed header).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/routine/routine.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/core/component_singleton.h"
#include "game/core/song.h"

class OpenMenu;

class ListSongController : public ComponentSingleton<ListSongController> {
public:
    static constexpr const char* kTypeName = "ListSongController";
    static constexpr int kGameplayScene = 2;

    // ---- state ----
    std::shared_ptr<DataSong> song;      // the catalog, from the music player
    std::int32_t idSongPlay = 0;
    std::int32_t idSongReward = 0;
    std::int32_t idSongPlayOld = -1;
    bool checkViewVideo = false;
    bool checkVideoCoin = false;
    bool checkBuySong = false;
    std::int32_t coinAdVideo = 10;
    std::int32_t rd = 50;
    std::int32_t persent = 0;

    // ---- scene references ----
    sb::Ref<sb::GameObject> canvas_AD, canvas;
    sb::Ref<sb::Text> txtShowNameSong_AD, txtShowNameSong;
    sb::Ref<sb::Text> txtDiamod_AD;
    sb::Ref<sb::Text> txtLoading;
    sb::Ref<sb::Text> txtCoin;
    sb::Ref<sb::GameObject> panelLoadding_AD, panelLoadding;
    sb::Ref<sb::GameObject> panelRaycast;
    sb::Ref<sb::Image> imgLoad;
    sb::Ref<sb::GameObject> content_AD, content;
    sb::Ref<sb::GameObject> dialogViewAdUnlockSong;
    std::vector<sb::Ref<sb::GameObject>> skinShowUI;
    sb::Ref<OpenMenu> openMenu;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void update() override;

    void playGame();
    void btnCenterClick();
    void loadCharacterSelect();
    void showSkinUI(bool check);
    // The balance and the chosen song's name as the store holds them.
    void refreshHeader();

    // True from playGame until the gameplay scene is in.
    bool loadingRun() const { return loading_; }

private:
    sb::Routine delayPlayMusic();
    sb::Routine delayLoadScene();
    bool loading_ = false;
};
