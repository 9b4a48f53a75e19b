#pragma once
// Songs whose audio lives on a server: before such a song is previewed or played its MP3 is fetched
// behind a loading panel (progress shown), checked, saved as "<Name_Bin>.mp3" in the user folder and
// put into the catalog; then the caller's follow-up runs. One download at a time: a new one cancels
// the last. Only a complete 2xx body that reads as MPEG audio is kept (written atomically); anything
// else shows "Download failed. Please check network connection!", a download that takes longer than
// `timeoutSeconds` shows the timeout message, and a cancelled or failed download runs no follow-up.
// The component also shows the front end's short error panels (`ShowPopup`).
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/services/web_client.h"
#include "engine/ui/pointer_handler.h"
#include "engine/routine/routine.h"
#include "game/core/component_singleton.h"
#include "game/core/enums.h"

struct Song;

class ControlDownloadMusic : public ComponentSingleton<ControlDownloadMusic> {
public:
    static constexpr const char* kTypeName = "ControlDownloadMusic";
    static constexpr const char* kNoInternet = "Check internet connection!";
    static constexpr const char* kTimeout = "Download timeout. Please check network connection!";
    static constexpr const char* kFailed = "Download failed. Please check network connection!";
    static constexpr const char* kNoAds = "Can't load any ads right now!";

    std::int32_t idSong = 0;
    Loai loai = Loai::playgame;
    std::string link;
    std::int32_t dem = 0;
    bool downloadComplete = false;
    float timeoutSeconds = 15;
    sb::Ref<sb::GameObject> panelLoad;   // template
    sb::Ref<sb::GameObject> panelError;  // template
    sb::Ref<sb::GameObject> panelLoadTemp;
    sb::Ref<sb::GameObject> panelErrorTemp;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void update() override;

    // Makes song `id`'s audio available, then runs `l`; `onFailed` runs instead when it cannot be.
    void LoadMusic(std::int32_t id, Loai l, std::function<void()> onFailed = {});
    void NotEnternetConnnection();
    void ShowPopup(const std::string& st);
    void CancelDownload();

    bool downloading() const { return request_.valid(); }
    // The file a song's download is kept in; nullopt when its name would leave the user folder.
    static std::optional<std::string> fileNameOf(const Song& song);
    // The last message an error panel showed (for tests and the headless summary).
    const std::string& lastMessage() const { return lastMessage_; }
    int messagesShown() const { return messages_; }

protected:
    bool claim() override {
        instance = this;
        return true;
    }

private:
    void finish();
    void fail(const std::string& message);
    void followUp();
    void closeLoadPanel();
    sb::Request request_;
    double startedAt_ = 0;
    std::string fileName_;
    std::function<void()> onFailed_;
    std::string lastMessage_;
    int messages_ = 0;
};

// Inside each panel: an error panel closes itself after 2 s; a touch on a loading panel cancels the
// download; a touch closes either.
class PopUpInternet : public sb::ComponentOf<PopUpInternet>, public sb::PointerHandler {
public:
    static constexpr const char* kTypeName = "PopUpInternet";
    bool isDownlaod = false;

    void reflect(sb::Fields& f) override;
    void onEnable() override;
    unsigned pointerEvents() const override { return kPress; }
    void onPointerDown(const sb::PointerEventData&) override;

private:
    sb::Routine closeLater();
};
