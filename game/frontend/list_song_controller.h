#pragma once
// The menu's song screen: the chosen song's name, the coin balance, the big play button and the
// loading bar into a run, the back key that quits. The song rows, buying and unlocking fill in around
// this (the list content is `content`, whose first child is the fixed header).
#include <cstdint>
#include <memory>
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
class ItemSong;
class SongImportService;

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
    sb::Ref<sb::GameObject> itemSong;     // row template
    sb::Ref<sb::GameObject> itemPolicy;   // privacy-policy row template
    std::string privacyPolicyUrl;
    // Row looks by unlock type (free, coins, video) and the like button's two states.
    sb::Color colorBgFree{0.24f, 0.2f, 0.5f, 1}, colorBgGif{0.45f, 0.27f, 0.12f, 1}, colorBgVideo{0.38f, 0.16f, 0.42f, 1};
    sb::Color colorPlayFree{0.12f, 0.6f, 0.34f, 1}, colorPlayGif{1.f, 0.72f, 0.16f, 1}, colorPlayVideo{0.95f, 0.3f, 0.48f, 1};
    sb::Color colorHeartLike{1.f, 0.3f, 0.42f, 1}, colorHeartNolike{1.f, 1.f, 1.f, 0.35f};
    sb::Color colorStarRank{1.f, 0.82f, 0.18f, 1};
    sb::Ref<sb::GameObject> btnVideoCoin;  // the coin-video dialog's video button
    // The "My music" section after the built-in songs: its title, the import entry and progress bar.
    sb::Ref<sb::GameObject> itemMyMusic;
    std::string importStatus;  // what the import entry says

    ListSongController();
    ~ListSongController() override;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void update() override;

    void playGame();
    void btnCenterClick();
    void loadSong();
    void setInfoItemSong(ItemSong& row);
    // The row showing song `id`; null when none does.
    ItemSong* rowOf(std::int32_t id) const;
    void btnPlayMusicClick(ItemSong& row);
    void ListenMusic();
    void btnPlayClick(ItemSong& row);
    void btnLikeClick(ItemSong& row);
    void btnItemPolicyClick();
    void ViewAdUnlockSong();
    void OnCompleteVideoAds();
    void OnCompleteFailed();
    void OnCloseAds();
    void closeCoinDialog();
    void loadCharacterSelect();
    void showSkinUI(bool check);
    // The balance and the chosen song's name as the store holds them.
    void refreshHeader();

    // Imports one audio file in the background (a file dropped on the window); its song joins "My
    // music" when the analysis is done. False when an import is already running.
    bool importFile(const std::string& path);
    bool importing() const;

    // True from playGame until the gameplay scene is in.
    bool loadingRun() const { return loading_; }

private:
    void pollImport();
    void fillMyMusic(sb::GameObject& section);
    std::shared_ptr<SongImportService> importer_;  // shared by a copy, never started twice
    std::string importName_;  // the file being imported, for the status line
    sb::Routine delayPlayMusic();
    Song* songAt(std::int32_t id) const;
    void spin(ItemSong* row, bool on);
    void startSong(std::int32_t id);
    sb::Routine delayLoadScene();
    bool loading_ = false;
    std::int32_t buyId_ = -1;
    bool clicked_ = false;  // the player chose something before the first preview  // the song bought but not charged until its download is in
};
