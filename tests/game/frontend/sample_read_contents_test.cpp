/*
 * Drives the content tool in a stepped world: a song name goes into Load, one step runs, and the
 * gathered beat string is compared with the Time_Beat the catalog holds for that song. Both tests
 * set the data directory variable first and then call resetDataFolders, before anything is read
 * from the assets. Content that is missing or malformed has to be logged and must leave the string
 * as it was.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/world.h"
#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "game/core/song.h"
#include "game/frontend/sample_read_contents.h"

namespace {

TEST(SampleReadContentsTest, LoadBuildsTheCatalogBeatStringOneFrameLater) {
    setenv("SKYBEAT_DATA_DIR", SKYBEAT_SOURCE_DIR "/assets", 1);
    sb::resetDataFolders();
    const DataSong catalog = DataSong::load();
    ASSERT_FALSE(catalog.songs.empty());
    const Song& song = catalog.songs[0];

    sb::WorldScope w;
    auto& tool = w->create("tool").addComponent<SampleReadContents>();
    EXPECT_EQ(SampleReadContents::instance.get(), &tool);
    sb::log::Capture cap;
    tool.Load(song.Name_Bin);
    EXPECT_EQ(tool.bitMusic, "") << "the load completes in a later frame";
    w->step(1.0 / 60);
    EXPECT_EQ(tool.bitMusic, song.Time_Beat);
    EXPECT_TRUE(cap.containsAt(sb::log::Level::Warning, "Size Of File:"));
    EXPECT_TRUE(cap.containsAt(sb::log::Level::Warning, "Here is the result of Content Tool"));

    // A second load appends, joined so the string stays a valid beat string.
    tool.Load(song.Name_Bin);
    w->step(1.0 / 60);
    EXPECT_EQ(tool.bitMusic, song.Time_Beat + "#" + song.Time_Beat);
}

TEST(SampleReadContentsTest, MissingOrBrokenContentIsLoggedAndLeavesTheStringAlone) {
    setenv("SKYBEAT_DATA_DIR", SKYBEAT_SOURCE_DIR "/assets", 1);
    sb::resetDataFolders();
    sb::WorldScope w;
    auto& tool = w->create("tool").addComponent<SampleReadContents>();
    sb::log::Capture cap;
    tool.Load("no_such_song");
    w->step(1.0 / 60);
    EXPECT_EQ(tool.bitMusic, "");
    EXPECT_TRUE(cap.contains("Trying to parse note data from empty MIDI content"));
    // Five bytes cannot hold a MIDI header chunk, which takes 14, so parsing fails. The call takes
    // the bytes directly, so no step is needed before checking.
    tool.LoadContent({1, 2, 3, 4, 5});
    EXPECT_EQ(tool.bitMusic, "");
    EXPECT_TRUE(cap.containsAt(sb::log::Level::Error, "Error:"));
    EXPECT_FALSE(SampleReadContents::LoadFile("").has_value());
}

}  // namespace
