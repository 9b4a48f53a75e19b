#pragma once
// The interface of the gameplay scene: the start panel, score and coin counters, the song progress bar,
// the letter-word dialog, pause, the fail sequence with its continue offer (a rewarded video), the
// results screen with best score, coins, unlocked items and suggested songs, the buttons that leave the
// scene, and the pacing of interstitials after a run.
//
// Fail sequence: PreGameOver -> 2 s -> the offer -> 3 s -> the decline button -> 3 s -> results,
// unless a continue video was asked for (then only the decline button or the video's reward ends it).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/render/mesh_renderer.h"
#include "engine/routine/routine.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/core/component_singleton.h"
#include "game/core/song.h"

class SoundManager;
class ItemSong;

class UIGamePlayController : public ComponentSingleton<UIGamePlayController> {
public:
    static constexpr const char* kTypeName = "UIGamePlayController";

    // ---- state ----
    std::int32_t score = 0;
    std::int32_t currency = 0;
    float fillPersent = 0;
    bool _isWin = false;
    float timeLengtMusic = 0;  // seconds of audio the progress bar spans
    bool viewVideoContineu = false;
    std::string nameObstacle;
    bool fog = true;
    float timeDelayShowInterstitial = 60;
    Song song;
    sb::Ref<SoundManager> soundManager;
    std::int32_t indexMusicPlay = 0;
    sb::RoutineId gameOverRoutine = 0;  // 0: none
    std::int32_t idSongSugget = 0;
    std::int32_t idSongNewUnLock = 0;
    std::int32_t idSongNew = 0;
    sb::Ref<ItemSong> itemOldAutoround;

    // ---- scene references ----
    sb::Ref<sb::GameObject> canvas_AD;
    sb::Ref<sb::GameObject> Canvas3d;
    sb::Ref<sb::GameObject> _startPanel;
    sb::Ref<sb::GameObject> _continuePanel;
    sb::Ref<sb::GameObject> pausePanel;  // shown while paused; tapping it resumes
    sb::Ref<sb::GameObject> panelContinue_AD;
    sb::Ref<sb::GameObject> btnNothank_AD;
    sb::Ref<sb::GameObject> panelReplay_AD;
    sb::Ref<sb::GameObject> panelUnlockSkin;
    sb::Ref<sb::GameObject> panelLoading;
    sb::Ref<sb::GameObject> panelTutorialFree;
    sb::Ref<sb::Text> TextScore;
    sb::Ref<sb::Text> TextCoinGameplay;
    sb::Ref<sb::Text> txtDiamond;
    sb::Ref<sb::Text> txtTotalCoin;
    sb::Ref<sb::Text> txtNameSong_AD;
    sb::Ref<sb::Text> txtScore_AD;
    sb::Ref<sb::Image> imgLoadPersent_AD;
    sb::Ref<sb::Image> fillAmount;
    sb::Ref<sb::RectTransform> edgePoint;
    sb::Ref<sb::MeshRenderer> skinnedMeshRenderer3dEnd;
    std::vector<sb::Ref<ItemSong>> itemSongNew_AD;
    std::vector<sb::Ref<ItemSong>> itemSongTutorialFree;
    sb::AssetRef<sb::Sprite> spPlayGame;
    sb::Ref<sb::GameObject> dialogItemChar;
    std::vector<sb::Ref<sb::Text>> arTexts;
    sb::Color colorEat{1.0f, 0.82f, 0.1f, 1.0f};
    std::vector<sb::Ref<sb::GameObject>> eff_Item;
    std::vector<sb::Ref<sb::Image>> bgEff_Item;
    std::vector<sb::Ref<sb::GameObject>> unLock_Item;
    std::vector<sb::Ref<sb::GameObject>> imgItemChar;
    sb::Ref<sb::GameObject> fxVanTruot;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void update() override;

    void PanelStart_Click();
    void PanelContinue_Click();
    void AddScore(std::int32_t scoreAdd, bool x2);
    void showItemChar(std::int32_t indexChar, const std::string& word);
    // An absent text (the run driver's null) is `nullptr`.
    void LoadPersenFill(const char* st);
    void PreGameOver();
    void ShowPreGameOver();
    void GameContinue();
    void GameOver();
    void showCanvasReplay(std::int32_t id, bool check);
    void showItemUpgrade();
    void loadSongReward();
    void loadSongTutorialFree();
    void OnOffFog();
    void ListenGamPlay();
    void playGameWithIdSong(std::int32_t idSongNewUnLock);
    void DelayShowInterstitial();

    void btnContinueClick();
    void btnNothankClick();
    void btnHomeClick();
    void btnShareClick();
    void btnRePlayClick();
    void btnShopCharacterClick();
    void btnPauseGameClick();
    void btnPlayNewSongClick(ItemSong& itemSong);
    void btnPlayNewSongFreeClick(ItemSong& itemSong);
    void btnViewNewSongClick(ItemSong& itemSong);

    void GamePause();
    void GameUnPause();
    void Prepare();

    // The run figures of the end-of-run events: progress in whole percent (truncated), score, the saved
    // music position (truncated) and the song's section length.
    std::int32_t progressPercent() const;

protected:
    void awakeInstance() override;
    // A later interface replaces an earlier one.
    bool claim() override {
        instance = this;
        return true;
    }

private:
    void click();  // the button sound
    void breatheWithTheBeat();  // the progress bar's knob pulses on the beats
    sb::Vec2 knobSize_{0, 0};
    sb::Routine gameOverSequence();
    void wireRows();
    void showLoading(std::int32_t scene);
    void playSuggestion(ItemSong& itemSong);
    float musicPosition() const;
    bool runPlaying() const;
    bool rowsWired_ = false;
};

// Registers the in-game interface's components.
void registerUiComponentsGame();
