// The game with its shipped data reachable only through the asset service (as inside an APK): the data
// folder on disk does not exist, and every read must come from an in-memory copy of assets/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/base/asset_files.h"
#include "engine/base/data_folders.h"
#include "game/run/headless_run.h"
#include "support/run_frames.h"

namespace {

namespace fs = std::filesystem;

constexpr int kShortSong = 8;

struct RestoreSource {
    ~RestoreSource() { sb::setAssetSource(nullptr); }
};

RunOptions shortRun(const fs::path& frames) {
    RunOptions o;
    o.song = kShortSong;
    o.seed = 5;
    o.maxSeconds = 12;
    o.framesDir = frames.string();  // rendering loads the font and textures too
    o.frameEvery = 240;
    return o;
}

// The last line gives the run's speed against the wall clock, which differs from run to run.
std::string withoutSpeed(const std::string& text) {
    auto at = text.find("x real time");
    if (at == std::string::npos) return text;
    return text.substr(0, text.rfind(',', at));
}

TEST(AssetSource, RunPlaysTheSameFromMemoryAsFromTheFolder) {
    auto memory = std::make_shared<sb::MemoryAssetSource>();
    memory->addFolder(fs::path(SKYBEAT_SOURCE_DIR) / "assets");
    ASSERT_GT(memory->size(), 10u);
    // First, so that nothing (the font cache) is already open from the folder.
    std::optional<RestoreSource> restore(std::in_place);
    std::optional<support::RunFolder> mem(std::in_place, "asset-source/memory");
    // A folder that is not there: anything reading shipped data around the service finds nothing.
    const fs::path nowhere = mem->path() / "no-assets-here";
    sb::setDataFolderOverrides(nowhere.string(), "");
    ASSERT_FALSE(fs::exists(nowhere));
    sb::setAssetSource(memory);

    const RunSummary fromMemory = runHeadless(shortRun(mem->path() / "frames"));
    ASSERT_NE(fromMemory.cause, RunCause::Error) << toText(fromMemory);
    const auto read = memory->readNames();
    for (const char* wanted : {"scenes/gameplay.json", "prefabs/runner.json", "characters/catalog.json"})
        EXPECT_TRUE(std::find(read.begin(), read.end(), wanted) != read.end()) << wanted << " was not read through the service";
    EXPECT_TRUE(std::any_of(read.begin(), read.end(), [](const std::string& n) { return n.ends_with(".ttf"); }))
        << "the font was not read through the service";
    auto frames = sb::listFiles(mem->path() / "frames", ".png");
    ASSERT_FALSE(frames.empty());
    support::Frame f;
    ASSERT_TRUE(support::loadFrame(mem->path() / "frames" / frames.back(), f));
    mem.reset();
    restore.reset();

    support::RunFolder disk("asset-source/disk");
    const RunSummary fromDisk = runHeadless(shortRun(disk.path() / "frames"));
    EXPECT_EQ(withoutSpeed(toText(fromMemory)), withoutSpeed(toText(fromDisk)));
}

TEST(AssetSource, NamesAndMissingFiles) {
    RestoreSource restore;
    support::RunFolder folder("asset-source/names");
    auto memory = std::make_shared<sb::MemoryAssetSource>();
    memory->add("data/x.json", {'{', '}'});
    sb::setAssetSource(memory);
    const fs::path root = sb::assetsDir();

    EXPECT_EQ(sb::assetName(root / "data/x.json"), "data/x.json");
    EXPECT_EQ(sb::assetName(root / "data/../data/x.json"), "data/x.json");
    EXPECT_EQ(sb::assetName(root / "../outside.json"), std::nullopt);
    EXPECT_EQ(sb::assetName(folder.path() / "prefs.db"), std::nullopt) << "the per-user folder is not shipped data";

    auto text = sb::readFileText(root / "data/x.json");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "{}");
    auto missing = sb::readFileBytes(root / "data/none.json");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().text().find("data/none.json"), std::string::npos) << missing.error().text();

    // Writes and reads of the player's own files bypass the asset source.
    ASSERT_TRUE(sb::writeUserFile("own.txt", "mine").ok());
    auto own = sb::readFileText(sb::writableDir() / "own.txt");
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(*own, "mine");

    std::string why;
    EXPECT_EQ(sb::openReadRWops(root / "data/none.json", why), nullptr);
    EXPECT_FALSE(why.empty());
}

// The default source reads through SDL_RWops from the folder, as it does from the APK on a phone.
TEST(AssetSource, DefaultReadsTheFolderThroughRWops) {
    sb::RWopsAssetSource src(fs::path(SKYBEAT_SOURCE_DIR) / "assets");
    EXPECT_TRUE(src.exists("scenes/gameplay.json"));
    EXPECT_FALSE(src.exists("scenes/none.json"));
    auto bytes = src.read("scenes/gameplay.json");
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(static_cast<std::uintmax_t>(bytes->size()),
              fs::file_size(fs::path(SKYBEAT_SOURCE_DIR) / "assets/scenes/gameplay.json"));
    EXPECT_FALSE(src.read("scenes/none.json").ok());
}

}  // namespace
