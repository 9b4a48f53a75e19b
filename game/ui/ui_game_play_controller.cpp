/*
 * Runs the gameplay screen from the start tap through scoring and song progress to a loss, a
 * continue offer, the results and the next scene. start() copies the selected song and its length,
 * and update() turns the music's position into fillPersent until _isWin is set. A loss goes
 * through PreGameOver, ShowPreGameOver and a timed routine, and ends in GameContinue or GameOver.
 * viewVideoContineu keeps that timeout from ending the run once a video was asked for. Paths that
 * load a scene stop the music first, then set Util::sceneLoad and raise the loading panel.
 */
#include "game/ui/ui_game_play_controller.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ctime>
#include <sstream>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/height_fog.h"
#include "engine/services/device_info.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/base/random.h"
#include "engine/services/remote_config.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "engine/services/dates.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/util.h"
#include "game/frontend/control_download_music.h"
#include "game/frontend/sound_manager.h"
#include "game/level/game_manager.h"
#include "game/level/level_config.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger.h"
#include "game/player/skin.h"
#include "game/services/ad_controller.h"
#include "game/services/mobile_reward_video_ad.h"
#include "game/services/send_event_analytics.h"
#include "game/ui/item_song.h"

namespace {

constexpr int kMenuScene = 1;
constexpr int kGameplayScene = 2;

// An unset reference is skipped, so a scene can leave out a panel without the callers having to
// check.
void setActive(const sb::Ref<sb::GameObject>& go, bool on) {
    if (sb::GameObject* g = go.get()) g->setActive(on);
}

// Returns a copy. With no GameManager the list is empty, and the word code below then finds
// nothing to do.
std::vector<std::string> wordItemsOf(const GameManager* gm) {
    return gm ? gm->_wordItem : std::vector<std::string>{};
}

void playFromStart(const sb::Ref<sb::GameObject>& go, std::string_view state) {
    sb::GameObject* g = go.get();
    if (!g) return;
    // Plays only a state the animator has. The explicit time 0 asks for the beginning, so quick
    // successive scores each restart the effect.
    if (auto* a = g->getComponent<sb::Animator>(); a && a->hasState(0, state)) a->play(state, -1, 0.f);
}

template <class T>
sb::Ref<sb::GameObject> objectOf(const sb::Ref<T>& c) {
    if (T* p = c.get()) return sb::Ref<sb::GameObject>(&p->gameObject());
    return {};
}

// Splits UTF-8 text into its characters (a bad byte counts as one character).
std::vector<std::string> characters(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: 0xC4 >> 5 is 6, so two bytes; 0xE1 >> 4
        // is 0xE, so three. "Ăn" is three bytes and yields two characters.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off at the end of the text is taken as far as it goes. n is at least 1
        // here, so the loop always moves on.
        n = std::min(n, s.size() - i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Seconds field (0 to 59) of the wall clock: the song list's "timereal" measures the player's wait.
std::int32_t clockSeconds() {
    return sb::dates().now().tm_sec;
}

std::string floatText(float v) {
    std::ostringstream o;
    // Stream output drops trailing zeros: 0.5 reads "0.5", where std::to_string would give
    // "0.500000".
    o << v;
    return o.str();
}

void giveSprite(ItemSong& row, const sb::AssetRef<sb::Sprite>& sprite) {
    if (!sprite) return;  // without a sprite the button keeps its look and its size
    for (sb::Button* b : {row.btnPlayGame.get(), row.btnPlayMusic.get()}) {
        if (!b) continue;
        auto* img = b->gameObject().getComponent<sb::Image>();
        if (!img) continue;
        // Only the play button gets the new picture, but both buttons are resized. The sprite has
        // to be set first, since the native size is taken from the image's sprite.
        if (b == row.btnPlayGame.get()) img->setSprite(sprite);
        img->setNativeSize();
    }
}

}  // namespace

// ---- fields ----

void UIGamePlayController::click() {
    // Falls back to the singleton for a click that comes while soundManager is still unset, for
    // example before start() has filled it.
    if (SoundManager* sm = soundManager ? soundManager.get() : SoundManager::Instance()) sm->PlaySoundBtn();
}

void UIGamePlayController::reflect(sb::Fields& f) {
    f.field("score", score);
    f.field("currency", currency);
    f.field("fillPersent", fillPersent);
    f.field("_isWin", _isWin);
    f.field("timeLengtMusic", timeLengtMusic);
    f.field("viewVideoContineu", viewVideoContineu);
    f.field("nameObstacle", nameObstacle);
    f.field("fog", fog);
    f.field("timeDelayShowInterstitial", timeDelayShowInterstitial);
    f.field("soundManager", soundManager);
    f.field("indexMusicPlay", indexMusicPlay);
    f.field("idSongSugget", idSongSugget);
    f.field("idSongNewUnLock", idSongNewUnLock);
    f.field("idSongNew", idSongNew);
    f.field("itemOldAutoround", itemOldAutoround);
    f.field("canvas_AD", canvas_AD);
    f.field("Canvas3d", Canvas3d);
    f.field("_startPanel", _startPanel);
    f.field("_continuePanel", _continuePanel);
    f.field("pausePanel", pausePanel);
    f.field("panelContinue_AD", panelContinue_AD);
    f.field("btnNothank_AD", btnNothank_AD);
    f.field("panelReplay_AD", panelReplay_AD);
    f.field("panelUnlockSkin", panelUnlockSkin);
    f.field("panelLoading", panelLoading);
    f.field("panelTutorialFree", panelTutorialFree);
    f.field("TextScore", TextScore);
    f.field("TextCoinGameplay", TextCoinGameplay);
    f.field("txtDiamond", txtDiamond);
    f.field("txtTotalCoin", txtTotalCoin);
    f.field("txtNameSong_AD", txtNameSong_AD);
    f.field("txtScore_AD", txtScore_AD);
    f.field("imgLoadPersent_AD", imgLoadPersent_AD);
    f.field("fillAmount", fillAmount);
    f.field("edgePoint", edgePoint);
    f.field("skinnedMeshRenderer3dEnd", skinnedMeshRenderer3dEnd);
    f.field("itemSongNew_AD", itemSongNew_AD);
    f.field("itemSongTutorialFree", itemSongTutorialFree);
    f.field("spPlayGame", spPlayGame);
    f.field("dialogItemChar", dialogItemChar);
    f.field("arTexts", arTexts);
    f.field("colorEat", colorEat);
    f.field("eff_Item", eff_Item);
    f.field("bgEff_Item", bgEff_Item);
    f.field("unLock_Item", unLock_Item);
    f.field("imgItemChar", imgItemChar);
    f.field("fxVanTruot", fxVanTruot);
}

// invoke() and cancelInvoke() name "ShowPreGameOver" and "DelayShowInterstitial" by string as
// well, so a renamed entry has to be changed there too.
void UIGamePlayController::operations(sb::Operations& ops) {
    ops.add("PanelStart_Click", [this] { PanelStart_Click(); });
    ops.add("PanelContinue_Click", [this] { PanelContinue_Click(); });
    ops.add("PreGameOver", [this] { PreGameOver(); });
    ops.add("ShowPreGameOver", [this] { ShowPreGameOver(); });
    ops.add("GameContinue", [this] { GameContinue(); });
    ops.add("GameOver", [this] { GameOver(); });
    ops.add("OnOffFog", [this] { OnOffFog(); });
    ops.add("ListenGamPlay", [this] { ListenGamPlay(); });
    ops.add("DelayShowInterstitial", [this] { DelayShowInterstitial(); });
    ops.add("btnContinueClick", [this] { btnContinueClick(); });
    ops.add("btnNothankClick", [this] { btnNothankClick(); });
    ops.add("btnHomeClick", [this] { btnHomeClick(); });
    ops.add("btnShareClick", [this] { btnShareClick(); });
    ops.add("btnRePlayClick", [this] { btnRePlayClick(); });
    ops.add("btnShopCharacterClick", [this] { btnShopCharacterClick(); });
    ops.add("btnPauseGameClick", [this] { btnPauseGameClick(); });
    ops.add("GamePause", [this] { GamePause(); });
    ops.add("GameUnPause", [this] { GameUnPause(); });
    ops.add("Prepare", [this] { Prepare(); });
    ops.addInt("playGameWithIdSong", [this](int id) { playGameWithIdSong(id); });
    // A value that holds no string arrives as nullptr, which LoadPersenFill takes as the request
    // to animate the bar to the current progress.
    ops.add("LoadPersenFill", [this](const sb::Value& v) {
        if (const auto* s = std::get_if<std::string>(&v)) LoadPersenFill(s->c_str());
        else LoadPersenFill(nullptr);
    });
}

// ---- lifecycle ----

void UIGamePlayController::awakeInstance() {}

void UIGamePlayController::start() {
    viewVideoContineu = false;
    score = 0;
    currency = 0;
    if (sb::Text* t = TextCoinGameplay.get()) t->setText("0");
    indexMusicPlay = PlayerPrefsController::MusicPlay();
    soundManager = SoundManager::Instance();
    timeLengtMusic = 0;
    if (SoundManager* sm = soundManager.get()) {
        if (Song* s = sm->song(indexMusicPlay)) {
            // A copy: the results and the analytics go on describing this run's song even after
            // another one is selected.
            song = *s;
            // With Enable_Time set, only an excerpt counts: Time_Start 30 and Time_End 90 give a
            // length of 60 s. Otherwise the whole clip counts. With no clip the length stays 0,
            // and update() then leaves the progress alone.
            if (song.Enable_Time == 1) {
                timeLengtMusic = static_cast<float>(song.Time_End - song.Time_Start);
            } else if (auto clip = sm->clipOf(*s)) {
                timeLengtMusic = static_cast<float>(clip->length());
            }
        }
    } else {
        sb::log::warning("UIGamePlayController: no SoundManager; the progress bar stays empty");
    }
    sb::remoteConfig().setDefault("TimeSeconds_ShowInterstitial", "60");
    // Seconds that must lie between two interstitials; DelayShowInterstitial() compares against
    // it.
    timeDelayShowInterstitial = 60;
    wireRows();
}

// Row buttons pass their row, which scene calls cannot carry.
void UIGamePlayController::wireRows() {
    // Listeners add up, so wiring the rows a second time would make one tap run its handler twice.
    if (rowsWired_) return;
    rowsWired_ = true;
    // The listeners hold references rather than raw pointers and test them at each click, because
    // the controller or the row may be gone by then.
    sb::Ref<UIGamePlayController> self(this);
    auto wire = [&](const std::vector<sb::Ref<ItemSong>>& rows, bool free) {
        for (const auto& r : rows) {
            ItemSong* row = r.get();
            if (!row) continue;
            sb::Ref<ItemSong> rowRef(row);
            if (sb::Button* b = row->btnPlayGame.get())
                b->onClick.addListener([self, rowRef, free] {
                    UIGamePlayController* ui = self.get();
                    ItemSong* it = rowRef.get();
                    if (!ui || !it) return;
                    if (free) ui->btnPlayNewSongFreeClick(*it);
                    else ui->btnPlayNewSongClick(*it);
                });
            if (sb::Button* b = row->btnPlayMusic.get())
                b->onClick.addListener([self, rowRef] {
                    if (UIGamePlayController* ui = self.get(); ui && rowRef) ui->btnViewNewSongClick(*rowRef.get());
                });
        }
    };
    // The flag picks the handler: rows of the tutorial panel go through btnPlayNewSongFreeClick,
    // which calls checkSyncTay before it starts the song.
    wire(itemSongNew_AD, false);
    wire(itemSongTutorialFree, true);
}

// Seconds from the start of the clip, not from Time_Start; update() subtracts that offset itself.
// Without a music source it is 0.
float UIGamePlayController::musicPosition() const {
    if (SoundManager* sm = soundManager.get(); sm && sm->music) return static_cast<float>(sm->music->time());
    return 0;
}

bool UIGamePlayController::runPlaying() const {
    const SoundManager* sm = soundManager.get();
    const ControlPlayer* runner = ControlPlayer::Instance();
    // A scene without a runner counts as alive, so the bar still follows the music there.
    return sm && sm->music && sm->music->isPlaying() && (!runner || runner->_isLive);
}

void UIGamePlayController::update() {
    // Only the run's playing music moves the bar: a lost run keeps the progress it reached while the
    // results rewind the music (or preview a suggested song), and a continue waits at it until the
    // music resumes from its checkpoint.
    if (fillPersent < 1 && !_isWin && timeLengtMusic > 0 && runPlaying()) {
        const float t = musicPosition();
        // With Time_Start 30 and a length of 60, position 45 gives e = 15 and progress 0.25.
        // Position 20 gives e = -10, which the max below lifts to 0.
        const float e = song.Enable_Time == 1 ? t - static_cast<float>(song.Time_Start) : t;
        float progress;
        if (e < timeLengtMusic) {
            progress = std::max(0.f, e / timeLengtMusic);
        } else {
            // Reaching the length exactly already wins. The flag closes this block for good, so
            // music that is rewound or replaced later cannot pull the progress back.
            _isWin = true;
            progress = 1;
        }
        fillPersent = progress;
        if (sb::Image* img = fillAmount.get()) img->setFillAmount(progress);
        if (sb::RectTransform* r = edgePoint.get()) {
            // Both anchors get the same point, so the knob moves without being stretched: progress
            // 0.25 puts it a quarter of the way up its parent. x is kept as the scene set it.
            const sb::Vec2 a{r->anchorMin.x, progress};
            r->setAnchors(a, a);
        }
    }
    // Repeated every frame after the win, because LoadPersenFill("PreVictory") can set _isWin
    // without touching this bar.
    if (_isWin) {
        if (sb::Image* img = fillAmount.get()) img->setFillAmount(1);
        if (sb::RectTransform* r = edgePoint.get()) {
            const sb::Vec2 a{r->anchorMin.x, 1};
            r->setAnchors(a, a);
        }
    }
    breatheWithTheBeat();
    if (sb::input().backHeld()) sb::requestQuit();
}

void UIGamePlayController::breatheWithTheBeat() {
    sb::RectTransform* knob = edgePoint.get();
    GameManager* gm = GameManager::Instance();
    if (!knob || !gm) return;
    // The resting size is taken once and each pulse is computed from it. Scaling the current size
    // instead would multiply the pulses together frame by frame.
    if (knobSize_.x <= 0) knobSize_ = knob->sizeDelta;
    float pulse = 1;
    const std::vector<float>& beats = gm->arrayBeatFilter;
    if (runPlaying() && !beats.empty()) {
        // Grows on each kept beat and settles before the next: drawn only, the run never reads it.
        const float t = musicPosition();
        // Finds the first beat after t, so the element before it is the latest beat already
        // reached. The beats must be in ascending order. Before the first beat the pulse stays 1.
        auto it = std::upper_bound(beats.begin(), beats.end(), t);
        // On the beat the factor is 1.45; 0.1 s later it is 1 + 0.45 * exp(-0.9), about 1.18, and
        // after 0.5 s it is about 1.005.
        if (it != beats.begin()) pulse = 1 + 0.45f * std::exp(-(t - *std::prev(it)) * 9.f);
    }
    knob->setSizeDelta(knobSize_ * pulse);
}

// ---- running ----

void UIGamePlayController::PanelStart_Click() {
    click();
    sb::log::info("MusicPlay PanelStart_Click");
    setActive(_startPanel, false);
    if (GameManager* gm = GameManager::Instance()) gm->StartGame();
    else sb::log::warning("UIGamePlayController: no GameManager for StartGame");
    SendEventAnalytics::SendEvent_Button_Click("tutorial_finish", "start", "success");
    // Starts the interstitial interval with the run, so time spent on the start panel does not
    // count towards it.
    Util::timeShowInterstitial = static_cast<float>(sb::world().clock().time());
}

void UIGamePlayController::AddScore(std::int32_t scoreAdd, bool x2) {
    score += scoreAdd;
    playFromStart(objectOf(TextScore), "score");
    playFromStart(objectOf(TextCoinGameplay), "score");
    // Stores the running total, not the points just added, and does so on every call, without
    // waiting for the results.
    PlayerPrefsController::setScoreMusic(PlayerPrefsController::MusicPlay(), score);
    if (sb::Text* t = TextScore.get()) t->setText(std::to_string(score));
    // x2 doubles the coins only: AddScore(5, true) adds 5 points and 2 coins. `currency` counts
    // this run's coins for the results, while addCurrency adds the same amount to the stored
    // balance.
    const int coins = x2 ? 2 : 1;
    currency += coins;
    PlayerPrefsController::addCurrency(coins);
    if (sb::Text* t = TextCoinGameplay.get()) t->setText(std::to_string(currency));
}

// indexChar is the number of letters collected so far. For "LOVE" with indexChar 2, L and O get
// colorEat while V and E keep their colour; 4 completes the word.
void UIGamePlayController::showItemChar(std::int32_t indexChar, const std::string& word) {
    playFromStart(dialogItemChar, "ObjectItemChar");
    const std::vector<std::string> chars = characters(word);
    for (std::size_t k = 0; k < chars.size() && k < arTexts.size(); ++k) {
        sb::Text* t = arTexts[k].get();
        if (!t) continue;
        t->gameObject().setActive(true);
        t->setText(chars[k]);
        if (static_cast<std::int32_t>(k) < indexChar) t->setColor(colorEat);
    }
    if (chars.size() > arTexts.size())
        sb::log::warning("showItemChar: the word " + word + " has more letters than the dialog shows");
    // Compares characters, not bytes: "Ăn" is complete at 2 although it takes three bytes.
    if (indexChar == static_cast<std::int32_t>(chars.size())) {
        sb::log::info("Ăn xong từ=> " + word);
        const std::vector<std::string> words = wordItemsOf(GameManager::Instance());
        const std::int32_t i = PlayerPrefsController::_index_word();
        // The stored index may not fit the current word list, for example when there is no
        // GameManager; nothing is saved then.
        if (i >= 0 && i < static_cast<std::int32_t>(words.size())) PlayerPrefsController::_word(words[static_cast<std::size_t>(i)]);
    }
}

// Three cases: null animates the results bar to the progress reached, "PreVictory" forces the win
// and reports the end of the song, and any other text only logs the progress.
void UIGamePlayController::LoadPersenFill(const char* st) {
    sb::Image* img = imgLoadPersent_AD.get();
    if (!st) {
        // Copied so that the tween's target and the line logged when it completes agree, even if
        // fillPersent changes during the half second.
        const float value = fillPersent;
        if (img) {
            sb::tween::to(*img, "fillAmount", img->fillAmount, value, 0.5f).onComplete([value] {
                sb::log::info("fillPersent===" + floatText(value));
            });
        } else {
            sb::log::info("fillPersent===" + floatText(value));
        }
        return;
    }
    if (std::string_view(st) == "PreVictory") {
        _isWin = true;
        fillPersent = 1;
        if (img) sb::tween::to(*img, "fillAmount", img->fillAmount, 1.f, 0.5f);
        const auto a = SendEventAnalytics::of(song);
        SendEventAnalytics::SendEvent_SongEnd(a.SongId, a.SongName, a.SongType, a.Level, a.Unlock);
        return;
    }
    sb::log::info("fillPersent===" + floatText(fillPersent));
}

std::int32_t UIGamePlayController::progressPercent() const {
    // float arithmetic, truncated: 0.999 reads 99
    return static_cast<std::int32_t>(fillPersent * 100.0f);
}

// ---- fail sequence ----

void UIGamePlayController::PreGameOver() {
    sb::log::info("PreGameOver()");
    // The refusal button starts hidden; gameOverSequence() shows it 3 s after the offer has
    // appeared.
    setActive(btnNothank_AD, false);
    // Leaves 2 s between the loss and the offer. GameContinue() cancels this call by the same
    // name.
    invoke("ShowPreGameOver", 2.f);
    SoundManager* sm = soundManager.get();
    // Paused rather than stopped, so the song's position is still there if the player continues.
    if (sm) sm->PauseMusic();
    const auto a = SendEventAnalytics::of(song);
    SendEventAnalytics::SendEvent_SongFailed(a.SongId, a.SongName, a.SongType, a.Level, a.Unlock, progressPercent(), score,
                                             sm ? static_cast<std::int32_t>(sm->saveTime) : 0,
                                             song.Time_End - song.Time_Start, 0, 0, "", "", nameObstacle, "Yes");
}

void UIGamePlayController::ShowPreGameOver() {
    sb::world().clock().setTimeScale(1);
    // Only one countdown may run: an older one left alive would call GameOver() at its own time,
    // in the middle of the new offer.
    if (gameOverRoutine) sb::stopRoutine(gameOverRoutine);
    gameOverRoutine = sb::startRoutine(*this, gameOverSequence());
}

// The offer appears at once, the refusal button after 3 s and the results after 6 s. Counted from
// PreGameOver() with its 2 s delay, the results come after about 8 s.
sb::Routine UIGamePlayController::gameOverSequence() {
    setActive(panelContinue_AD, true);
    sb::log::info("preGameOver");
    co_await sb::WaitForSeconds{3};
    setActive(btnNothank_AD, true);
    co_await sb::WaitForSeconds{3};
    // Cleared before GameOver(), which stops whatever routine this handle names; that would be
    // this one, still running.
    gameOverRoutine = 0;
    // Once a video was asked for, the timeout does nothing, and the offer stays up until
    // GameContinue() or GameOver() hides it.
    if (!viewVideoContineu) GameOver();
}

void UIGamePlayController::btnContinueClick() {
    click();
    // A video already loaded (the local test ad always is) plays with no network.
    MobileRewardVideoAd* video = MobileRewardVideoAd::Instance();
    const bool loaded = video && video->rewardBasedVideoAd && video->rewardBasedVideoAd->isLoaded();
    if (loaded || sb::deviceInfo().internetReachability() != sb::Reachability::NotReachable) {
        sb::log::info("btnContinueClick");
        // Set before the video is requested: from here on the countdown no longer ends the run,
        // and Prepare() no longer stops the paused music.
        viewVideoContineu = true;
        if (MobileRewardVideoAd* ad = MobileRewardVideoAd::Instance()) ad->ButtonGift();
        else sb::log::warning("btnContinueClick: no MobileRewardVideoAd in the scene");
        SendEventAnalytics::SendEvent_Button_Click("button_click", "btnContinue", "success");
        const auto a = SendEventAnalytics::of(song);
        SendEventAnalytics::SendEvent_SongRevive(a.SongId, a.SongName, a.SongType, a.Level, a.Unlock);
    } else {
        sb::log::error("Error. Check internet connection!");
        // The flag stays false on this path, so the countdown goes on and still leads to the
        // results.
        if (auto* d = ControlDownloadMusic::Instance()) d->NotEnternetConnnection();
    }
}

void UIGamePlayController::GameContinue() {
    if (gameOverRoutine) {
        sb::stopRoutine(gameOverRoutine);
        gameOverRoutine = 0;
    }
    sb::log::info("gamecontinue");
    sb::stopAllRoutines(*this);
    // A reward before the offer appeared must not bring the offer back over the continue panel.
    cancelInvoke("ShowPreGameOver");
    sb::log::info("gamecontinue: show the continue panel");
    // The run does not resume yet. It waits for the tap on this panel, and PanelContinue_Click()
    // then calls the GameManager's Continue().
    setActive(_continuePanel, true);
    setActive(panelContinue_AD, false);
    if (ControlTrigger* ct = ControlTrigger::Instance()) ct->ReadyContinue();
    else sb::log::warning("GameContinue: no ControlTrigger in the scene");
    sb::log::info("ReadyContinuetrigger");
}

void UIGamePlayController::PanelContinue_Click() {
    setActive(_continuePanel, false);
    // The video that brought this continue is over: a later loss offers (and times out) afresh.
    viewVideoContineu = false;
    // Restarts the interstitial interval, so a player who has just continued gets the full wait
    // again.
    Util::timeShowInterstitial = static_cast<float>(sb::world().clock().time());
    if (GameManager* gm = GameManager::Instance()) gm->Continue();
    else sb::log::warning("UIGamePlayController: no GameManager for Continue");
}

void UIGamePlayController::btnNothankClick() {
    click();
    GameOver();
    SendEventAnalytics::SendEvent_Button_Click("button_click", "btnNothanks", "success");
}

// ---- results ----

void UIGamePlayController::GameOver() {
    sb::log::info("GameOver");
    if (LevelConfig* lc = LevelConfig::instance.get()) lc->resetListId();
    viewVideoContineu = false;
    if (gameOverRoutine) {
        sb::stopRoutine(gameOverRoutine);
        // The handle goes back to 0 so that a later loss or continue does not try to stop a
        // routine that has ended.
        gameOverRoutine = 0;
    }
    SoundManager* sm = soundManager.get();
    if (sm) {
        // Rewound and stopped within one call, so update() gets no frame in which the music plays
        // from 0, and fillPersent keeps the progress for the report below.
        if (sm->music) sm->music->setTime(0);
        sm->StopMusic();
    }
    setActive(panelContinue_AD, false);

    if (sb::Text* t = txtNameSong_AD.get()) t->setText(song.Name_Song);
    if (sb::Text* t = txtScore_AD.get())
        t->setText(std::to_string(PlayerPrefsController::getHigScoreMusic(PlayerPrefsController::MusicPlay())));
    if (sb::Text* t = txtDiamond.get()) t->setText(std::string(1, '+').append(std::to_string(currency)));
    if (sb::Text* t = txtTotalCoin.get()) t->setText(std::to_string(PlayerPrefsController::Currency()));

    // The key is missing only until the first results: those show the free songs and store it.
    // Later results take this branch, with the replay canvas, the word items, the suggestions and
    // the song result event.
    if (sb::preferences().hasKey(PrefKeys::show_tutorial_free)) {
        // Id 3 matches neither case in showCanvasReplay(), so panelUnlockSkin stays as it is.
        showCanvasReplay(3, true);
        showItemUpgrade();
        loadSongReward();
        const auto a = SendEventAnalytics::of(song);
        SendEventAnalytics::SendEvent_SongResult(a.SongId, a.SongName, a.SongType, a.Level, a.Unlock, progressPercent(),
                                                 score, sm ? static_cast<std::int32_t>(sm->saveTime) : 0,
                                                 song.Time_End - song.Time_Start, 0, 0, "");
    } else {
        setActive(panelTutorialFree, true);
        loadSongTutorialFree();
        sb::preferences().setInt(PrefKeys::show_tutorial_free, 1);
    }
    // The integer range leaves out its upper end, as the index pick in loadSongReward() relies on,
    // so the delay is 1 or 2 s.
    invoke("DelayShowInterstitial", static_cast<float>(sb::random().range(1, 3)));
}

// `check` chooses the canvas: true shows Canvas3d, false shows canvas_AD. The id matters only when
// `check` is true, so the (0, false) used by the leaving buttons does not open the skin panel.
void UIGamePlayController::showCanvasReplay(std::int32_t id, bool check) {
    setActive(canvas_AD, !check);
    setActive(Canvas3d, check);
    setActive(panelReplay_AD, true);
    if (sb::MeshRenderer* r = skinnedMeshRenderer3dEnd.get()) {
        // The results model wears the selected skin, built from the runner's character data.
        // Without a runner it keeps the look it has.
        if (ControlPlayer* cp = ControlPlayer::Instance())
            dressSkin(r, cp->dataCharacter, PlayerPrefsController::SkinSelect());
    }
    if (!check) return;
    if (id == 1) {
        setActive(panelUnlockSkin, false);
        setActive(panelReplay_AD, true);
    } else if (id == 0) {
        setActive(panelUnlockSkin, true);
    }
}

// Position `id` stands for the same word in the word list and in the four item lists. The first
// results after a word is complete show its effect; later ones show the unlocked item instead.
void UIGamePlayController::showItemUpgrade() {
    const std::vector<std::string> words = wordItemsOf(GameManager::Instance());
    for (std::size_t id = 0; id < unLock_Item.size(); ++id) {
        if (id >= words.size() || PlayerPrefsController::_GetFullWord(words[id]) != 1) continue;
        const auto i = static_cast<std::int32_t>(id);
        auto bg = [&](bool on) {
            if (id < bgEff_Item.size())
                if (sb::Image* b = bgEff_Item[id].get()) b->setEnabled(on);
        };
        // A list shorter than unLock_Item gives an empty reference, which setActive() skips.
        auto at = [](const std::vector<sb::Ref<sb::GameObject>>& v, std::size_t k) {
            return k < v.size() ? v[k] : sb::Ref<sb::GameObject>{};
        };
        if (PlayerPrefsController::_GetActiveItem(i)) {
            setActive(at(eff_Item, id), false);
            bg(true);
            setActive(at(imgItemChar, id), false);
            setActive(unLock_Item[id], true);
        } else {
            // Recorded as soon as the effect is shown, so the next results take the branch above.
            PlayerPrefsController::_SetActiveItem(i);
            setActive(at(eff_Item, id), true);
            setActive(at(imgItemChar, id), false);
            bg(true);
            setActive(unLock_Item[id], false);
        }
    }
}

void UIGamePlayController::loadSongReward() {
    SoundManager* sm = soundManager.get();
    if (!sm || !sm->dataSong) return;
    const std::vector<Song>& songs = sm->dataSong->songs;
    std::vector<std::int32_t> candidates;
    const std::int32_t playing = PlayerPrefsController::MusicPlay();
    for (const Song& s : songs)
        if (PlayerPrefsController::getTypeMusic(s.Id_Song) == "Default" && s.Id_Song != playing)
            candidates.push_back(s.Id_Song);
    for (const auto& r : itemSongNew_AD) {
        ItemSong* row = r.get();
        if (!row) continue;
        // Fewer unlocked songs than rows: the rows left over are hidden.
        if (candidates.empty()) {
            row->gameObject().setActive(false);
            continue;
        }
        const int pick = sb::random().range(0, static_cast<int>(candidates.size()));
        idSongNew = candidates[static_cast<std::size_t>(pick)];
        // Removes the pick so that no later row draws it again. With candidates {2, 5, 7} and pick
        // 1, song 5 goes to this row and {2, 7} remain.
        candidates.erase(candidates.begin() + pick);
        row->gameObject().setActive(true);
        row->idsong = idSongNew;
        // The id doubles as the position in the song list. One outside the list leaves the row's
        // text unchanged.
        if (sb::Text* t = row->txtName.get(); t && idSongNew >= 0 && idSongNew < static_cast<std::int32_t>(songs.size()))
            t->setText(songs[static_cast<std::size_t>(idSongNew)].Name_Song);
        giveSprite(*row, spPlayGame);
    }
}

void UIGamePlayController::loadSongTutorialFree() {
    SoundManager* sm = soundManager.get();
    const std::vector<Song>* songs = sm && sm->dataSong ? &sm->dataSong->songs : nullptr;
    for (std::size_t k = 0; k < itemSongTutorialFree.size(); ++k) {
        ItemSong* row = itemSongTutorialFree[k].get();
        if (!row) continue;
        // Row 0 offers song 1, row 1 song 2 and so on; song 0 is not offered. The id is set even
        // without a song list, only the name then stays as it was.
        row->idsong = static_cast<std::int32_t>(k + 1);
        if (sb::Text* t = row->txtName.get(); t && songs && k + 1 < songs->size()) t->setText((*songs)[k + 1].Name_Song);
        giveSprite(*row, spPlayGame);
    }
}

void UIGamePlayController::DelayShowInterstitial() {
    const double now = sb::world().clock().time();
    // With the last one at 100 s and a wait of 60, a call at 130 s returns and one at 160 s goes
    // on. The epsilon lets a wait that rounding left a hair under 60 count as full.
    if (now - Util::timeShowInterstitial + sb::kTimeEpsilon < timeDelayShowInterstitial) return;
    sb::log::info("ShowInterstitial");
    // Stamped before the request, so the interval restarts even when there is no AdController to
    // show anything.
    Util::timeShowInterstitial = static_cast<float>(now);
    Util::countShowInterstitial = 0;
    if (AdController* ads = AdController::Instance()) ads->ShowInterstitial();
    else sb::log::warning("DelayShowInterstitial: no AdController");
}

void UIGamePlayController::OnOffFog() {
    sb::HeightFog* hf = nullptr;
    if (sb::Camera* cam = sb::Camera::main()) hf = cam->gameObject().getComponent<sb::HeightFog>();
    if (!hf)  // scenes that keep the fog beside the level rather than on the camera
        if (GameManager* gm = GameManager::Instance()) hf = gm->heightFog.get();
    // Flips the flag even if no fog was found, so `fog` tells what was last asked for. A fog on
    // the camera is preferred to the GameManager's.
    fog = !fog;
    if (hf) hf->setEnabled(fog);
}

// ---- suggestions ----

void UIGamePlayController::btnViewNewSongClick(ItemSong& itemSong) {
    idSongSugget = itemSong.idsong;
    ItemSong* old = itemOldAutoround.get();
    // Only one row spins at a time: the previous one is stopped and its button turned upright.
    // Tapping the same row again skips this, so its spin is not reset.
    if (old && old != &itemSong) {
        if (AutoRound* spin = old->autoRound.get()) spin->isRound = false;
        if (sb::Button* b = old->btnPlayMusic.get()) b->transform().setLocalEulerAngles({0, 0, 0});
    }
    if (AutoRound* spin = itemSong.autoRound.get()) spin->isRound = true;
    if (SoundManager* sm = soundManager.get()) {
        Song* s = sm->song(idSongSugget);
        // A song with a link but no audio has to be downloaded first. idSongSugget was stored
        // above because ListenGamPlay() takes no argument and plays whatever id that field holds.
        if (s && !s->link.empty() && !s->Audio_Song) {
            if (auto* d = ControlDownloadMusic::Instance()) d->LoadMusic(idSongSugget, Loai::listenGamplay);
        } else if (s) {
            sm->PlayMusic(idSongSugget, true, false);
        }
    }
    itemOldAutoround = &itemSong;
    const auto a = SendEventAnalytics::of(song);
    SendEventAnalytics::SendEvent_SongSuggestShow(a.SongId, a.SongName, a.SongType, a.Level, a.Unlock, "Suggestion");
}

void UIGamePlayController::playSuggestion(ItemSong& itemSong) {
    idSongNewUnLock = itemSong.idsong;
    Song* s = soundManager ? soundManager->song(idSongNewUnLock) : nullptr;
    // Same test as for the preview: only a song with a link and no audio goes to the download.
    // Everything else, an unknown id included, starts straight away.
    if (s && !s->link.empty() && !s->Audio_Song) {
        if (auto* d = ControlDownloadMusic::Instance()) d->LoadMusic(idSongNewUnLock, Loai::playGamePlay);
    } else {
        playGameWithIdSong(idSongNewUnLock);
    }
    SendEventAnalytics::SendEvent_Button_Click("button_click", "btnPlayMusicClick_idsong_", "success");
    const auto a = SendEventAnalytics::of(song);
    SendEventAnalytics::SendEvent_SongSuggestClick(a.SongId, a.SongName, a.SongType, a.Level, a.Unlock, "Suggestion");
}

void UIGamePlayController::btnPlayNewSongClick(ItemSong& itemSong) { playSuggestion(itemSong); }

void UIGamePlayController::btnPlayNewSongFreeClick(ItemSong& itemSong) {
    sb::log::info("btnPlayNewSongFreeClick " + std::to_string(itemSong.idsong));
    if (SoundManager* sm = soundManager.get()) sm->checkSyncTay(itemSong.idsong);
    playSuggestion(itemSong);
}

void UIGamePlayController::ListenGamPlay() {
    if (SoundManager* sm = soundManager.get()) sm->PlayMusic(idSongSugget, true, false);
}

void UIGamePlayController::playGameWithIdSong(std::int32_t id) {
    showCanvasReplay(0, false);
    if (SoundManager* sm = soundManager.get()) sm->StopMusic();
    // Has to be stored before the scene loads, because start() reads MusicPlay() to find the song
    // of the new run.
    PlayerPrefsController::MusicPlay(id);
    showLoading(kGameplayScene);
}

void UIGamePlayController::showLoading(std::int32_t scene) {
    // The target goes in before the panel is activated, so that whatever the activation starts
    // already finds the right scene number.
    Util::sceneLoad = scene;
    setActive(panelLoading, true);
}

// ---- leaving and other buttons ----

void UIGamePlayController::btnHomeClick() {
    click();
    if (SoundManager* sm = soundManager.get()) sm->StopMusic();
    showCanvasReplay(0, false);
    SendEventAnalytics::SendEvent_Button_Click("button_click", "back scenes home", "success");
    showLoading(kMenuScene);
}

void UIGamePlayController::btnRePlayClick() {
    click();
    showCanvasReplay(0, false);
    if (SoundManager* sm = soundManager.get()) sm->StopMusic();
    sb::preferences().setInt(PrefKeys::timereal, clockSeconds());
    if (SoundManager* sm = soundManager.get()) sm->checkSyncTay(PlayerPrefsController::MusicPlay());
    SendEventAnalytics::SendEvent_Button_Click("button_click", "btnReplay", "success");
    showLoading(kGameplayScene);
}

void UIGamePlayController::btnShopCharacterClick() {
    click();
    if (SoundManager* sm = soundManager.get()) sm->StopMusic();
    showCanvasReplay(0, false);
    SendEventAnalytics::SendEvent_Button_Click("button_click", "show shop character", "success");
    showLoading(kMenuScene);
    // The shop button loads the same scene as the home button; this flag is what tells the two
    // apart.
    Util::showShopCharacter = true;
}

void UIGamePlayController::btnShareClick() {
    click();
    showCanvasReplay(0, false);
    SendEventAnalytics::SendEvent_Button_Click("button_click", "button share", "success");
}

void UIGamePlayController::btnPauseGameClick() {
    click();
    sb::Clock& clock = sb::world().clock();
    SoundManager* sm = soundManager.get();
    // The time scale itself is the paused state, so one button serves both ways. Resuming sets the
    // scale to 1, whatever it was before the pause. The music is paused along with the clock to
    // keep the song and the run together.
    if (clock.timeScale() != 0) {
        clock.setTimeScale(0);
        if (sm) sm->PauseMusic();
        setActive(pausePanel, true);
    } else {
        clock.setTimeScale(1);
        if (sm) sm->UnPauseMusic();
        setActive(pausePanel, false);
    }
}

// Holds only the music: unlike the pause button, it leaves the time scale and pausePanel alone.
void UIGamePlayController::GamePause() {
    if (SoundManager* sm = soundManager.get()) sm->PauseMusic();
}

void UIGamePlayController::GameUnPause() {
    if (SoundManager* sm = soundManager.get()) sm->UnPauseMusic();
}

void UIGamePlayController::Prepare() {
    sb::log::info("Prepare()");
    // While a video for a continue is pending, the music stays paused where PreGameOver() left it;
    // stopping it here would interfere with the resume.
    if (!viewVideoContineu)
        if (SoundManager* sm = soundManager.get()) sm->StopMusic();
}
