// The song list's "My music": a file handed to the list (as a drop on the window does) is imported in
// the background with the entry's bar moving, then shows as a row after the built-in songs that plays
// like any other; a file that is not music says so in the entry and adds nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/world.h"
#include "engine/services/dates.h"
#include "engine/services/preferences.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/ui.h"
#include "game/run/boot_run.h"
#include "game/frontend/list_song_controller.h"
#include "game/frontend/song_import.h"
#include "support/run_frames.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kContent = "Canvas/PanelMenu/SongList/Viewport/Content/";

struct Import {
    support::RunFolder folder;
    std::vector<float> fills;  // the bar's share while the import ran
    std::string status;        // the entry's line at the end
    float myMusicY = 0, rowY = 1;
    bool rowSeen = false;

    Import(const std::string& name, const fs::path& file, const std::string& script = {})
        : folder(fs::path("mymusic") / name) {
        {
            sb::SqlitePreferenceStore store(folder.path() / "prefs.db");
            store.setInt("firtRunapp", 1);
            store.setString("dateBonus", sb::isoDate(sb::dates().now()));
        }
        BootOptions o;
        o.seed = 5;
        o.autoplay = AutoplayMode::Win;
        if (!script.empty()) {
            std::ofstream(folder.path() / "script.txt") << script;
            o.inputFile = (folder.path() / "script.txt").string();
        }
        bool started = false;
        o.onStep = [&, file](std::int64_t) {
            ListSongController* l = ListSongController::Instance();
            if (!l || !l->content) return;
            if (!started) started = l->importFile(file.string());
            while (l->importing()) {  // the game goes on while the analysis runs; let it take its time
                if (auto* g = sb::findByPath(sb::world(), kContent + std::string("MyMusic/ImportBar/ImportFill")))
                    if (auto* img = g->getComponent<sb::Image>(); img && g->activeInHierarchy())
                        fills.push_back(img->fillAmount);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return;
            }
            if (auto* g = sb::findByPath(sb::world(), kContent + std::string("MyMusic/TxtStatus")))
                status = g->getComponent<sb::Text>()->text;
            if (auto* g = sb::findByPath(sb::world(), kContent + std::string("MyMusic")))
                myMusicY = g->getComponent<sb::RectTransform>()->anchoredPosition.y;
            if (auto* g = sb::findByPath(sb::world(), kContent + std::string("Song10"))) {
                rowSeen = true;
                rowY = g->getComponent<sb::RectTransform>()->anchoredPosition.y;
            }
        };
        summary = runBoot(o);
        EXPECT_TRUE(summary.error.empty()) << summary.error;
    }
    BootSummary summary;
};

TEST(MyMusic, ADroppedSongIsImportedWithItsBarAndPlaysFromItsRow) {
    const fs::path file = fs::path(SKYBEAT_SOURCE_DIR) / "tests/game/content/fixtures/pop117.mp3";
    // The play button of the new row waits until the row is there.
    Import m("add", file, std::string("press ") + kContent + "Song10/BtnPlayGame\n");
    ASSERT_FALSE(m.fills.empty()) << m.status << " row " << m.rowSeen << " runs " << m.summary.runs.size();
    EXPECT_GT(m.fills.back(), m.fills.front()) << "the bar moves";
    EXPECT_TRUE(m.rowSeen);
    EXPECT_LT(m.rowY, m.myMusicY) << "the row is under the My music title";
    EXPECT_NE(m.status.find("Added"), std::string::npos) << m.status;
    ASSERT_FALSE(m.summary.runs.empty()) << toJson(m.summary);
    EXPECT_EQ(m.summary.runs.back().song, 10);
    EXPECT_EQ(m.summary.runs.back().outcome, RunOutcome::Won);
}

TEST(MyMusic, AFileThatIsNotMusicIsRefusedInTheEntryAndAddsNothing) {
    support::RunFolder scratch("mymusic/notaudio-file");
    const fs::path bad = scratch.path() / "notes.mp3";
    std::ofstream(bad) << "this is a shopping list, not a song\n";
    Import m("bad", bad);
    EXPECT_FALSE(m.rowSeen);
    EXPECT_NE(m.status.find("notes.mp3"), std::string::npos) << m.status;
    EXPECT_FALSE(fs::exists(m.folder.path() / "songs/catalog.json"));
}

}  // namespace
