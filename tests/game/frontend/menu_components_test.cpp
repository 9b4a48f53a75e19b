// The menu's small parts: the settings sliders and the volumes songs fade to, the latency computed
// from taps, the device check, the press effect, the spinning disc and the tap-to-close area.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/audio/audio_clip.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/height_fog.h"
#include "engine/services/device_info.h"
#include "engine/base/data_folders.h"
#include "engine/services/preferences.h"
#include "engine/base/settings.h"
#include "engine/ui/slider.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/util.h"
#include "game/frontend/check_device.h"
#include "game/frontend/latency_calibration.h"
#include "game/frontend/sound_manager.h"
#include "game/ui/item_song.h"
#include "game/ui/setting.h"
#include "game/ui/ui_behaviours.h"
#include "support/music_player.h"

namespace {

// Checks the menu components one by one in a world stepped by hand at kStep. Menu builds a
// SoundManager with three silent songs and a Setting whose sliders act on both the audio sources
// and the preferences. Calibration is tested at three levels: latencyFromTaps() on lists of times,
// latencyFromTapFile() on JSON, and AudioCalibration tapped along with frame by frame. The device
// info and the audio latency lie outside the world, so the tests that change them set them again
// before they end.
constexpr double kStep = 1.0 / 60;

struct Menu {
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    SoundManager* sound = nullptr;
    Setting* setting = nullptr;
    sb::Slider* music = nullptr;
    sb::Slider* sfx = nullptr;

