// Whole runs of imported songs: a built-in song's audio brought as the player's own file, and a song
// composed for the tests, each played by the automatic player on the level built from its analysed
// beats. Every landing must meet its beat within one 60 Hz frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "engine/base/data_folders.h"
#include "game/frontend/song_import.h"
#include "game/run/headless_run.h"

namespace fs = std::filesystem;

TEST(ImportedSong, WinsWithEveryLandingOnItsDetectedBeat) {
    const fs::path source = SKYBEAT_SOURCE_DIR;
    const fs::path base = fs::temp_directory_path() / ("skybeat_imported_run_" + std::to_string(::getpid()));
    fs::create_directories(base / "user");
    sb::setDataFolderOverrides((source / "assets").string(), (base / "user").string());
    const std::size_t builtIn = builtInSongCount();
    const fs::path files[] = {source / "assets/audio/neon_rooftops.mp3", source / "tests/game/content/fixtures/pop117.mp3"};
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const fs::path copy = base / file.filename();
        fs::copy_file(file, copy);
        const ImportResult imported = importSong(copy, builtIn);
        ASSERT_TRUE(imported.ok) << imported.error;

        RunOptions o;
        o.song = imported.index;
        o.seed = 3;
        o.autoplay = AutoplayMode::Win;
        const RunSummary s = runHeadless(o);
        ASSERT_TRUE(s.error.empty()) << s.error;
        EXPECT_EQ(s.outcome, RunOutcome::Won) << s.cause;
        EXPECT_GT(s.beat_sync_ms.landings, 20);
        EXPECT_EQ(s.beat_sync_ms.off_beat, 0) << "max " << s.beat_sync_ms.max << " ms";
    }
    sb::resetDataFolders();
    std::error_code ec;
    fs::remove_all(base, ec);
}
