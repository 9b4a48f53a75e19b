// The app sent away and brought back, through real SDL events: on SDL's queue for a headless and a
// window run, as the phone's system sends them.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <functional>
#include <map>

#include "engine/audio/audio.h"
#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/host/app_lifecycle.h"
#include "engine/host/host.h"
#include "engine/input/input.h"
#include "engine/services/preferences.h"
#include "engine/time/clock.h"

namespace sb {
namespace {

SDL_Event appEvent(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

SDL_Event finger(Uint32 type, float x = 0.5f, float y = 0.5f) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 3;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

struct EventsRunning {
    EventsRunning() { SDL_InitSubSystem(SDL_INIT_EVENTS); }
    ~EventsRunning() {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
};

// A world playing a long silent song, with what happened to the clock and the music at each frame.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        Audio& audio = Audio::of(*w);
        audio.useBackend(std::make_unique<VirtualAudioBackend>());
        music = &w->create("music").addComponent<AudioSource>();
        music->setClip(AudioClip::makeSilent(600));
        music->play();
        AppLifecycle::of(*w).onSuspend([this] { ++saved; });
        AppLifecycle::of(*w).onLowMemory([this] { ++lowMemory; });
    }
    // Game time minus music time: constant while the two are in step.
    double gap() { return w->clock().time() - music->time(); }

    WorldScope w;
    AudioSource* music = nullptr;
    int saved = 0;
    int lowMemory = 0;
};

TEST_F(Lifecycle, HeadlessRunPausesWaitsForATapAndResumesInStep) {
    EventsRunning events;
    // frame -> events pushed after it
    std::map<std::int64_t, std::vector<SDL_Event>> script = {
        {30, {appEvent(SDL_APP_WILLENTERBACKGROUND), appEvent(SDL_APP_DIDENTERBACKGROUND)}},
        {90, {appEvent(SDL_APP_WILLENTERFOREGROUND), appEvent(SDL_APP_DIDENTERFOREGROUND)}},
        {120, {finger(SDL_FINGERDOWN)}},
        {122, {finger(SDL_FINGERUP)}},
        {150, {appEvent(SDL_APP_LOWMEMORY)}},
    };
    std::map<std::int64_t, double> gameTime, musicTime;
    std::map<std::int64_t, AppState> state;
    bool pointerSeen = false;
    HeadlessOptions o;
    o.frames = 180;
    o.onFrame = [&](std::int64_t f) {
        gameTime[f] = w->clock().time();
        musicTime[f] = music->time();
        state[f] = AppLifecycle::of(*w).state();
        pointerSeen = pointerSeen || input().touchCount() > 0;
        if (auto it = script.find(f); it != script.end())
            for (SDL_Event e : it->second) SDL_PushEvent(&e);
    };
    const double gapBefore = [&] {
        HeadlessOptions one;
        one.frames = 1;
        runHeadless(one);
        return gap();
    }();
    runHeadless(o);
    const AppLifecycle& life = AppLifecycle::of(*w);

    EXPECT_EQ(state[20], AppState::Active);
    EXPECT_EQ(state[60], AppState::Suspended);
    EXPECT_EQ(state[100], AppState::WaitingForTap) << "back in view, the game waits for a tap";
    EXPECT_EQ(state[130], AppState::Active);
    EXPECT_EQ(life.suspends(), 1) << "two background events are one suspension";
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(lowMemory, 1);
    // Nothing moves from the frame after the background event until the tap.
    EXPECT_DOUBLE_EQ(gameTime[35], gameTime[119]);
    EXPECT_DOUBLE_EQ(musicTime[35], musicTime[119]);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_GT(gameTime[180], gameTime[121] + 0.9);
    EXPECT_NEAR(gap(), gapBefore, 1e-9) << "music and game clock carry on from the same moment";
    EXPECT_FALSE(pointerSeen) << "the resuming tap is not game input";
}

TEST_F(Lifecycle, FocusLossOnTheDesktopAndTapsWhileAway) {
    AppLifecycle& life = AppLifecycle::of(*w);
    struct Step {
        SDL_Event event;
        bool usedUp;
        AppState after;
    };
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    SDL_Event buttonUp = button;
    buttonUp.type = SDL_MOUSEBUTTONUP;
    const Step steps[] = {
        {finger(SDL_FINGERDOWN), false, AppState::Active},  // plain play
        {finger(SDL_FINGERUP), false, AppState::Active},
        {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), false, AppState::Suspended},
        {button, true, AppState::Suspended},  // a click while away resumes nothing
        {buttonUp, true, AppState::Suspended},
        {windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), false, AppState::WaitingForTap},
        {finger(SDL_FINGERMOTION), true, AppState::WaitingForTap},
        {windowEvent(SDL_WINDOWEVENT_MINIMIZED), false, AppState::Suspended},  // away again before the tap
        {windowEvent(SDL_WINDOWEVENT_RESTORED), false, AppState::WaitingForTap},
        {button, true, AppState::Active},
        {finger(SDL_FINGERMOTION), true, AppState::Active},  // the resuming press is used up to its release
        {buttonUp, true, AppState::Active},
        {finger(SDL_FINGERDOWN), false, AppState::Active},
    };
    int i = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(life.handleSdlEvent(s.event), s.usedUp) << "step " << i;
        EXPECT_EQ(life.state(), s.after) << "step " << i;
        ++i;
    }
    EXPECT_EQ(life.suspends(), 1);
    EXPECT_FALSE(w->clock().paused());
    EXPECT_TRUE(music->isPlaying());
}