    Menu() {
        Util::resetForTests();
        std::vector<Song> songs(3);
        for (int i = 0; i < 3; ++i) {
            songs[i].Id_Song = i;
            songs[i].Audio_Song = sb::AudioClip::makeSilent(30);
        }
        sound = &support::makeMusicPlayer(*world, std::move(songs));
        auto& click = sound->gameObject().addComponent<sb::AudioSource>();
        sound->buttonClick = &click;
        sb::GameObject& go = world->create("Setting");
        setting = &go.addComponent<Setting>();
        music = &world->create("Music", &go.transform()).addComponent<sb::Slider>();
        sfx = &world->create("Sound", &go.transform()).addComponent<sb::Slider>();
        setting->sldMusic = music;
        setting->sldSound = sfx;
        setting->dialogSetting = &world->create("Dialog", &go.transform());
        // One frame lets the new components start before a test uses them.
        steps(1);
    }
    void steps(int n) {
        for (int k = 0; k < n; ++k) world->step(kStep);
    }
};

TEST(MenuSettings, TheMusicSliderIsHeardAtOnceStoredAndKeptByTheNextSong) {
    Menu m;
    m.sound->PlayMusic(0, true, false);
    m.steps(30);  // half way up the fade
    m.setting->openSetting();
    EXPECT_FLOAT_EQ(m.music->getValue(), 1) << "never set: full volume";
    m.music->setValue(0.3f);
    EXPECT_FLOAT_EQ(m.sound->music->volume(), 0.3f);
    EXPECT_FLOAT_EQ(PlayerPrefsController::getVolumeMusic(), 0.3f);
    // Two more seconds would have let the interrupted fade finish, so a fade still running would
    // have moved the volume off 0.3.
    m.steps(120);
    EXPECT_FLOAT_EQ(m.sound->music->volume(), 0.3f) << "the old fade does not take it back up";
    m.sound->PlayMusic(1, true, false);
    m.steps(125);
    EXPECT_FLOAT_EQ(m.sound->music->volume(), 0.3f) << "the next song fades to the stored volume";

    m.sfx->setValue(0.f);
    EXPECT_FLOAT_EQ(m.sound->buttonClick->volume(), 0.f);
    EXPECT_FLOAT_EQ(PlayerPrefsController::getVolumeSound(), 0.f);
    m.setting->closeSetting();
    m.setting->openSetting();
    EXPECT_FLOAT_EQ(m.music->getValue(), 0.3f);
    // A stored 0 has to come back as 0 and not be taken for a volume never set, which reads as
    // full.
    EXPECT_FLOAT_EQ(m.sfx->getValue(), 0.f);
}

TEST(Calibration, TheMedianTapOffsetBecomesTheLatency) {
    struct Case {
        const char* what;
        double bpm;
        std::vector<double> taps;
        std::optional<double> ms;
    };
    // Taps one beat apart, each late by the given time, with a jitter of -4, 0 and +4 ms in turn.
    // At 100 bpm and 0.04 the first three fall at 0.036, 0.64 and 1.244 s; of 16 offsets six are
    // 36 ms, five 40 and five 44, so the median is 40.
    auto steady = [](double bpm, double late, int n) {
        std::vector<double> t;
        for (int i = 0; i < n; ++i) t.push_back(i * 60.0 / bpm + late + ((i % 3) - 1) * 0.004);
        return t;
    };
    std::vector<double> slips = steady(100, 0.04, 16);
    // Tap 3 ends up 236 ms late and tap 9 114 ms early; with both dropped, the median of the other
    // 14 is still 40 ms.
    slips[3] += 0.2;   // a late slip
    slips[9] -= 0.15;  // an early one
    const Case cases[] = {
        {"40 ms late", 100, steady(100, 0.04, 16), 40},
        {"early taps", 120, steady(120, -0.03, 16), -30},
        {"slips are dropped", 100, slips, 40},
        {"late past the next click's half beat", 120, steady(120, 0.2, 16), 200},
        {"too few taps", 100, steady(100, 0.04, 3), std::nullopt},
        {"tempo too slow", 10, steady(10, 0.04, 16), std::nullopt},
        {"no number", 100, {0.1, 0.2, NAN, 0.4, 0.5}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto e = latencyFromTaps(c.bpm, c.taps);
        ASSERT_EQ(e.has_value(), c.ms.has_value()) << c.what;
        if (e) {
            EXPECT_NEAR(e->latencyMs, *c.ms, 2) << c.what;
        }
    }
    const auto e = latencyFromTaps(100, slips);
    EXPECT_EQ(e->tapsRejected, 2);
}

TEST(Calibration, ATapFileGivesTheLatencyOrSaysWhatIsWrong) {
    const auto dir = std::filesystem::temp_directory_path() / "skybeat-calibration-test";
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, const std::string& body) {
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the path is handed to the reader.
        std::ofstream(dir / name) << body;
        return (dir / name).string();
    };
    std::string taps = "[";
    for (int i = 0; i < 16; ++i) {
        if (i) taps += ',';
        // Beats at 120 bpm are 0.5 s apart, so 0.04, 0.54, 1.04 and so on are each 40 ms late.
        taps += std::to_string(i * 0.5 + 0.04);
    }
    EXPECT_NEAR(latencyFromTapFile(write("good.json", "{\"bpm\": 120, \"taps\": " + taps + "]}")).latencyMs, 40, 2);
    // In order: no taps, a root that is no object, text that does not parse, a tap that is no
    // number, and too few taps. Each must surface as a runtime_error, so a caller can manage with
    // one handler.
    for (const auto& bad : {std::string("{\"bpm\": 120}"), std::string("[1,2]"), std::string("{broken"),
                            std::string("{\"bpm\": 120, \"taps\": [\"a\"]}"), std::string("{\"bpm\": 120, \"taps\": [0.1]}")})
        EXPECT_THROW(latencyFromTapFile(write("bad.json", bad)), std::runtime_error) << bad;
    EXPECT_THROW(latencyFromTapFile((dir / "absent.json").string()), std::runtime_error);
    std::filesystem::remove_all(dir);
}

TEST(CheckDevice, FogIsOffOnlyWhenBothMemoriesAreSmall) {
    struct Case {
        int system, graphics;
        bool fog;
    };
    // One memory at 4096 keeps the fog on though the other is small; the limit lies above 3072 and
    // no higher than 4096.
    for (const Case c : {Case{3072, 3072, false}, Case{4096, 2048, true}, Case{2048, 4096, true}, Case{1024, 512, false}}) {
        sb::WorldScope world;
        auto device = std::make_unique<sb::LocalDeviceInfo>();
        device->setSystemMemoryMB(c.system);
        device->setGraphicsMemoryMB(c.graphics);
        // The replaced device info is handed back here and reinstalled after the step. The step
        // has to come in between, so that CheckDevice starts with the case's sizes.
        auto previous = sb::installDeviceInfo(std::move(device));
        sb::GameObject& cam = world->create("Camera");
        auto& fog = cam.addComponent<sb::HeightFog>();
        auto& check = cam.addComponent<CheckDevice>();
        check.fogEffect = &fog;
        world->step(kStep);
        sb::installDeviceInfo(std::move(previous));
        EXPECT_EQ(fog.enabled(), c.fog) << c.system << "/" << c.graphics;
        EXPECT_EQ(check.isDeviceLower(), !c.fog);
    }
}

TEST(MenuBehaviours, PressEffectDiscAndCloseArea) {
    sb::WorldScope world;
    sb::GameObject& btn = world->create("Btn");
    auto& press = btn.addComponent<BtnClickPlaySound>();
    sb::GameObject& mirrored = world->create("Mirrored");
    mirrored.transform().setLocalScale({-1, 1, 1});
    auto& pressMirrored = mirrored.addComponent<BtnClickPlaySound>();
    world->step(kStep);
    press.onPointerDown({});
    pressMirrored.onPointerDown({});
    for (int i = 0; i < 10; ++i) world->step(kStep);
    EXPECT_NEAR(btn.transform().localScale().x, 0.85f, 1e-4);
    EXPECT_NEAR(btn.transform().localScale().z, 1.f, 1e-4) << "never flat";
    EXPECT_FLOAT_EQ(mirrored.transform().localScale().x, -1) << "a mirrored button keeps its scale";
    press.onPointerUp({});
    for (int i = 0; i < 10; ++i) world->step(kStep);
    EXPECT_NEAR(btn.transform().localScale().x, 1.f, 1e-4);

    sb::GameObject& disc = world->create("Disc");
    disc.transform().setLocalEulerAngles({0, 0, 40});
    // The disc is off while AutoRound is added, so that turning it on below is a real enabling,
    // with the 40 degree tilt already in place.
    disc.setActive(false);
    auto& spin = disc.addComponent<AutoRound>();
    disc.setActive(true);
    EXPECT_NEAR(disc.transform().localEulerAngles().z, 0, 1e-3) << "upright when enabled";
    spin.isRound = true;
    for (int i = 0; i < 30; ++i) world->step(kStep);
    // Half a second at 30 degrees a second is 15 degrees. Clockwise is negative about z and may be
    // read back as 345, which is folded to -15.
    const float z = disc.transform().localEulerAngles().z;
    EXPECT_NEAR(z > 180 ? z - 360 : z, -15, 0.1) << "30 degrees a second clockwise";

    sb::GameObject& dialog = world->create("Dialog");
    auto& close = world->create("Dim", &dialog.transform()).addComponent<OnPointerClickCloseDialog>();
    close.onPointerClick({});
    EXPECT_FALSE(dialog.activeSelf());
}

}  // namespace

