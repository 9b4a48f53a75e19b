// The song list's "My music" section: the player's imported songs, and the import entry whose bar
// follows a background import of a file dropped on the window.
#include <algorithm>
#include <filesystem>

#include <SDL2/SDL_events.h>

#include "engine/core/world.h"
#include "engine/base/log.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/core/player_prefs_controller.h"
#include "game/frontend/list_song_controller.h"
#include "game/frontend/song_import.h"
#include "game/frontend/sound_manager.h"
#include "game/frontend/window_drop.h"

namespace {

constexpr const char* kIdleHint = "Drop an audio file on the window to add it";

// Depth-first search below root, which is not tested itself. The first match in child order wins;
// nullptr means there is none.
sb::GameObject* childNamed(sb::GameObject& root, const std::string& name) {
    sb::Transform& t = root.transform();
    for (int i = 0; i < t.childCount(); ++i) {
        sb::GameObject& c = t.child(i).gameObject();
        if (c.name == name) return &c;
        if (sb::GameObject* g = childNamed(c, name)) return g;
    }
    return nullptr;
}

}  // namespace

ListSongController::ListSongController() : importStatus(kIdleHint) {}
ListSongController::~ListSongController() {
    // A use count of 1 means this list holds the last reference, so nobody else is following the
    // import. Cancelling before waiting keeps the wait from lasting for the rest of the analysis.
    if (importer_ && importer_.use_count() == 1) {
        importer_->cancel();
        importer_->wait();
    }
}

bool ListSongController::importing() const {
    return importer_ && importer_->state() == SongImportService::State::Running;
}

// True means the import was taken on, not that it succeeded: a start that fails on the built-in
// catalog also returns true, and pollImport then reports the error.
bool ListSongController::importFile(const std::string& path) {
    if (importing()) {
        sb::log::warning("My music: an import is already running; '" + path + "' was not started");
        return false;
    }
    importer_ = std::make_shared<SongImportService>();
    if (!importer_->start(path)) return false;
    importName_ = std::filesystem::path(path).filename().string();
    importStatus = "Adding " + importName_ + "...";
    // Bring the section into view, so the player sees the bar.
    if (sb::GameObject* c = content.get())
        if (sb::GameObject* s = childNamed(*c, "MyMusic")) {
            fillMyMusic(*s);
            auto* crt = c->getComponent<sb::RectTransform>();
            auto* srt = s->getComponent<sb::RectTransform>();
            // Scrolls by moving the content up by the section's depth less a margin of 20: a
            // section at y -300 puts the content at y 280.
            if (crt && srt) crt->anchoredPosition = {crt->anchoredPosition.x, -srt->anchoredPosition.y - 20};
        }
    return true;
}

// Carries the state of the worker over to the screen. Does nothing without an importer; the Done
// and Failed branches drop it, so each outcome is handled once.
void ListSongController::pollImport() {
    if (!importer_) return;
    sb::GameObject* section = content.get() ? childNamed(*content.get(), "MyMusic") : nullptr;
    switch (importer_->state()) {
        case SongImportService::State::Running:
            if (section) fillMyMusic(*section);
            return;
        case SongImportService::State::Done: {
            // The result is copied out before the reset, which may destroy the service that holds
            // it.
            const ImportResult r = importer_->result();
            importer_.reset();
            for (const auto& w : r.warnings) sb::log::warning("My music: " + w);
            SoundManager* sm = SoundManager::Instance();
            if (sm && sm->dataSong) addImportedSong(*sm->dataSong.ptr, r);
            // The list may show the sound manager's own catalog or a separate one. The pointer
            // comparison keeps a shared catalog from being offered the same song twice.
            if (song && song != (sm ? sm->dataSong.ptr : nullptr)) addImportedSong(*song, r);
            // The player's own songs are open; the boot wrote the types of the songs it knew.
            if (r.index >= 0 && PlayerPrefsController::getTypeMusic(r.index) != "Default")
                PlayerPrefsController::setTypeMusic(r.index, TypeSong::Default);
            importStatus = (r.alreadyImported ? "Already in My music: " : "Added: ") + r.song.title;
            // Comes after the importer is dropped and the status is set, so importing() is already
            // false while the list reloads.
            loadSong();
            return;
        }
        case SongImportService::State::Failed: {
            const ImportResult r = importer_->result();
            importer_.reset();
            sb::log::error("My music: " + r.error);
            importStatus = r.error;
            if (section) fillMyMusic(*section);
            return;
        }
        default: return;
    }
}

void ListSongController::fillMyMusic(sb::GameObject& section) {
    if (sb::GameObject* g = childNamed(section, "TxtStatus"))
        if (auto* t = g->getComponent<sb::Text>()) t->setText(importStatus);
    // Read once so that the bar's visibility and its fill agree. It also guards importer_, which
    // is null when no import is under way.
    const bool running = importing();
    if (sb::GameObject* bar = childNamed(section, "ImportBar")) bar->setActive(running);
    if (sb::GameObject* g = childNamed(section, "ImportFill"))
        if (auto* img = g->getComponent<sb::Image>()) img->fillAmount = running ? static_cast<float>(importer_->progress()) : 0.f;
    if (sb::GameObject* g = childNamed(section, "TxtCount"))
        if (auto* t = g->getComponent<sb::Text>()) {
            const std::size_t n = song ? song->songs.size() : 0;
            // Counted once and kept, because builtInSongCount loads the whole catalog on each call
            // while this method runs on every poll of a running import.
            static const std::size_t kBuiltIn = builtInSongCount();
            // Imported songs follow the built-in ones, so 52 songs with 50 built in show "2
            // songs". The min keeps the unsigned subtraction from wrapping when the list is
            // shorter than the built-in catalog.
            const std::size_t builtIn = std::min(kBuiltIn, n);
            const std::size_t mine = n - builtIn;
            t->setText(mine == 0 ? "no songs yet" : std::to_string(mine) + (mine == 1 ? " song" : " songs"));
        }
}

void importDroppedFile(const SDL_Event& e) {
    if (e.type != SDL_DROPFILE || !e.drop.file) return;
    if (ListSongController* l = ListSongController::Instance()) l->importFile(e.drop.file);
    else sb::log::warning(std::string("My music: songs are added in the song list; not imported: ") + e.drop.file);
}
