/*
 * Gives interface tests a complete scene in which time, network, ads and stored settings are under
 * their control. SetUp replaces the global services first, then the test calls build, which
 * creates the components that use them and runs one frame. From there a test moves time with step
 * or seconds, touches buttons with tap and reads results from the interface, the ad provider and
 * the recorded events. TearDown puts the global services back.
 */
#pragma once
// The gameplay interface from its real prefab, with a music player on a small catalog of silent songs,
// the scripted ad network, a memory analytics service and an in-memory preference store.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/services/ads.h"
#include "engine/services/analytics.h"
#include "engine/services/device_info.h"
#include "engine/host/local_ads.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/time/clock.h"
#include "engine/ui/button.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/util.h"
#include "game/frontend/sound_manager.h"
#include "game/run/run_setup.h"
#include "game/services/ad_controller.h"
#include "game/services/mobile_reward_video_ad.h"
#include "game/ui/item_song.h"
#include "game/ui/ui_game_play_controller.h"
#include "support/music_player.h"

// The raw pointers do not own anything: events and ads belong to the installed services and are
// invalid after TearDown, the others belong to objects in the world. prefs is declared before
// world and so outlives it, which lets components still reach the preferences while they are
// destroyed.
struct UiFixture : ::testing::Test {
    static constexpr double kStep = 1.0 / 60;

    sb::ScopedPreferences prefs;
    sb::WorldScope world;
    std::unique_ptr<sb::AnalyticsService> previousAnalytics;
    std::unique_ptr<sb::AdsProvider> previousAds;
    std::unique_ptr<sb::DeviceInfo> previousDevice;
    sb::MemoryAnalytics* events = nullptr;
    sb::ScriptedAdsProvider* ads = nullptr;
    SoundManager* sound = nullptr;
    UIGamePlayController* ui = nullptr;
    AdController* adController = nullptr;

    void SetUp() override {
        registerRunComponents();
        // Util keeps its values in statics such as sceneLoad, which would otherwise leak from one
        // test into the next.
        Util::resetForTests();
        sb::input().setScreenSize({1080, 1920});
        auto a = std::make_unique<sb::MemoryAnalytics>();
        events = a.get();
        previousAnalytics = sb::installAnalytics(std::move(a));
        sb::AdsSettings s;
        s.appId = "app";
        s.interstitialUnit = "inter";
        s.rewardedUnit = "rewarded";
        s.bannerUnit = "banner";
        s.loadSeconds = 0.5;
        auto p = std::make_unique<sb::ScriptedAdsProvider>(s, [] { return sb::world().clock().unscaledTime(); });
        ads = p.get();
        previousAds = sb::installAds(std::move(p));
        // Besides setting a known state, this first call is the one that saves the original device
        // info for TearDown.
        setInternet(true);
    }

    void TearDown() override {
        sb::installAnalytics(std::move(previousAnalytics));
        sb::installAds(std::move(previousAds));
        if (previousDevice) sb::installDeviceInfo(std::move(previousDevice));
    }

    void setInternet(bool on) {
        auto d = std::make_unique<sb::LocalDeviceInfo>();
        d->setReachability(on ? sb::Reachability::ReachableViaLocalAreaNetwork : sb::Reachability::NotReachable);
        auto prev = sb::installDeviceInfo(std::move(d));
        // Only the first replaced object is the original. On later calls prev is a device made
        // here, and it is dropped at the end of the call.
        if (!previousDevice) previousDevice = std::move(prev);
    }

    // Catalog entries 0..n-1 with silent clips of 120 s, names "Song k".
    SoundManager& makeSound(int n = 6) {
        std::vector<Song> songs;
        for (int id = 0; id < n; ++id) {
            Song s;
            // The id equals the index, so tests can use one number for both.
            s.Id_Song = id;
            s.Name_Song = "Song " + std::to_string(id);
            s.Time_Start = 0;
            s.Time_End = 100;
            s.Audio_Song = sb::AudioClip::makeSilent(120);
            songs.push_back(s);
        }
        sound = &support::makeMusicPlayer(*world, std::move(songs));
        return *sound;
    }

    // Builds the scene: music player, ad components and the interface prefab; one frame starts them.
    void build(int musicPlay = 0, bool withAds = true) {
        // A test may call makeSound itself beforehand to change songs or the player; that player
        // is then kept.
        if (!sound) makeSound();
        // The chosen song is stored before the prefab is created, because the interface already
        // depends on it after its first frame.
        PlayerPrefsController::MusicPlay(musicPlay);
        if (withAds) {
            adController = &world->create("AdController").addComponent<AdController>();
            world->create("MobileRewardVideoAd").addComponent<MobileRewardVideoAd>();
        }
        world->instantiate(sb::Assets::prefab("prefabs/ui_gameplay.json"));
        step();
        // Read after the step, since the interface is started by that frame.
        ui = UIGamePlayController::Instance();
        // A failed assertion here returns from build alone; the test body would carry on with a
        // null ui.
        ASSERT_NE(ui, nullptr);
    }

    void step(int n = 1) {
        for (int k = 0; k < n; ++k) world->step(kStep);
    }
    // Rounds to the nearest frame, so 1.95 s is 117 frames and a further 0.1 s is 6.
    void seconds(double s) { step(static_cast<int>(std::lround(s / kStep))); }

    // An empty reference counts as not shown, and so does an object whose parent is hidden.
    static bool shown(const sb::Ref<sb::GameObject>& go) { return go && go->activeInHierarchy(); }

    // A touch on the centre of an object's rectangle, through the pointer, as a player's finger.
    void tap(sb::GameObject& go) {
        auto* r = go.getComponent<sb::RectTransform>();
        ASSERT_NE(r, nullptr) << go.name;
        const sb::Vec4 b = r->screenBounds();
        // The bounds hold two opposite corners, x and y then z and w, so the centre is their
        // average.
        const sb::Vec2 c{(b.x + b.z) * 0.5f, (b.y + b.w) * 0.5f};
        // Press and release get a frame each, so a tap costs two frames of game time. The object
        // must have been laid out already, or its bounds are not yet right.
        sb::input().contactDown(sb::Input::kMouseContact, c);
        step();
        sb::input().contactUp(sb::Input::kMouseContact, c);
        step();
    }

    std::vector<std::string> eventNames() const {
        std::vector<std::string> out;
        for (const auto& e : events->events()) out.push_back(e.name);
        return out;
    }
    // Returns null if no such event was sent. The pointer leads into the service's own list, so
    // use it before anything else is sent, as a growing list may move its elements.
    const sb::AnalyticsEvent* lastEvent(const std::string& name) const {
        const sb::AnalyticsEvent* found = nullptr;
        for (const auto& e : events->events())
            if (e.name == name) found = &e;
        return found;
    }
};