namespace {

TEST(Calibration, TappingAlongInTheDialogSetsAndStoresTheLatency) {
    Menu m;
    sb::GameObject& go = m.world->create("Calibration");
    auto& cal = go.addComponent<AudioCalibration>();
    cal.bpm = 120;
    cal.taps = 8;
    auto& status = m.world->create("Status", &go.transform()).addComponent<sb::Text>();
    cal.txtStatus = &status;
    m.steps(1);
    cal.startCalibration();
    EXPECT_TRUE(cal.running());
    // Clicks every 30 frames after a 30-frame breath; each tap three frames (50 ms) after its click.
    int clicksSeen = 0;
    // The eight taps fall at frames 33, 63 and so on up to 243, well within these 480 frames; the
    // bound keeps a calibration that does not end from hanging the test.
    for (int f = 0; f < 60 * 8 && cal.running(); ++f) {
        m.steps(1);
        if (f >= 33 && (f - 33) % 30 == 0) {
            cal.tapBeat();
            ++clicksSeen;
        }
    }
    EXPECT_FALSE(cal.running());
    // Eight also shows that the last tap ended it, since a ninth would have come at frame 273.
    EXPECT_EQ(clicksSeen, 8);
    EXPECT_NEAR(AudioCalibration::currentLatencyMs(), 50, 17) << "within a frame of the taps' lateness";
    const auto settings = sb::Settings::fromFile(sb::writableDir() / "settings.json");
    // The default of -999 cannot match the measured latency, so a missing key fails here.
    EXPECT_DOUBLE_EQ(settings.getDouble("audio.latency_ms", -999), AudioCalibration::currentLatencyMs());
    // The latency is not tied to this world and would outlive it, so it goes back to 0 for the
    // tests that follow.
    AudioCalibration::applyLatencyMs(0);
}

}  // namespace
