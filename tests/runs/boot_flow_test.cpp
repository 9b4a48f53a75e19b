// The game from its boot scene, headless: the first launch goes straight into a run with the new
// player's coins and volumes, later launches rest in the menu, the store's unlocks survive a boot,
// weak devices lose the fog, and the menu's buttons lead to a run, the settings and the quit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/services/device_info.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "game/run/boot_run.h"
#include "game/frontend/sound_manager.h"
#include "support/run_frames.h"

namespace {

// A fresh user folder for a series of launches.
struct Launches {
    support::RunFolder folder;
    // Each test passes its own name, so stores do not mix. The launches are not told the folder,
    // even where a test calls runBoot directly, so this object has to stay alive for as long as
    // launches should use its store.
    explicit Launches(const std::string& name) : folder(std::filesystem::path("boot") / name) {}

    // Runs one boot with a fixed seed. The options take a script as a file path, so the text is
    // written into the folder first, replacing the script of the launch before; an empty script
    // leaves the input file unset.
    BootSummary launch(AutoplayMode autoplay = AutoplayMode::Off, const std::string& script = {}) {
        BootOptions o;
        o.seed = 3;
        o.autoplay = autoplay;
        if (!script.empty()) {
            const auto file = folder.path() / "script.txt";
            // The unnamed stream closes at the end of this statement, so the script is complete on
            // disk before runBoot opens it.
            std::ofstream(file) << script;
            o.inputFile = file.string();
        }
        return runBoot(o);
    }
    // The store of the folder, between launches.
    std::unique_ptr<sb::SqlitePreferenceStore> store() const {
        // Opens the database anew on each call and hands it to the caller. The tests that prepare
        // a store do it in an inner block, so their handle is closed before the launch begins.
        return std::make_unique<sb::SqlitePreferenceStore>(folder.path() / "prefs.db");
    }
};

// Takes at most n scenes from the front. A boot that stopped early, say after {0}, gives {0} and
// fails the comparison instead of reading past the end.
std::vector<int> firstScenes(const BootSummary& s, std::size_t n) {
    return {s.scenes.begin(), s.scenes.begin() + static_cast<long>(std::min(n, s.scenes.size()))};
}

TEST(BootFlow, FirstLaunchPlaysARunThenLaterLaunchesRestInTheMenu) {
    Launches l("first");
    const BootSummary first = l.launch(AutoplayMode::Win);
    ASSERT_TRUE(first.error.empty()) << first.error;
    // Scene 0 is the boot, 1 the menu, 2 the run and 3 the thank-you scene. Only the first two are
    // compared here, so whatever follows the run does not matter.
    EXPECT_EQ(firstScenes(first, 2), (std::vector<int>{0, 2}));
    ASSERT_EQ(first.runs.size(), 1u);
    EXPECT_EQ(first.runs[0].outcome, RunOutcome::Won);
    EXPECT_EQ(first.runs[0].song, 0);
    EXPECT_GT(first.runs[0].coins, 0);
    // The new player's 100 coins plus those collected in the run: a run with 7 coins would store
    // 107.
    EXPECT_EQ(first.store["currency"], 100 + first.runs[0].coins);
    EXPECT_EQ(first.store["VolumeMusic"], 1.0);
    EXPECT_EQ(first.store["VolumeSound"], 1.0);
    EXPECT_EQ(first.store["setVolume"], "");
    EXPECT_EQ(first.store["firtRunapp"], 1);
    EXPECT_EQ(first.store["skin"], 1);
    EXPECT_EQ(first.end, "idle");

    // Uses the same folder, so it finds firtRunapp already set by the first launch and goes to the
    // menu instead of a run.
    const BootSummary second = l.launch();
    EXPECT_EQ(second.scenes, (std::vector<int>{0, 1}));
    EXPECT_EQ(second.end, "idle");
    EXPECT_TRUE(second.runs.empty());
    EXPECT_EQ(second.store["currency"], first.store["currency"]) << "a later launch gives no coins";
    EXPECT_LT(second.game_seconds, 30);
}

// A new player's first run is song 0 in hand-sync mode, on its hand-built map; a later run of the
// song is the beat-built level.
TEST(BootFlow, TheFirstRunIsSongZerosHandBuiltMap) {
    Launches l("handsync");
    // Has to exist before the launch, or the line looked for below could be logged without being
    // captured.
    sb::log::Capture log;
    const BootSummary first = l.launch(AutoplayMode::Win);
    ASSERT_EQ(first.runs.size(), 1u);
    EXPECT_EQ(first.runs[0].song, 0);
    EXPECT_EQ(first.runs[0].outcome, RunOutcome::Won);
    EXPECT_FALSE(log.contains("has no hand-built map"));
    EXPECT_EQ(l.store()->getInt("PlaySyncHand0"), 1) << "recorded only when the hand-built map is played";
}

TEST(BootFlow, ABoughtSongStaysUnlockedAndTheCatalogFillsTheRest) {
    Launches l("unlocks");
    {
        auto store = l.store();
        // Marks the folder as already launched; without it the boot would go straight into a run
        // and give the new player's coins.
        store->setInt("firtRunapp", 1);
        store->setString("typeSong4", "Default");  // bought: the catalog sells it for coins
        store->setString("typeSong2", "Currency_Hard");
    }
    const BootSummary s = l.launch();
    EXPECT_EQ(s.scenes, (std::vector<int>{0, 1}));
    EXPECT_EQ(s.store["typeSong4"], "Default");
    EXPECT_EQ(s.store["typeSong6"], "Currency_Soft") << "a song never stored takes the catalog's type";
    EXPECT_EQ(s.store["typeSong2"], "Ad") << "a locked song follows the catalog";
    // A null here means the key was never written, which is stricter than a balance of zero.
    EXPECT_EQ(s.store["currency"], nullptr) << "not a first launch: no coins given";
    EXPECT_EQ(s.store["VolumeMusic"], 1.0) << "volumes never set are set once";
}

TEST(BootFlow, StoredVolumesAreKept) {
    Launches l("volumes");
    {
        auto store = l.store();
        store->setInt("firtRunapp", 1);
        store->setString("setVolume", "");
        // Both values differ from the 1.0 that a launch gives to unset volumes, so overwriting
        // either would show. The 0 also checks that a silent volume is not mistaken for one never
        // set.
        store->setFloat("VolumeMusic", 0.25f);
        store->setFloat("VolumeSound", 0.f);
    }
    bool fadesToStored = false, fadesToOne = false;
    // Starts at a value no volume has, so the final check for 0 fails if the music was never seen
    // playing.
    float clickVolume = -1;
    BootOptions o;
    o.seed = 3;
    o.onStep = [&](std::int64_t) {
        // The manager may not exist in the first steps, and the fade is only of interest while the
        // preview plays. The flags gather over all steps because a fade target seen once is
        // enough.
        if (SoundManager* sm = SoundManager::Instance(); sm && sm->music && sm->music->isPlaying()) {
            fadesToStored |= sm->fadingTo(0.25f);
            fadesToOne |= sm->fadingTo(1.f);
            clickVolume = sm->buttonClick->volume();
        }
    };
    const BootSummary s = runBoot(o);
    EXPECT_EQ(s.scenes, (std::vector<int>{0, 1}));
    EXPECT_FLOAT_EQ(s.store["VolumeMusic"].get<float>(), 0.25f);
    EXPECT_TRUE(fadesToStored) << "the menu's preview fades up to the stored volume";
    EXPECT_FALSE(fadesToOne);
    EXPECT_FLOAT_EQ(clickVolume, 0.f);
}

TEST(BootFlow, WeakDevicesRunWithoutFog) {
    struct Case {
        int system, graphics;
        bool fog;
    };
    // The second device has less graphics memory than the first and still keeps the fog, so
    // graphics memory alone cannot be what decides. Each case has its own folder, so each is a
    // first launch and reaches a run without a script.
    for (const Case c : {Case{3072, 3072, false}, Case{4096, 2048, true}}) {
        Launches l("fog" + std::to_string(c.system));
        auto device = std::make_unique<sb::LocalDeviceInfo>();
        device->setSystemMemoryMB(c.system);
        device->setGraphicsMemoryMB(c.graphics);
        auto previous = sb::installDeviceInfo(std::move(device));
        const BootSummary s = l.launch(AutoplayMode::Win);
        // Put back before the assertion, because a failing ASSERT leaves the test at once and the
        // made-up device would stay installed for later tests.
        sb::installDeviceInfo(std::move(previous));
        ASSERT_EQ(s.runs.size(), 1u);
        EXPECT_EQ(s.fog, c.fog) << c.system << " MB and " << c.graphics << " MB";
    }
}

TEST(BootFlow, ThePlayButtonStartsTheChosenSongAndQuitEndsOnTheThankYouScene) {
    Launches l("menu");
    {
        auto store = l.store();
        store->setInt("firtRunapp", 1);
        // Makes song 1 the chosen one. The run started from the menu must take it, while a first
        // launch would play song 0.
        store->setInt("musicplay0", 1);
    }
    const BootSummary run = l.launch(AutoplayMode::Win, "press Canvas/PanelMenu/BtnPlay\n");
    EXPECT_EQ(run.scenes, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(run.runs.size(), 1u);
    EXPECT_EQ(run.runs[0].song, 1);
    // Set by any button_click event that carries a parameter named btnCenterClick; other events
    // and parameters are passed over.
    bool clicked = false;
    for (const auto& e : run.events)
        if (e.name == "button_click")
            for (const auto& p : e.params) clicked |= p.name == "btnCenterClick";
    EXPECT_TRUE(clicked);

    // The order of the presses matters: the quit button sits inside the settings dialog, which the
    // first press opens.
    const BootSummary quit = l.launch(AutoplayMode::Off,
                                      "press Canvas/TopBar/BtnSetting\npress Canvas/DialogSetting/Window/BtnQuit\n");
    EXPECT_EQ(quit.scenes, (std::vector<int>{0, 1, 3}));
    EXPECT_TRUE(quit.quit);
    EXPECT_EQ(quit.end, "quit");
}

TEST(BootFlow, TheMusicSliderChangesTheMusicAtOnceAndIsStored) {
    Launches l("slider");
    {
        auto store = l.store();
        store->setInt("firtRunapp", 1);
    }
    // Open the settings, then drag the music knob most of the way left (540x960 frame).
    float heard = -1;
    // Calls runBoot itself because launch() has no way to pass an onStep.
    BootOptions o;
    o.seed = 3;
    const auto file = l.folder.path() / "script.txt";
    // The store has no volumes yet, so the music starts at 1.0 and the drag from x 420 to x 200
    // has to lower it. The dialog must be open before the drag begins.
    std::ofstream(file) << "press Canvas/TopBar/BtnSetting\n@6 drag 420 255 200 255 10\n";
    o.inputFile = file.string();
    o.onStep = [&](std::int64_t) {
        // Overwritten on each step, so after the run it holds the last volume the music source
        // had.
        if (SoundManager* sm = SoundManager::Instance(); sm && sm->music) heard = sm->music->volume();
    };
    const BootSummary s = runBoot(o);
    // Checked first because converting a null to float would throw and hide the real failure.
    ASSERT_FALSE(s.store["VolumeMusic"].is_null());
    const float stored = s.store["VolumeMusic"].get<float>();
    // The two limits show that the knob moved far but stopped short of the left end; a value of
    // exactly 0 would not tell a partial drag from a muted one.
    EXPECT_LT(stored, 0.5f);
    EXPECT_GT(stored, 0.f);
    EXPECT_NEAR(heard, stored, 1e-4);
    EXPECT_EQ(s.store["VolumeSound"], 1.0);
}

}  // namespace
