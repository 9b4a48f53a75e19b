#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "engine/audio/audio.h"
#include "engine/base/log.h"
#include "engine/core/world.h"
#include "engine/host/demo_scene.h"
#include "engine/host/frame_interpolation.h"
#include "engine/host/host.h"
#include "engine/input/input.h"
#include "engine/render/display.h"
#include "engine/render/render.h"
#include "engine/time/clock.h"

namespace sb {
namespace {

namespace fs = std::filesystem;

fs::path freshDir(const std::string& name) {
    fs::path p = fs::path(SKYBEAT_BINARY_DIR) / "test-host" / name;
    fs::remove_all(p);
    return p;
}

HeadlessOptions run(int frames) {
    HeadlessOptions o;
    o.frames = frames;
    return o;
}

TEST(FixedStepperTable, StepsClampSnapAndRunAhead) {
    const double s = 1.0 / 60;
    struct Case {
        const char* what;
        std::vector<double> frames;
        std::vector<int> steps;
        std::vector<double> alphas;  // where "now" lies between the last two updates after each frame
    } cases[] = {
        {"one step per 60 Hz frame", {s, s, s, s}, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"jittery vsync snaps to whole steps", {s * 1.02, s * 0.98, s * 1.01, s * 0.99}, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"120 Hz: a step, then the frame between", {s / 2, s / 2, s / 2, s / 2}, {1, 0, 1, 0}, {0.5, 1, 0.5, 1}},
        {"30 Hz: two per frame", {2 * s, 2 * s}, {2, 2}, {1, 1}},
        {"a stall counts as 0.25 s", {2.0, s}, {15, 1}, {1, 1}},
        {"zero and negative deltas", {0, -1, s}, {0, 0, 1}, {1, 1, 1}},
        {"leftovers carry", {0.01, 0.01, 0.01}, {1, 1, 0}, {0.6, 0.2, 0.8}},
    };
    for (const auto& c : cases) {
        FixedStepper st(s, 0.25);
        std::vector<int> got;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            got.push_back(st.advance(c.frames[i]));
            EXPECT_NEAR(st.alpha(), c.alphas[i], 1e-9) << c.what << " frame " << i;
            EXPECT_LT(st.residual(), s) << c.what;
            EXPECT_GE(st.residual(), 0) << c.what;
        }
        EXPECT_EQ(got, c.steps) << c.what;
    }
}

TEST(DriftCorrection, ClosesTheGapGentlyAndFasterAfterAStall) {
    const double s = 1.0 / 60;
    struct Case {
        double drift, expected;
    } cases[] = {
        {0.0, 0.0},
        {0.005, 0.0005},        // a tenth of the gap per frame
        {0.05, 0.05 * s},       // ...at most 5 % of the frame
        {-0.05, -0.05 * s},
        {0.5, 0.5 * s},         // over 0.1 s: up to 50 %
        {-2.0, -0.5 * s},
        {std::nan(""), 0.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(driftCorrection(c.drift, s), c.expected, 1e-12) << c.drift;
}

// A moved object is shown between its last two updates and put back exactly; new objects, teleports
// and objects that did not move are left alone.
TEST(FrameInterpolation, BlendsMovedObjectsAndRestoresThemExactly) {
    WorldScope w;
    auto& mover = w->create("mover");
    auto& child = w->create("child", &mover.transform());
    auto& still = w->create("still");
    auto& jumper = w->create("jumper");
    child.transform().setLocalPosition({0, 1, 0});
    still.transform().setLocalPosition({5, 0, 0});
    FrameInterpolator blend(*w);

    blend.capturePrevious();
    mover.transform().setLocalPosition({0.3f, 0, 0.1f});
    mover.transform().setLocalEulerAngles({0, 90, 0});
    jumper.transform().setLocalPosition({0, 0, 40});  // placed far away in one update
    auto& born = w->create("born");                   // made during the update
    born.transform().setLocalPosition({1, 1, 1});
    blend.captureCurrent();
    const Quat exact = mover.transform().localRotation();

    EXPECT_EQ(blend.apply(0.5f), 1);
    EXPECT_NEAR(mover.transform().localPosition().x, 0.15f, 1e-6);
    EXPECT_NEAR(mover.transform().localEulerAngles().y, 45.f, 1e-3);
    // Children follow their blended parent.
    EXPECT_NEAR(child.transform().position().x, 0.15f, 1e-6);
    EXPECT_EQ(jumper.transform().localPosition(), Vec3(0, 0, 40));
    EXPECT_EQ(born.transform().localPosition(), Vec3(1, 1, 1));
    EXPECT_EQ(still.transform().localPosition(), Vec3(5, 0, 0));
    blend.restore();
    EXPECT_EQ(mover.transform().localPosition(), Vec3(0.3f, 0, 0.1f));
    EXPECT_EQ(mover.transform().localRotation(), exact);  // bit for bit: gameplay never sees a blend

    // At the update itself nothing is blended; a frame without an update blends again from the same pair.
    EXPECT_EQ(blend.apply(1.f), 0);
    EXPECT_EQ(blend.apply(0.25f), 1);
    blend.restore();

    // A destroyed object is skipped, and a pair taken across an update that moved nothing blends nothing.
    w->destroy(mover);
    w->step(1.0 / 60);
    EXPECT_EQ(blend.apply(0.5f), 0);
    blend.capturePrevious();
    blend.captureCurrent();
    EXPECT_EQ(blend.apply(0.5f), 0);

    // Updates that move, rest, move again: poses kept from earlier captures stay true.
    struct Update {
        float x;        // where the update leaves `still`; NAN: it does not touch it
        int blended;    // objects apply(0.5) moves
        float shownX;   // where it shows `still` meanwhile
    };
    const Update updates[] = {{6, 1, 5.5f}, {NAN, 0, 6}, {NAN, 0, 6}, {7, 1, 6.5f}, {7, 0, 7}, {5, 1, 6}};
    for (const Update& u : updates) {
        blend.capturePrevious();
        if (!std::isnan(u.x)) still.transform().setLocalPosition({u.x, 0, 0});
        blend.captureCurrent();
        EXPECT_EQ(blend.apply(0.5f), u.blended) << u.shownX;
        EXPECT_FLOAT_EQ(still.transform().localPosition().x, u.shownX);
        blend.restore();
    }
}

TEST(Headless, RunsFramesUntilCountPredicateOrQuit) {
    {
        WorldScope w;
        auto r = runHeadless(run(90));
        EXPECT_EQ(r.frames, 90);
        EXPECT_EQ(w->clock().frameCount(), 90);
        EXPECT_NEAR(w->clock().time(), 1.5, 1e-9);
        EXPECT_EQ(input().screenSize(), Vec2(540, 960));
        EXPECT_TRUE(r.error.empty());
    }
    {
        WorldScope w;
        std::int64_t seen = 0;
        auto o = run(1000);
        o.until = [&] { return w->clock().time() >= 0.5 - 1e-9; };
        o.onFrame = [&](std::int64_t f) { seen = f; };
        auto r = runHeadless(o);
        EXPECT_TRUE(r.stoppedByPredicate);
        EXPECT_EQ(r.frames, 30);
        EXPECT_EQ(seen, 30);
    }
    {
        WorldScope w;
        auto o = run(100);
        o.onFrame = [](std::int64_t f) {
            if (f == 7) requestQuit();
        };
        auto r = runHeadless(o);
        EXPECT_TRUE(r.quit);
        EXPECT_EQ(r.frames, 7);
        EXPECT_EQ(runHeadless(run(3)).frames, 3);  // a new run starts without the old request
    }
    WorldScope w;
    EXPECT_THROW(HeadlessHost(run(0)), std::invalid_argument);
    auto zeroStep = run(1);
    zeroStep.step = 0;
    EXPECT_THROW(HeadlessHost{zeroStep}, std::invalid_argument);
}

TEST(Headless, WritesEveryNthFrameAsPng) {
    WorldScope w;
    registerDemoScene(0);
    w->loadSceneNow(0);
    fs::path dir = freshDir("frames");
    auto o = run(7);
    o.framesDir = dir.string();
    o.renderEvery = 3;
    o.width = 90;
    o.height = 160;
    auto r = runHeadless(o);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.framesWritten, 2);
    EXPECT_TRUE(fs::exists(dir / "frame_000003.png"));
    EXPECT_TRUE(fs::exists(dir / "frame_000006.png"));
    EXPECT_FALSE(fs::exists(dir / "frame_000007.png"));
    auto png = Texture::load((dir / "frame_000006.png").string());
    EXPECT_EQ(png->width, 90);
    EXPECT_EQ(png->height, 160);
}

TEST(DemoScene, TheCubeCrossesTheTriggerGate) {
    WorldScope w;
    registerDemoScene(3);
    w->loadSceneNow(3);
    ASSERT_NE(Camera::main(), nullptr);
    EXPECT_EQ(Camera::main()->gameObject().tag, "MainCamera");
    auto* puff = w->find("Gate")->getComponent<ParticleSystem>();
    ASSERT_NE(puff, nullptr);
    int puffs = 0;
    auto o = run(180);
    o.onFrame = [&](std::int64_t) { puffs += puff->particleCount() > 0; };
    runHeadless(o);
    EXPECT_GT(puffs, 0);  // a trigger entry emitted the gate's particles
    EXPECT_NE(w->find("Mover")->transform().position().x, 0.f);
}

TEST(Headless, AnUnusableFramesFolderIsReportedAndTheRunGoesOn) {
    WorldScope w;
    fs::path dir = freshDir("blocked");
    fs::create_directories(dir);
    std::ofstream(dir / "file") << "x";
    log::Capture log;
    auto o = run(5);
    o.framesDir = (dir / "file" / "frames").string();
    auto r = runHeadless(o);
    EXPECT_EQ(r.frames, 5);
    EXPECT_EQ(r.framesWritten, 0);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(log.containsAt(log::Level::Error, "frames folder"));
}

// The window loop on an offscreen context with a scripted clock: updates follow the time, rendering
// follows the loop.
TEST(WindowLoop, FixedUpdatesDecoupledFromFramesWithStallClamp) {
    WorldScope w;
    registerDemoScene(0);
    w->loadSceneNow(0);
    const double s = 1.0 / 60;
    std::vector<double> times = {0, s, 2 * s, 3 * s, 3 * s + 2.0, 3 * s + 2.0 + s / 2, 3 * s + 2.0 + s};
    std::size_t next = 0;
    WindowOptions o;
    o.offscreen = true;
    o.width = 90;
    o.height = 160;
    o.maxFrames = static_cast<std::int64_t>(times.size()) - 1;
    o.now = [&] { return times[std::min(next++, times.size() - 1)]; };
    WindowHost host(o);
    ASSERT_EQ(host.run(), 0);
    EXPECT_EQ(host.framesRendered(), 6);
    EXPECT_EQ(host.updates(), 1 + 1 + 1 + 15 + 1 + 0);  // the half-step frames: one ahead, one between
    EXPECT_EQ(w->clock().frameCount(), host.updates());
    ASSERT_NE(host.display(), nullptr);
    EXPECT_EQ(input().screenSize(), Vec2(90, 160));
}

namespace {

// An audio device that plays on a wall clock of the test's: it moves when the test says time passed
// for it (a stopped process stops it too; a starved game thread does not).
class WallDevice final : public AudioBackend {
public:
    const char* name() const override { return "wall device"; }
    VoiceId play(const std::shared_ptr<const AudioClip>&, double from, const VoiceParams&) override {
        at = from;
        return 1;
    }
    void stop(VoiceId) override {}
    void pause(VoiceId) override {}
    void resume(VoiceId) override {}
    void seek(VoiceId, double seconds) override { at = seconds; }
    void setParams(VoiceId, const VoiceParams&) override {}
    bool alive(VoiceId) const override { return true; }
    std::optional<double> heardPosition(VoiceId) const override { return at; }
    double at = 0;
};

struct StallCase {
    const char* what;
    double stall;       // seconds of each stall
    int count;          // stalls, one frame apart
    bool deviceStops;   // the device stops with the game (the whole process was stopped)
};

}  // namespace

// The window loop keeps the game clock on the heard music through stalls of the whole process
// (SIGSTOP) or of the game alone: whatever the gap, it is closed within about two seconds.
TEST(WindowLoop, FollowsTheMusicThroughStalls) {
    const StallCase cases[] = {
        {"process stopped for 2 s", 2.0, 1, true},
        {"game thread stalled for 2 s", 2.0, 1, false},
        {"process starved: 30 stops of 0.3 s", 0.3, 30, true},
        {"game thread starved: 30 stalls of 0.3 s", 0.3, 30, false},
    };
    const double s = 1.0 / 60;
    for (const StallCase& c : cases) {
        WorldScope w;
        auto device = std::make_unique<WallDevice>();
        WallDevice* dev = device.get();
        Audio& audio = Audio::of(*w);
        audio.useBackend(std::move(device));
        auto& music = w->create("music").addComponent<AudioSource>();
        music.setClip(AudioClip::makeSilent(600.0, "song"));
        music.play();

        const int before = 120, after = 300;  // frames of normal play around the stalls
        int frame = 0;
        double t = 0;
        bool started = false;
        double lastStall = 0;
        WindowOptions o;
        o.offscreen = true;
        o.width = 36;
        o.height = 64;
        o.interpolate = false;
        o.maxFrames = before + c.count + after;
        o.clockDrift = [&audio] { return audio.clockDrift(); };
        o.now = [&] {
            if (!started) {
                started = true;
                return t;
            }
            const bool stall = frame >= before && frame < before + c.count;
            const double d = stall ? c.stall : s;
            t += d;
            if (!stall || !c.deviceStops) dev->at += d;
            if (stall) lastStall = t;
            ++frame;
            return t;
        };
        double gap = 0, worstLate = 0, lastOff = 0;
        o.quitWhen = [&] {
            // The music as the game expects it: played from 0 at the first update.
            gap = dev->at - w->clock().unscaledTime();
            if (std::fabs(gap) > 0.02) lastOff = t;
            if (t > lastStall + 2.5 && lastStall > 0) worstLate = std::max(worstLate, std::fabs(gap));
            return false;
        };
        WindowHost host(o);
        ASSERT_EQ(host.run(), 0) << c.what;
        EXPECT_LT(std::fabs(gap), s) << c.what;
        EXPECT_LT(worstLate, 0.02) << c.what << ": still off 2.5 s after the last stall";
        EXPECT_LT(lastOff - lastStall, 2.5) << c.what << ": last off " << lastOff << " s, last stall " << lastStall << " s";
    }
}

TEST(WindowLoop, PredicateQuitRequestAndWindowCloseEndTheLoop) {
    WorldScope w;
    double t = 0;
    WindowOptions o;
    o.offscreen = true;
    o.width = 36;
    o.height = 64;
    o.now = [&] { return t += 1.0 / 60; };
    o.quitWhen = [&] { return w->clock().frameCount() >= 10; };
    WindowHost byPredicate(o);
    EXPECT_EQ(byPredicate.run(), 0);
    EXPECT_EQ(byPredicate.updates(), 10);
    EXPECT_EQ(byPredicate.framesRendered(), 9);  // the loop ends before drawing the frame that quit

    o.quitWhen = [&] {
        if (w->clock().frameCount() == 15) requestQuit();
        return false;
    };
    WindowHost byRequest(o);
    EXPECT_EQ(byRequest.run(), 0);
    EXPECT_EQ(byRequest.updates(), 5);

    // A window close (SDL_QUIT) ends the loop at the next event pump.
    o.quitWhen = [] {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        return false;
    };
    o.maxFrames = 1000;
    WindowHost byClose(o);
    EXPECT_EQ(byClose.run(), 0);
    EXPECT_EQ(byClose.framesRendered(), 1);
}

TEST(Letterbox, KeepsThePortraitAspectInAnyWindow) {
    struct Case {
        int w, h;
        Viewport v;
    } cases[] = {
        {540, 960, {0, 0, 540, 960}},     // exact
        {1080, 1920, {0, 0, 1080, 1920}}, // same aspect, larger
        {1920, 1080, {656, 0, 608, 1080}}, // landscape: bars left and right
        {540, 1200, {0, 120, 540, 960}},  // taller: bars top and bottom
        {0, 0, {0, 0, 1, 1}},             // minimised
    };
    for (const auto& c : cases) {
        Viewport v = letterbox(c.w, c.h, 540, 960);
        EXPECT_EQ(std::tie(v.x, v.y, v.width, v.height), std::tie(c.v.x, c.v.y, c.v.width, c.v.height)) << c.w << "x" << c.h;
    }
    // Phones taller than 16:9 are filled down to the tallest aspect; only taller still gets bars.
    const Case phones[] = {
        {1080, 2160, {0, 0, 1080, 2160}},  // 9:18
        {1080, 2340, {0, 0, 1080, 2340}},  // 9:19.5
        {1080, 2400, {0, 0, 1080, 2400}},  // 9:20
        {1080, 2800, {0, 140, 1080, 2520}},  // past 9:21: bars top and bottom
        {1920, 1080, {656, 0, 608, 1080}},   // wider than 9:16 is still letterboxed
    };
    for (const auto& c : phones) {
        Viewport v = letterbox(c.w, c.h, 540, 960, 9.0 / 21.0);
        EXPECT_EQ(std::tie(v.x, v.y, v.width, v.height), std::tie(c.v.x, c.v.y, c.v.width, c.v.height)) << c.w << "x" << c.h;
    }
}

TEST(Letterbox, WindowPointsMapToFramePixels) {
    // A 960 x 540 point window on a 2x display, the frame 540 x 960 in the middle.
    const Vec2 window{960, 540}, drawable{1920, 1080}, frame{540, 960};
    const Viewport v = letterbox(1920, 1080, 540, 960);
    auto map = [&](Vec2 p) { return windowToFrame(p, window, drawable, v, frame); };
    Vec2 topLeft = map({v.x / 2.f, 0});
    EXPECT_NEAR(topLeft.x, 0, 1e-3);
    EXPECT_NEAR(topLeft.y, 0, 1e-3);
    Vec2 centre = map({480, 270});
    EXPECT_NEAR(centre.x, 270, 1e-3);
    EXPECT_NEAR(centre.y, 480, 1e-3);
    EXPECT_LT(map({10, 270}).x, 0);  // in the left bar
}

}  // namespace
}  // namespace sb
