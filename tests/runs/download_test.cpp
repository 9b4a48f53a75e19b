// Songs that live on a server, fetched through the real web client from a server inside the test:
// a good MP3 is saved as <Name_Bin>.mp3 and played; a 404, a cut-short body, a body that is not audio,
// a server too slow for the timeout and a refused connection store nothing, show their message, take
// no coin and leave the song locked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/base/data_folders.h"
#include "engine/services/device_info.h"
#include "engine/services/preferences.h"
#include "engine/services/web_client.h"
#include "game/run/boot_run.h"
#include "game/frontend/control_download_music.h"
#include "game/frontend/sound_manager.h"
#include "support/http_server.h"
#include "support/run_frames.h"

namespace {

// Reads in binary so the bytes can be compared exactly with what the server sent. A file that
// cannot be opened gives an empty string, not an error.
std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A returning player with 100 coins, online, on the download test catalog pointed at `base`.
struct Online {
    support::RunFolder folder;
    std::unique_ptr<sb::DeviceInfo> previousDevice;
    std::unique_ptr<sb::WebClient> previousClient;

    Online(const std::string& name, const std::string& base) : folder(std::filesystem::path("download") / name) {
        {
            // The inner block destroys this store, so its values are written and the object is
            // gone before a boot starts on the same folder.
            sb::SqlitePreferenceStore store(folder.path() / "prefs.db");
            store.setInt("firtRunapp", 1);
            store.setInt("currency", 100);
        }
        auto catalog = nlohmann::json::parse(fileText(std::string(SKYBEAT_SOURCE_DIR) + "/assets/songs/catalog_download.json"));
        // Only songs that already have a link are redirected; the others stay local. A Name_Bin of
        // puddle_steps becomes base + "/puddle_steps.mp3", which is the path the tests register on
        // the server.
        for (auto& s : catalog["songs"])
            if (!s.value("link", std::string()).empty())
                s["link"] = base + "/" + s["Name_Bin"].get<std::string>() + ".mp3";
        // The temporary stream closes at the end of the statement, so the catalog is complete
        // before a boot can open it.
        std::ofstream(folder.path() / "catalog.json") << catalog.dump();
        // A static shared by the whole process, as are the two services installed below, so the
        // destructor has to undo all three.
        SoundManager::catalogFile = (folder.path() / "catalog.json").string();
        auto device = std::make_unique<sb::LocalDeviceInfo>();
        device->setReachability(sb::Reachability::ReachableViaLocalAreaNetwork);
        previousDevice = sb::installDeviceInfo(std::move(device));
        sb::WebClientOptions web;
        web.timeoutSeconds = 10;
        previousClient = sb::installWebClient(std::make_unique<sb::CurlWebClient>(web));
    }
    // Runs even when a failed ASSERT leaves the test early, so the next case or test does not
    // inherit this catalog, device or client.
    ~Online() {
        SoundManager::catalogFile.clear();
        sb::installDeviceInfo(std::move(previousDevice));
        sb::installWebClient(std::move(previousClient));
    }
    // Can be called again on the same object: the folder keeps its store and downloads, so a
    // second call boots as the same player after the first.
    BootSummary buySong4() {
        BootOptions o;
        o.seed = 4;
        o.autoplay = AutoplayMode::Win;
        std::ofstream(folder.path() / "script.txt")
            << "press Canvas/PanelMenu/SongList/Viewport/Content/Song4/BtnPlayGame\n";
        o.inputFile = (folder.path() / "script.txt").string();
        return runBoot(o);
    }
};

TEST(Download, AGoodSongIsSavedAndPlayedAndPaidForOnce) {
    support::HttpServer server;
    const std::string mp3 = fileText(std::string(SKYBEAT_SOURCE_DIR) + "/assets/audio/puddle_steps.mp3");
    // The fields are status, body, whether the body is cut short, and a delay.
    server.answer("/puddle_steps.mp3", {200, mp3, false, 0});
    Online on("good", server.url(""));
    const BootSummary s = on.buySong4();
    // Scene 2 is reached only when the song can be played; the failure cases below stop after
    // scene 1.
    EXPECT_EQ(s.scenes, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(s.downloadShown);
    EXPECT_TRUE(s.messages.empty());
    ASSERT_EQ(s.runs.size(), 1u);
    EXPECT_EQ(s.runs[0].song, 4);
    EXPECT_EQ(s.store["typeSong4"], "Default");
    // The starting 100 coins less the price of 100, plus what the run collected: a run that picks
    // up 7 coins ends with 7.
    EXPECT_EQ(s.store["currency"], 100 - 100 + s.runs[0].coins);
    EXPECT_EQ(fileText(on.folder.path() / "puddle_steps.mp3"), mp3);
    EXPECT_EQ(server.requests(), 1);

    // The next launch finds the file and plays at once, with no request.
    const BootSummary again = on.buySong4();
    // The count covers the server's whole life, so still 1 means the second boot sent nothing.
    EXPECT_EQ(server.requests(), 1);
    EXPECT_FALSE(again.downloadShown);
}

TEST(Download, FailuresStoreNothingTakeNothingAndSaySo) {
    support::HttpServer server;
    const std::string mp3 = fileText(std::string(SKYBEAT_SOURCE_DIR) + "/assets/audio/puddle_steps.mp3");
    struct Case {
        const char* what;
        support::HttpServer::Answer answer;
        bool refused;
        const char* message;
    };
    // The truncated and slow cases serve the real MP3, so only the transfer itself can make them
    // fail. The refused case leaves its answer empty because its address never reaches this
    // server.
    const Case cases[] = {
        {"404", {404, "<html>not here</html>", false, 0}, false, ControlDownloadMusic::kFailed},
        {"truncated", {200, mp3, true, 0}, false, ControlDownloadMusic::kFailed},
        {"not audio", {200, "<html>a captive portal</html>", false, 0}, false, ControlDownloadMusic::kFailed},
        {"slow", {200, mp3, false, 8000}, false, ControlDownloadMusic::kTimeout},
        {"refused", {}, true, ControlDownloadMusic::kFailed},
    };
    for (const Case& c : cases) {
        server.answer("/puddle_steps.mp3", c.answer);
        const std::string base =
            c.refused ? "http://127.0.0.1:" + std::to_string(support::HttpServer::closedPort()) : server.url("");
        // Built anew for each case, so every failure starts with 100 coins, a locked song and a
        // folder named after the case, such as fail-404.
        Online on(std::string("fail-") + c.what, base);
        const BootSummary s = on.buySong4();
        EXPECT_EQ(s.scenes, (std::vector<int>{0, 1})) << c.what;
        EXPECT_EQ(s.messages, (std::vector<std::string>{c.message})) << c.what;
        EXPECT_EQ(s.store["currency"], 100) << c.what;
        EXPECT_EQ(s.store["typeSong4"], "Currency_Soft") << c.what;
        // Checks that no partial or wrong body is left under the song's name, where a later launch
        // would take it for a finished download.
        EXPECT_FALSE(std::filesystem::exists(on.folder.path() / "puddle_steps.mp3")) << c.what;
    }
}

TEST(Download, FileNamesStayInsideTheUserFolder) {
    struct Case {
        const char* name;
        bool ok;
    };
    // Refused are a parent path, a separator, an empty name, a leading dot and a colon; only the
    // plain name gives a value.
    for (const Case c : {Case{"puddle_steps", true}, Case{"../escape", false}, Case{"a/b", false}, Case{"", false},
                         Case{".hidden", false}, Case{"C:evil", false}}) {
        Song s;
        s.Name_Bin = c.name;
        EXPECT_EQ(ControlDownloadMusic::fileNameOf(s).has_value(), c.ok) << c.name;
    }
}

}  // namespace
