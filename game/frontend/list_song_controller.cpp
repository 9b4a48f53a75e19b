/*
 * Runs the song menu from list to loaded run. start() takes the catalog from SoundManager,
 * loadSong() builds the rows, and setInfoItemSong() wires each row's buttons to the click
 * handlers. A play click branches on the song's unlock type: start it, buy it with coins, offer a
 * coin video, or show a video that unlocks it. Starting goes through startSong(), which may hand
 * over to the downloader, and playGame(), which settles a pending purchase and launches the
 * loading routine. The stored MusicPlay choice, the pending purchase and the loading_ flag tie
 * these steps together.
 */
#include "game/frontend/list_song_controller.h"

#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/services/device_info.h"
#include "engine/services/preferences.h"
#include "engine/services/web_page.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "engine/input/input.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/tween/tween.h"
#include "engine/services/dates.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/util.h"
#include "game/frontend/control_download_music.h"
#include "game/frontend/fill_loading.h"
#include "game/frontend/open_menu.h"
#include "game/frontend/song_import.h"
#include "game/frontend/sound_manager.h"
#include "game/frontend/thankyou_controller.h"
#include "game/services/ad_controller.h"
#include "game/services/send_event_analytics.h"
#include "game/ui/item_song.h"

#include <ctime>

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
    f.field("itemSong", itemSong);
    f.field("itemPolicy", itemPolicy);
    f.field("privacyPolicyUrl", privacyPolicyUrl);
    f.field("colorBgFree", colorBgFree);
    f.field("colorBgGif", colorBgGif);
    f.field("colorBgVideo", colorBgVideo);
    f.field("colorPlayFree", colorPlayFree);
    f.field("colorPlayGif", colorPlayGif);
    f.field("colorPlayVideo", colorPlayVideo);
    f.field("colorHeartLike", colorHeartLike);
    f.field("colorHeartNolike", colorHeartNolike);
    f.field("colorStarRank", colorStarRank);
    f.field("btnVideoCoin", btnVideoCoin);
    f.field("itemMyMusic", itemMyMusic);
}

void ListSongController::operations(sb::Operations& ops) {
    ops.add("playGame", [this] { playGame(); });
    ops.add("btnCenterClick", [this] { btnCenterClick(); });
    ops.add("loadCharacterSelect", [this] { loadCharacterSelect(); });
    ops.add("loadSong", [this] { loadSong(); });
    ops.add("ListenMusic", [this] { ListenMusic(); });
    ops.add("btnItemPolicyClick", [this] { btnItemPolicyClick(); });
    ops.add("ViewAdUnlockSong", [this] { ViewAdUnlockSong(); });
    ops.add("closeCoinDialog", [this] { closeCoinDialog(); });
}

void ListSongController::start() {
    if (SoundManager* sm = SoundManager::Instance()) song = sm->dataSong.ptr;
    // A stored choice from a longer catalog falls back to the first song.
    if (song && !songAt(PlayerPrefsController::MusicPlay())) PlayerPrefsController::MusicPlay(0);
    // The references without the suffix are not listed in reflect(), so they are filled here.
    // loadSong(), refreshHeader() and delayLoadScene() read them and would find nothing if they
    // ran earlier.
    canvas = canvas_AD;
    txtShowNameSong = txtShowNameSong_AD;
    panelLoadding = panelLoadding_AD;
    content = content_AD;
    if (sb::GameObject* c = canvas.get()) c->setActive(true);
    showSkinUI(true);
    loadCharacterSelect();
    loadSong();
    refreshHeader();
    sb::startRoutine(*this, delayPlayMusic());
    if (Util::showShopCharacter) {
        // A one-time request: cleared before the menu opens, so the next visit to this screen does
        // not open it again.
        Util::showShopCharacter = false;
        if (OpenMenu* m = openMenu.get()) m->openMenu();
    }
}

