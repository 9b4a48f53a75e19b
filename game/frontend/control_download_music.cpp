/*
 * Gets a song's audio from the user folder or, failing that, from its link, and then continues
 * with the action the caller asked for. LoadMusic stores the song id, action and failure callback;
 * a saved file leads straight to followUp, otherwise a request starts and update polls it each
 * frame. A finished request goes through finish, which decodes, saves and publishes the clip
 * before followUp. Errors and timeouts go through fail, which shows a popup and runs the callback.
 * One request and one set of this state exist at a time, so LoadMusic cancels before it stores
 * anything new.
 */
#include "game/frontend/control_download_music.h"

#include <algorithm>

#include "engine/audio/audio_clip.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/base/data_folders.h"
#include "engine/services/device_info.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/time/clock.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/core/song.h"
#include "game/frontend/list_song_controller.h"
#include "game/frontend/sound_manager.h"
#include "game/ui/ui_game_play_controller.h"

void ControlDownloadMusic::reflect(sb::Fields& f) {
    f.field("idSong", idSong);
    f.field("link", link);
    f.field("dem", dem);
    f.field("downloadComplete", downloadComplete);
    f.field("timeoutSeconds", timeoutSeconds);
    f.field("panelLoad", panelLoad);
    f.field("panelError", panelError);
}

void ControlDownloadMusic::operations(sb::Operations& ops) {
    ops.add("NotEnternetConnnection", [this] { NotEnternetConnnection(); });
    ops.add("CancelDownload", [this] { CancelDownload(); });
}

std::optional<std::string> ControlDownloadMusic::fileNameOf(const Song& s) {
    const std::string name = s.Name_Bin + ".mp3";
    // A plain file name: no folders, nothing hidden, nothing that climbs out.
    if (s.Name_Bin.empty() || s.Name_Bin.size() > 128 || s.Name_Bin.front() == '.' ||
        name.find_first_of("/\\:") != std::string::npos || !sb::joinInside(sb::writableDir(), name))
        return std::nullopt;
    return name;
}

void ControlDownloadMusic::LoadMusic(std::int32_t id, Loai l, std::function<void()> onFailed) {
    CancelDownload();  // an older download must not finish under the newer song
    SoundManager* sm = SoundManager::Instance();
    Song* s = sm ? sm->song(id) : nullptr;
    if (!s) return;
    idSong = id;
    link = s->link;
    downloadComplete = false;
    loai = l;
    dem = 0;
    onFailed_ = std::move(onFailed);
    const auto name = fileNameOf(*s);
    if (!name) {
        sb::log::error("ControlDownloadMusic: song " + std::to_string(id) + " has no usable file name '" + s->Name_Bin + "'");
        fail(kFailed);
        return;
    }
    fileName_ = *name;
    // The folder is searched before the network is checked, so a song already saved works offline.
    // dem ends up as the number of other MP3 files passed before the match.
    for (const std::string& file : sb::listFiles(sb::writableDir(), ".mp3")) {
        if (file != *name) {
            ++dem;
            continue;
        }
        sb::log::info("da co bai hat nay roi");
        // A clip already in the catalog is reused without decoding the file again.
        if (!s->Audio_Song) {
            try {
                s->Audio_Song = sb::AudioClip::load(sb::writableDir() / file, sb::AudioFormat::Mp3);
            } catch (const std::exception& e) {
                // A damaged file is fetched again.
                sb::log::warning(std::string("ControlDownloadMusic: ") + e.what() + "; downloading it again");
                // Leaves the loop, not the method, so control goes on to the download below.
                break;
            }
        }
        followUp();
        return;
    }
    if (sb::deviceInfo().internetReachability() == sb::Reachability::NotReachable) {
        sb::log::info("Error. Check internet connection!");
        fail(kNoInternet);
        return;
    }
    sb::log::info("Bat dau tai bai moi");
    closeLoadPanel();
    if (sb::GameObject* tpl = panelLoad.get()) {
        sb::GameObject& p = sb::world().instantiate(*tpl, &transform());
        // The copy is shown even when the template itself is kept inactive.
        p.setActive(true);
        panelLoadTemp = &p;
        ++panels_;
    }
    sb::log::info("DownloadSong " + std::to_string(id));
    request_ = sb::webClient().get(link);
    // update measures the timeout from this moment on the world clock.
    startedAt_ = sb::world().clock().time();
}

void ControlDownloadMusic::update() {
    if (!request_.valid()) return;
    if (sb::GameObject* p = panelLoadTemp.get())
        for (sb::Text* t : p->getComponentsInChildren<sb::Text>(true))
            if (t->gameObject().name == "TxtProgress")
                t->setText(std::to_string(static_cast<int>(request_.progress() * 100)) + "%");
    // Completion is tested before the timeout, so a request that finishes in the very frame the
    // limit is reached still counts.
    if (request_.done()) {
        finish();
        return;
    }
    // With a start at 100 s and a limit of 15, the first frame at 115 s or later gives up.
    if (sb::world().clock().time() - startedAt_ >= timeoutSeconds) {
        request_.cancel();
        request_ = {};
        fail(kTimeout);
    }
}

