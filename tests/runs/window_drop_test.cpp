// A file dropped on the game's window (an SDL_DROPFILE through the window loop, offscreen) is imported
// into "My music" and listed after the built-in songs, and its record lands in the player's catalog; a
// drop before the song list is up, or of a file that is not music, adds nothing.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/services/dates.h"
#include "engine/services/preferences.h"
#include "engine/ui/text.h"
#include "engine/ui/ui.h"
#include "game/core/util.h"
#include "game/run/boot_run.h"
#include "game/frontend/list_song_controller.h"
#include "game/frontend/window_drop.h"
#include "game/run/run_setup.h"
#include "support/run_frames.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kContent = "Canvas/PanelMenu/SongList/Viewport/Content/";

void pushDrop(const fs::path& file) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(file.string().c_str());  // the window loop frees it, as SDL's own drops
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

struct WindowDrop {
    std::string status;  // the import entry's line at the end
    bool rowSeen = false;
    bool earlyDropIgnored = false;
    int frames = 0;

    WindowDrop(const fs::path& user, const fs::path& file) {
        sb::preferences().setInt("firtRunapp", 1);
        sb::preferences().setString("dateBonus", sb::isoDate(sb::dates().now()));
        Util::resetForTests();
        sb::WorldScope world;
        registerRunComponents();
        registerGameScenes();
        world->loadSceneNow(0);

        enum class Step { BeforeList, Dropped, Imported } step = Step::BeforeList;
        double t = 0;
        sb::WindowOptions o;
        o.offscreen = true;
        o.width = 270;
        o.height = 480;
        o.maxFrames = 60 * 120;
        o.now = [&t] { return t += 1.0 / 60; };
        o.onEvent = importDroppedFile;
        o.quitWhen = [&] {
            ++frames;
            ListSongController* l = ListSongController::Instance();
            if (frames == 2) pushDrop(file);  // the boot screen: no song list to take it yet
            if (step == Step::BeforeList) {
                if (!l || !l->content) return false;
                earlyDropIgnored = !l->importing() && !fs::exists(user / "songs/catalog.json");
                pushDrop(file);
                step = Step::Dropped;
                return false;
            }
            if (!l) return true;
            if (l->importing()) {  // the analysis runs in the background; let it take its time
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return false;
            }
            if (step == Step::Dropped) {
                step = Step::Imported;
                return false;  // one more frame, so the list shows the result
            }
            if (auto* g = sb::findByPath(sb::world(), kContent + std::string("MyMusic/TxtStatus")))
                status = g->getComponent<sb::Text>()->text;
            rowSeen = sb::findByPath(sb::world(), kContent + std::string("Song10")) != nullptr;
            return true;
        };
        sb::WindowHost host(o);
        EXPECT_EQ(host.run(), 0);
    }
};

TEST(WindowDrop, ASongDroppedOnTheWindowIsImportedAndListed) {
    support::RunFolder folder("window-drop/song");
    const fs::path song = fs::path(SKYBEAT_SOURCE_DIR) / "tests/game/content/fixtures/pop117.mp3";
    WindowDrop d(folder.path(), song);
    EXPECT_TRUE(d.earlyDropIgnored) << "a drop on the boot screen is not imported";
    EXPECT_TRUE(d.rowSeen) << d.status << " after " << d.frames << " frames";
    EXPECT_NE(d.status.find("Added"), std::string::npos) << d.status;
    std::ifstream in(folder.path() / "songs/catalog.json");
    ASSERT_TRUE(in) << "no user catalog";
    const auto catalog = nlohmann::json::parse(in);
    ASSERT_EQ(catalog.at("songs").size(), 1u) << catalog.dump();
    const auto& s = catalog.at("songs").at(0);
    EXPECT_EQ(s.value("Name_Song", ""), "pop117") << s.dump();
    EXPECT_FALSE(s.value("Time_Beat", "").empty());
    EXPECT_TRUE(fs::exists(folder.path() / "music" / s.value("File", "?"))) << s.dump();
}

TEST(WindowDrop, AFileThatIsNotMusicDroppedOnTheWindowAddsNothing) {
    support::RunFolder folder("window-drop/not-music");
    const fs::path bad = folder.path() / "holiday.mp3";
    std::ofstream(bad) << "a list of things to pack, not a song\n";
    WindowDrop d(folder.path(), bad);
    EXPECT_FALSE(d.rowSeen);
    EXPECT_NE(d.status.find("holiday.mp3"), std::string::npos) << d.status;
    EXPECT_FALSE(fs::exists(folder.path() / "songs/catalog.json"));
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder.path() / "music", ec))
        EXPECT_FALSE(e.is_regular_file()) << "kept of a refused file: " << e.path();
}

}  // namespace