void ListSongController::update() {
    pollImport();
    // The back key is ignored while the loading bar runs.
    if (sb::input().backPressed() && !loading_) QuitGame::GameQuit();
}

void ListSongController::refreshHeader() {
    if (sb::Text* t = txtDiamod_AD.get()) t->setText(std::to_string(PlayerPrefsController::Currency()));
    if (sb::Text* t = txtShowNameSong.get()) {
        const std::int32_t id = PlayerPrefsController::MusicPlay();
        // The stored id may lie outside the catalog; the title then keeps its old text.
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
    // Both flags are checked after the wait, because the player may have started a run or clicked
    // a row during that half second.
    if (loading_) co_return;
    if (clicked_) co_return;  // the player's own choice wins over the welcome preview
    const std::int32_t id = PlayerPrefsController::MusicPlay();
    // With a row on screen the preview goes through the normal click path, so the row also spins.
    // Without one the music is started directly and the ids are set by hand, so that the next
    // click knows what was playing.
    if (ItemSong* row = rowOf(id)) {
        btnPlayMusicClick(*row);
    } else if (SoundManager* sm = SoundManager::Instance()) {
        idSongPlay = id;
        sm->PlayMusic(id, true, true);
        idSongPlayOld = id;
    }
}

void ListSongController::btnCenterClick() {
    SendEventAnalytics::SendEvent_Button_Click("button_click", "btnCenterClick", "success");
    playGame();
}

void ListSongController::playGame() {
    if (loading_) return;  // a second tap while the bar fills
    // Set before the purchase is tried and taken back if it fails. Otherwise it stays set, which
    // blocks further play clicks and the back key.
    loading_ = true;
    // A song bought before its download: charged and unlocked now that its audio is in.
    if (checkBuySong && buyId_ == PlayerPrefsController::MusicPlay()) {
        if (Song* s = songAt(buyId_)) {
            const std::int32_t id = buyId_, price = s->Currency;
            // The coins and the unlock land together, and only while the balance still covers it.
            const bool bought = sb::preferences().transaction([id, price] {
                // The balance is checked again here because coins may have been spent between the
                // click and this moment, for instance during a download. With a price of 200 and
                // 150 coins left, nothing is written and the run does not start.
                if (PlayerPrefsController::Currency() < price) return false;
                PlayerPrefsController::addCurrency(-price);
                PlayerPrefsController::setTypeMusic(id, TypeSong::Default);
                return true;
            });
            refreshHeader();
            if (!bought) {
                sb::log::warning("ListSongController: song " + std::to_string(id) + " could not be bought");
                // Drops the failed purchase and frees the screen, so the player can choose again.
                checkBuySong = false;
                buyId_ = -1;
                loading_ = false;
                showSkinUI(true);
                return;
            }
        }
    }
    checkBuySong = false;
    buyId_ = -1;
    sb::log::info("playGame");
    SoundManager* sm = SoundManager::Instance();
    if (sm) sm->StopMusic();
    // The percentage at which delayLoadScene() starts loading the scene, drawn anew for each run.
    rd = sb::random().range(20, 80);
    showSkinUI(false);
    // Passes on the stored choice, not idSongPlay, which a preview of a locked song may have
    // changed.
    if (sm) sm->checkSyncTay(PlayerPrefsController::MusicPlay());
    sb::startRoutine(*this, delayLoadScene());
}

// Counts the bar up while the gameplay scene loads behind it. The load starts once persent reaches
// rd but is held back, and the scene may appear only when persent has passed 100. The bar
// therefore shows the count, not the real progress of the load.
sb::Routine ListSongController::delayLoadScene() {
    if (sb::GameObject* p = panelLoadding.get()) p->setActive(true);
    if (sb::GameObject* p = panelRaycast.get()) p->setActive(true);
    if (sb::Image* img = imgLoad.get()) img->setFillAmount(0);
    sb::AsyncLoad* load = nullptr;
    for (;;) {
        if (persent > 100) {
            // Covers a count that passes 100 before a load was started, for example when persent
            // begins above 100.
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
            // Without this the scene could replace the menu while the bar is still filling.
            load->allowSceneActivation = false;
        }
        // From 0 the count takes 101 of these waits, so the bar needs at least about a second.
        co_await sb::WaitForSeconds{sb::random().range(0.01f, 0.05f)};
    }
}

// ---- the list ----

namespace {

// Heights in layout units, shared by placeRow() and the content height at the end of loadSong().
// Both must use the same values, or the last rows fall outside the content.
constexpr float kHeaderHeight = 110;
constexpr float kRowHeight = 235;
constexpr float kPolicyHeight = 200;

void setColor(const sb::Ref<sb::Button>& b, const sb::Color& c) {
    if (b)
        if (auto* img = b->gameObject().getComponent<sb::Image>()) img->color = c;
}

void show(const sb::Ref<sb::GameObject>& go, bool on) {
    if (go) go->setActive(on);
}

// Rows and the policy row lie under the header from the top of the content, one below the other.
void placeRow(sb::GameObject& go, int index, float height) {
    // Anchored to the top edge and stretched across the content, 40 units narrower than it. Each
    // row is 15 units shorter than its slot, which leaves the gap. Row 0 starts at -110, row 1 at
    // -345, row 2 at -580.
    if (auto* rt = go.getComponent<sb::RectTransform>()) {
        rt->anchorMin = {0, 1};
        rt->anchorMax = {1, 1};
        rt->pivot = {0.5f, 1};
        rt->sizeDelta = {-40, height - 15};
        rt->anchoredPosition = {0, -(kHeaderHeight + kRowHeight * static_cast<float>(index))};
    }
}

}  // namespace

// The bounds check for catalog access by id: null without a catalog, for a negative id such as the
// initial idSongPlayOld of -1, and for an id past the end.
Song* ListSongController::songAt(std::int32_t id) const {
    if (!song || id < 0 || id >= static_cast<std::int32_t>(song->songs.size())) return nullptr;
    return &song->songs[static_cast<std::size_t>(id)];
}

// Rebuilds the list from scratch: clears the old rows, then adds the built-in songs, the "My
// music" section, the imported songs and the policy row, and finally sizes the content. It can be
// called again at any time, as it keeps nothing from the previous list but the header.
void ListSongController::loadSong() {
    sb::GameObject* c = content.get();
    if (!c || !song) return;
    sb::Transform& ct = c->transform();
    // Stops at 1 because child 0 is the fixed header. Going backwards keeps the remaining indices
    // right even if a child leaves the list at once.
    for (int i = ct.childCount() - 1; i >= 1; --i) {
        sb::GameObject& child = ct.child(i).gameObject();
        child.setActive(false);  // gone from the layout and from path lookups at once
        child.name += " (old)";
        sb::world().destroy(child);
    }
    const auto n = static_cast<std::int32_t>(song->songs.size());
    std::vector<std::int32_t> order;
    SoundManager* sm = SoundManager::Instance();
    // A remote order replaces the catalog order only when it is switched on and not empty.
    // Built-in songs it leaves out get no row.
    if (sm && sm->oderMusicRemoteConfig && !sm->idOderMusic.empty()) order = sm->idOderMusic;
    else
        for (std::int32_t i = 0; i < n; ++i) order.push_back(i);
    // The player's own songs follow the built-in ones, under their own title with the import entry.
    const auto builtIn = static_cast<std::int32_t>(std::min<std::size_t>(builtInSongCount(), song->songs.size()));
    int index = 0;
    // Shared by built-in and imported songs. It advances index, so the order of the calls is the
    // order on screen, and it sets idsong first because setInfoItemSong() looks the song up by it.
    auto addRow = [&](sb::GameObject& tpl, std::int32_t id) {
        sb::GameObject& go = sb::world().instantiate(tpl, &ct);
        go.name = "Song" + std::to_string(id);
        go.setActive(true);
        placeRow(go, index++, kRowHeight);
        if (auto* row = go.getComponent<ItemSong>()) {
            row->idsong = id;
            setInfoItemSong(*row);
        }
    };
    if (sb::GameObject* tpl = itemSong.get()) {
        // Ids outside the built-in range are skipped: imported songs are added further down, and a
        // remote order may name songs this catalog lacks.
        for (std::int32_t id : order)
            if (id >= 0 && id < builtIn) addRow(*tpl, id);
    }
    if (sb::GameObject* tpl = itemMyMusic.get()) {
        sb::GameObject& go = sb::world().instantiate(*tpl, &ct);
        go.name = "MyMusic";
        go.setActive(true);
        placeRow(go, index++, kRowHeight);
        fillMyMusic(go);
    }
    if (sb::GameObject* tpl = itemSong.get()) {
        for (std::int32_t id = builtIn; id < n; ++id) addRow(*tpl, id);
    }
    if (sb::GameObject* tpl = itemPolicy.get()) {
        sb::GameObject& go = sb::world().instantiate(*tpl, &ct);
        go.name = "Policy";
        go.setActive(true);
        // index is not advanced here, so below it still counts only the rows of full height.
        placeRow(go, index, kPolicyHeight);
        if (auto* b = go.getComponentInChildren<sb::Button>(true)) {
            b->onClick.removeAllListeners();
            b->onClick.addListener([this] { btnItemPolicyClick(); });
        }
    }
    if (auto* rt = c->getComponent<sb::RectTransform>()) {
        rt->pivot = {0.5f, 1};
        // Three songs and the "My music" section make index 4, so the height is 110 + 4 x 235 +
        // 200 = 1250.
        rt->sizeDelta = {rt->sizeDelta.x, kHeaderHeight + kRowHeight * static_cast<float>(index) + kPolicyHeight};
    }
}

// Fills a row from the catalog and the stored player data, and can be called again on the same row
// when its state changes, as after an unlock. A type other than "Default" or "Currency_Soft" gets
// the video look.
void ListSongController::setInfoItemSong(ItemSong& row) {
    Song* s = songAt(row.idsong);
    if (!s) return;
    const std::string type = PlayerPrefsController::getTypeMusic(row.idsong);
    const bool free = type == "Default";
    const bool coins = type == "Currency_Soft";
    setColor(row.btnBgSong, free ? colorBgFree : coins ? colorBgGif : colorBgVideo);
    setColor(row.btnPlayGame, free ? colorPlayFree : coins ? colorPlayGif : colorPlayVideo);
    setColor(row.btnPlayMusic, free ? colorPlayFree : coins ? colorPlayGif : colorPlayVideo);
    show(row.groupStar, free || coins);
    show(row.txtViewVideo, !free && !coins);
    show(row.groupCoin, coins);
    show(row.lblPlay, free);
    // The price is written only for coin songs, the one type whose coin group is visible.
    if (coins)
        if (sb::Text* t = row.txtCoin.get()) t->setText(std::to_string(s->Currency));
    // A refilled row must not run its handlers twice.
    ItemSong* r = &row;
    for (const auto& b : {row.btnPlayMusic, row.btnBgSong}) {
        if (!b) continue;
        b->onClick.removeAllListeners();
        b->onClick.addListener([this, r] {
            // Set here and not in btnPlayMusicClick(), because delayPlayMusic() calls that method
            // too and its welcome preview is not a choice by the player.
            clicked_ = true;
            btnPlayMusicClick(*r);
        });
    }
    if (row.btnPlayGame) {
        row.btnPlayGame->onClick.removeAllListeners();
        row.btnPlayGame->onClick.addListener([this, r] { btnPlayClick(*r); });
    }
    if (row.btnLike) {
        row.btnLike->onClick.removeAllListeners();
        row.btnLike->onClick.addListener([this, r] { btnLikeClick(*r); });
        // Likes are stored under the song's Id_Song, while type, score and stars use its index in
        // the catalog. The two must not be mixed up.
        setColor(row.btnLike, PlayerPrefsController::getLikeMusic(s->Id_Song) ? colorHeartLike : colorHeartNolike);
    }
    if (sb::Text* t = row.txtName.get()) t->setText(s->Name_Song);
    if (sb::Text* t = row.txtScore.get()) t->setText(std::to_string(PlayerPrefsController::getHigScoreMusic(row.idsong)));
    // With 2 stars, rank[0] and rank[1] take the star colour and the rest turn faint white.
    const std::int32_t stars = PlayerPrefsController::getRankMusic(row.idsong);
    for (std::size_t i = 0; i < row.rank.size(); ++i)
        if (row.rank[i])
            if (auto* img = row.rank[i]->getComponent<sb::Image>())
                img->color = static_cast<std::int32_t>(i) < stars ? colorStarRank : sb::Color{1, 1, 1, 0.25f};
}

// Searches the children after the header. Rows that loadSong() has destroyed may still hang there
// with the same id, so they are skipped; otherwise a caller could update a row about to vanish.
ItemSong* ListSongController::rowOf(std::int32_t id) const {
    sb::GameObject* c = content.get();
    if (!c) return nullptr;
    sb::Transform& ct = c->transform();
    for (int i = 1; i < ct.childCount(); ++i) {
        sb::GameObject& go = ct.child(i).gameObject();
        if (go.destroyed()) continue;
        if (auto* row = go.getComponent<ItemSong>(); row && row->idsong == id) return row;
    }
    return nullptr;
}

// Accepts null, so callers can pass the result of rowOf() straight in, even for an old song that
// has no row. Switching off also turns the icon back to its upright position within 0.1 s.
void ListSongController::spin(ItemSong* row, bool on) {
    if (!row) return;
    show(row->effBtnPlay, on);
    if (AutoRound* a = row->autoRound.get()) {
        a->isRound = on;
        if (!on) sb::tween::localRotate(a->transform(), {0, 0, 0}, 0.1f);
    }
}

// Previews a song. If its audio is still to be fetched, a download is requested and the spin and
// playback are left alone unless a clip is already there.
void ListSongController::btnPlayMusicClick(ItemSong& row) {
    idSongPlay = row.idsong;
    SendEventAnalytics::SendEvent_Button_Click("button_click", "btnPlayMusicClick_idsong_", "success");
    Song* s = songAt(idSongPlay);
    if (!s) return;
    if (!s->link.empty() && !s->Audio_Song) {
        // A preview never cancels the download of a song about to be played.
        if (auto* d = ControlDownloadMusic::Instance(); d && !(d->downloading() && d->loai == Loai::playgame))
            d->LoadMusic(idSongPlay, Loai::listenmusic);
    }
    // Only an unlocked song becomes the stored choice. A locked one can be heard, but the title
    // and the song the big button starts stay as they were.
    if (PlayerPrefsController::getTypeMusic(idSongPlay) == "Default") {
        PlayerPrefsController::MusicPlay(idSongPlay);
        if (sb::Text* t = txtShowNameSong.get()) t->setText(s->Name_Song);
    }
    SoundManager* sm = SoundManager::Instance();
    if (sm && sm->clipOf(*s)) {
        // Clicking the song that is already playing must not stop its own row first.
        if (idSongPlay != idSongPlayOld) spin(rowOf(idSongPlayOld), false);
        spin(&row, true);
        sm->PlayMusic(idSongPlay, true, true);
        idSongPlayOld = idSongPlay;
    }
    const auto a = SendEventAnalytics::of(*s);
    SendEventAnalytics::SendEvent_SongPreview(a.SongId, a.SongName, a.SongType, a.Level, a.Unlock, "Suggestion");
}

// Makes the same switch as btnPlayMusicClick() for the song last put in idSongPlay, but without a
// download request or analytics. It does nothing if that song has no row.
void ListSongController::ListenMusic() {
    ItemSong* row = rowOf(idSongPlay);
    if (!row) return;
    spin(rowOf(idSongPlayOld), false);
    spin(row, true);
    idSongPlayOld = idSongPlay;
    if (SoundManager* sm = SoundManager::Instance()) sm->PlayMusic(idSongPlay, true, true);
}

// Starts the run at once if the audio is present or the song has no link. Otherwise it asks the
// downloader and returns; a pending purchase then waits in checkBuySong and buyId_ until
// playGame() settles it.
void ListSongController::startSong(std::int32_t id) {
    Song* s = songAt(id);
    if (s && !s->link.empty() && !s->Audio_Song) {
        if (auto* d = ControlDownloadMusic::Instance())
            d->LoadMusic(id, Loai::playgame, [this] {
                // Nothing bought, nothing charged: the song stays as it was.
                checkBuySong = false;
                buyId_ = -1;
            });
        else
            sb::log::error("ListSongController: song " + std::to_string(id) + " needs a download and there is no downloader");
        return;
    }
    playGame();
}

// Decides by unlock type what the play button does. A free song starts, a coin song is either
// bought or leads to the coin-video dialog, and any other type needs a video, which in turn needs
// a connection.
void ListSongController::btnPlayClick(ItemSong& row) {
    clicked_ = true;
    idSongPlay = row.idsong;
    Song* s = songAt(idSongPlay);
    if (!s || loading_) return;
    // Must come before startSong(): playGame() compares buyId_ with this stored choice and charges
    // only if they match.
    PlayerPrefsController::MusicPlay(idSongPlay);
    // Forgets a purchase still waiting from an earlier click, so choosing another song does not
    // charge for the first.
    checkBuySong = false;
    const std::string type = PlayerPrefsController::getTypeMusic(idSongPlay);
    const auto a = SendEventAnalytics::of(*s);
    if (type == "Default" || type == "Currency_Soft") {
        SendEventAnalytics::SendEvent_SongClick(a.SongId, a.SongName, a.SongType, a.Level, a.Unlock, "Suggestion");
        if (type == "Default") {
            startSong(idSongPlay);
        } else if (PlayerPrefsController::Currency() < s->Currency) {
            idSongReward = idSongPlay;
            show(dialogViewAdUnlockSong, true);
            if (sb::GameObject* b = btnVideoCoin.get())
                if (auto* btn = b->getComponent<sb::Button>()) {
                    // The dialog's button is wired on each opening, so the old listener is removed
                    // first; otherwise one press would call ViewAdUnlockSong() several times.
                    btn->onClick.removeAllListeners();
                    btn->onClick.addListener([this] { ViewAdUnlockSong(); });
                }
            // Taken when the dialog opens and kept, so the amount paid out after the video is the
            // one shown here.
            coinAdVideo = Util::VideoAds_Coin;
            if (sb::Text* t = txtCoin.get()) t->setText("+" + std::to_string(coinAdVideo));
        } else {
            // Bought: the coins go and the song unlocks together when the game starts (after its
            // download, if it has one), so a failed download gives nothing away and takes nothing.
            checkBuySong = true;
            // Only noted here. The balance was enough at this point, but playGame() takes the
            // coins.
            buyId_ = idSongPlay;
            startSong(idSongPlay);
        }
    } else if (sb::deviceInfo().internetReachability() == sb::Reachability::NotReachable) {
        if (auto* d = ControlDownloadMusic::Instance()) d->NotEnternetConnnection();
    } else if (!checkViewVideo) {
        // Set before the video is requested, so further clicks start no second one until a
        // callback clears it.
        checkViewVideo = true;
        idSongReward = idSongPlay;
        if (AdController* ads = AdController::Instance())
            ads->ShowWitchCallback([this] { OnCompleteVideoAds(); }, [this] { OnCompleteFailed(); });
    }
    SendEventAnalytics::SendEvent_Button_Click("button_click", "btnPlayClick", "success");
    const std::tm local = sb::dates().now();
    sb::preferences().setInt(PrefKeys::timereal, local.tm_sec);
}

void ListSongController::btnLikeClick(ItemSong& row) {
    clicked_ = true;
    idSongPlay = row.idsong;
    Song* s = songAt(idSongPlay);
    if (!s) return;
    // Holds the new state: a liked song gives false and is stored as 0, and the heart is
    // recoloured without refilling the row.
    const bool liked = !PlayerPrefsController::getLikeMusic(s->Id_Song);
    PlayerPrefsController::setLikeMusic(s->Id_Song, liked ? 1 : 0);
    setColor(row.btnLike, liked ? colorHeartLike : colorHeartNolike);
}

void ListSongController::btnItemPolicyClick() {
    SendEventAnalytics::SendEvent_Button_Click("button_click", "btnItemPolicyClick", "success");
    sb::webPages().open(privacyPolicyUrl);
}

// Shows the video that pays coins. It shares checkViewVideo with the unlock video of
// btnPlayClick(), so only one of the two can be pending.
void ListSongController::ViewAdUnlockSong() {
    if (sb::deviceInfo().internetReachability() == sb::Reachability::NotReachable) {
        if (auto* d = ControlDownloadMusic::Instance()) d->NotEnternetConnnection();
        return;
    }
    if (checkViewVideo) return;
    checkViewVideo = true;
    // Tells OnCompleteVideoAds() to pay coins; without it the same callback would unlock the song
    // in idSongReward.
    checkVideoCoin = true;
    if (AdController* ads = AdController::Instance())
        ads->ShowWitchCallback([this] { OnCompleteVideoAds(); }, [this] { OnCompleteFailed(); });
}

void ListSongController::OnCompleteVideoAds() {
    const bool coinVideo = checkVideoCoin;
    if (coinVideo) {
        // Pays the coins and closes the dialog. The coin song stays locked, and the player presses
        // play again to buy it.
        PlayerPrefsController::addCurrency(coinAdVideo);
        show(dialogViewAdUnlockSong, false);
        checkVideoCoin = false;
        checkViewVideo = false;
        refreshHeader();
    } else {
        checkViewVideo = false;
        // The song the video was watched for, whatever was clicked since.
        idSongPlay = idSongReward;
        // The unlock is stored before the row is refilled, because setInfoItemSong() reads the
        // type back to choose the colours and labels. The choice is stored before startSong(),
        // since playGame() reads it.
        PlayerPrefsController::setTypeMusic(idSongReward, TypeSong::Default);
        PlayerPrefsController::MusicPlay(idSongReward);
        sb::preferences().addInt(PrefKeys::num_accumulate, 1);
        if (ItemSong* row = rowOf(idSongReward)) setInfoItemSong(*row);
        startSong(idSongReward);
    }
    if (Song* s = songAt(idSongPlay)) {
        const auto a = SendEventAnalytics::of(*s);
        SendEventAnalytics::SendEvent_SongUnlock(a.SongId, a.SongName, a.SongType, a.Level, a.Unlock, "Songlist",
                                                 sb::preferences().getInt(PrefKeys::num_accumulate));
    }
}

void ListSongController::OnCompleteFailed() {
    checkViewVideo = false;
    // Must be cleared along with the other flag: if it stayed set, the next unlock video would pay
    // coins and leave its song locked.
    checkVideoCoin = false;
    sb::log::info("onCompleteFailed");
}

// Resets the same two flags as a failed video and grants nothing, so a new video can be requested.
void ListSongController::OnCloseAds() {
    checkViewVideo = false;
    checkVideoCoin = false;
    sb::log::info("onCloseAds");
}

// Only hides the dialog. checkVideoCoin stays as it is, so a coin video already running still pays
// out.
void ListSongController::closeCoinDialog() { show(dialogViewAdUnlockSong, false); }