void ControlDownloadMusic::finish() {
    // The request is taken out of the member first, so downloading() is already false when the
    // follow-up or the failure callback runs.
    sb::Request r = std::move(request_);
    request_ = {};
    if (!r.ok()) {
        sb::log::warning("ControlDownloadMusic: " + r.url() + ": " + r.error());
        fail(kFailed);
        return;
    }
    std::shared_ptr<sb::AudioClip> clip;
    try {
        // Decoding comes before saving, so a body that is not audio, such as an error page, never
        // lands in the user folder as an MP3.
        clip = sb::AudioClip::fromMemory(r.bytes(), fileName_, sb::AudioFormat::Mp3);
    } catch (const std::exception& e) {
        sb::log::warning(std::string("ControlDownloadMusic: the download is not MPEG audio: ") + e.what());
        fail(kFailed);
        return;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(r.bytes().data()), r.bytes().size());
    auto saved = sb::writeUserFile(fileName_, bytes);
    if (!saved) {
        sb::log::error("ControlDownloadMusic: cannot save " + fileName_ + ": " + saved.error().text());
        fail(kFailed);
        return;
    }
    sb::log::info(saved->string());
    // Kept beside the progress keys under a prefix of its own, so no song name can overwrite them.
    sb::preferences().setString("downloadPath_" + fileName_, saved->string());
    SoundManager* sm = SoundManager::Instance();
    // The song is looked up again by id; no pointer is held across the frames of the download.
    Song* s = sm ? sm->song(idSong) : nullptr;
    if (!s) return;
    s->Audio_Song = clip;
    downloadComplete = true;
    closeLoadPanel();
    followUp();
}

void ControlDownloadMusic::followUp() {
    // Cleared before the action runs, so a callback stored by a new LoadMusic made from within
    // that action is not wiped.
    onFailed_ = {};
    switch (loai) {
        case Loai::playgame:
            if (auto* l = ListSongController::Instance()) l->playGame();
            break;
        case Loai::listenmusic:
            if (auto* l = ListSongController::Instance()) l->ListenMusic();
            break;
        case Loai::listenGamplay:
            if (auto* u = UIGamePlayController::Instance()) u->ListenGamPlay();
            break;
        case Loai::playGamePlay:
            if (auto* u = UIGamePlayController::Instance()) u->playGameWithIdSong(idSong);
            break;
    }
}

void ControlDownloadMusic::fail(const std::string& message) {
    closeLoadPanel();
    ShowPopup(message);
    if (auto f = std::move(onFailed_)) f();
    onFailed_ = {};
}

void ControlDownloadMusic::CancelDownload() {
    if (request_.valid()) request_.cancel();
    request_ = {};
    // The callback is dropped without being called: a cancelled or replaced download reports
    // nothing to its caller.
    onFailed_ = {};
    closeLoadPanel();
}

void ControlDownloadMusic::closeLoadPanel() {
    // The reference can be empty, since the panel template is optional, so closing with no panel
    // open does nothing.
    if (sb::GameObject* p = panelLoadTemp.get()) sb::world().destroy(*p);
    panelLoadTemp = nullptr;
}

void ControlDownloadMusic::NotEnternetConnnection() { ShowPopup(kNoAds); }

void ControlDownloadMusic::ShowPopup(const std::string& st) {
    // Recorded before the template check, so the message is counted even when no panel can be
    // shown.
    lastMessage_ = st;
    ++messages_;
    sb::log::info("popup: " + st);
    // A newer message replaces the panel still on screen instead of stacking on it.
    if (sb::GameObject* p = panelErrorTemp.get()) sb::world().destroy(*p);
    panelErrorTemp = nullptr;
    sb::GameObject* tpl = panelError.get();
    if (!tpl) return;
    sb::GameObject& p = sb::world().instantiate(*tpl, &transform());
    p.setActive(true);
    panelErrorTemp = &p;
    // The message sits four first-children deep.
    sb::GameObject* at = &p;
    // The walk stops early at an object without children; the text is then set on the object
    // reached, if it has a Text.
    for (int i = 0; i < 4 && at && at->transform().childCount() > 0; ++i) at = &at->transform().child(0).gameObject();
    if (at)
        if (auto* t = at->getComponent<sb::Text>()) t->setText(st);
}

// ---- PopUpInternet ----

void PopUpInternet::reflect(sb::Fields& f) { f.field("isDownlaod", isDownlaod); }

void PopUpInternet::onEnable() {
    // Only error panels get the timer; a loading panel stays until the download ends or is
    // touched.
    if (!isDownlaod) sb::startRoutine(*this, closeLater());
}

sb::Routine PopUpInternet::closeLater() {
    co_await sb::WaitForSeconds{2};
    // Destroying the parent takes this object with it; without a parent nothing is closed.
    if (sb::Transform* p = transform().parent()) sb::world().destroy(p->gameObject());
}

void PopUpInternet::onPointerDown(const sb::PointerEventData&) {
    if (isDownlaod)
        if (auto* c = ControlDownloadMusic::Instance()) c->CancelDownload();
    if (sb::Transform* p = transform().parent()) sb::world().destroy(p->gameObject());
}