// A music source the game had paused itself stays paused after the app comes back.
TEST_F(Lifecycle, ResumeLeavesWhatTheGameHadPausedAlone) {
    AudioSource& effect = w->create("effect").addComponent<AudioSource>();
    effect.setClip(AudioClip::makeSilent(5));
    effect.play();
    effect.pause();
    w->clock().setPaused(false);
    AppLifecycle& life = AppLifecycle::of(*w);
    life.suspend("test");
    EXPECT_TRUE(music->isPaused());
    life.foreground();
    life.resume();
    EXPECT_TRUE(music->isPlaying());
    EXPECT_TRUE(effect.isPaused());
}

TEST_F(Lifecycle, WindowRunStopsDrawingInTheBackgroundAndResumesOnATap) {
    double t = 0;
    WindowOptions o;
    o.offscreen = true;
    o.width = 36;
    o.height = 64;
    int awayLoops = 0;
    o.now = [&] {
        // While away the host still pumps events; after a few loops the system brings the app back.
        if (AppLifecycle::of(*w).backgrounded() && ++awayLoops == 10) {
            SDL_Event fg = appEvent(SDL_APP_DIDENTERFOREGROUND);
            SDL_PushEvent(&fg);
        }
        return t += 1.0 / 60;
    };
    std::int64_t framesAtBackground = -1, framesAtReturn = -1;
    double gameAtBackground = 0;
    double gapBefore = 0;
    int loops = 0;
    WindowHost* hostPtr = nullptr;
    o.quitWhen = [&] {
        // Called after the updates of each loop.
        ++loops;
        if (loops == 20) {
            gapBefore = gap();
            gameAtBackground = w->clock().time();
            framesAtBackground = hostPtr->framesRendered();
            for (Uint32 type : {SDL_APP_WILLENTERBACKGROUND, SDL_APP_DIDENTERBACKGROUND}) {
                SDL_Event e = appEvent(type);
                SDL_PushEvent(&e);
            }
        }
        return w->clock().frameCount() >= 80;
    };
    o.onEvent = [&](const SDL_Event& e) {
        if (e.type == SDL_APP_DIDENTERFOREGROUND) {
            framesAtReturn = hostPtr->framesRendered();
            EXPECT_DOUBLE_EQ(w->clock().time(), gameAtBackground) << "no game time passed while away";
            SDL_Event down = finger(SDL_FINGERDOWN);
            SDL_Event up = finger(SDL_FINGERUP);
            SDL_PushEvent(&down);
            SDL_PushEvent(&up);
        }
    };
    WindowHost host(o);
    hostPtr = &host;
    ASSERT_EQ(host.run(), 0);
    EXPECT_GE(awayLoops, 10);
    // The loop that sent the app away still draws its frame; none after it until the return.
    EXPECT_EQ(framesAtReturn, framesAtBackground + 1) << "nothing is drawn while the app is away";
    EXPECT_EQ(AppLifecycle::of(*w).state(), AppState::Active);
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_NEAR(gap(), gapBefore, 1e-9);
    EXPECT_EQ(input().touchCount(), 0) << "the resuming tap did not reach the game";
}

// The preference file holds everything once the app is suspended (no journal left to replay).
TEST(LifecycleSave, SuspendFlushesThePreferenceFile) {
    const auto dir = std::filesystem::path(SKYBEAT_BINARY_DIR) / "test-host" / "lifecycle-prefs";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "prefs.db";
    ScopedPreferences prefs(std::make_unique<SqlitePreferenceStore>(file));
    preferences().setInt("score", 42);
    WorldScope w;
    AppLifecycle::of(*w).suspend("test");
    std::error_code ec;
    const auto wal = std::filesystem::path(file.string() + "-wal");
    if (std::filesystem::exists(wal, ec)) {
        EXPECT_EQ(std::filesystem::file_size(wal, ec), 0u);
    }
    EXPECT_EQ(preferences().getInt("score"), 42);
}

}  // namespace
}  // namespace sb
