// Offscreen frames of the gameplay scene at fixed moments of a run, one run per look: each frame must
// show a picture, the runner in the lower middle, and the sky in the look's fog colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/host/engine_setup.h"
#include "engine/render/mesh_renderer.h"
#include "engine/services/preferences.h"
#include "game/player/control_player.h"
#include "game/player/figure_animator.h"
#include "game/register_components.h"
#include "game/run/headless_run.h"
#include "support/run_frames.h"

namespace {

using support::Rgb;

// Sum of the three channel differences, not a straight-line distance. With the limit of 40 in
// shareNear, {140, 200, 240} still counts as {126, 207, 255}, since 14 + 7 + 15 = 36.
int distance(const Rgb& a, const Rgb& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// Share of the frame within a small distance of `c`; under the HUD's top shade (the top 410 of 1920
// rows, half black) the colour is looked for as the shade darkens it.
double shareNear(const support::Frame& img, const Rgb& c) {
    // Integer halves, so {126, 207, 255} is looked for as {63, 103, 127} in the shaded rows.
    const Rgb shaded{c.r / 2, c.g / 2, c.b / 2};
    // Scales the shade's height to the frame: 205 rows of a 960-row frame. The product comes first
    // because img.h / 1920 alone would be 0 for any frame shorter than 1920.
    const int shadeRows = img.h * 410 / 1920;
    long n = 0;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) n += distance(img.at(x, y), y < shadeRows ? shaded : c) <= 40;
    return static_cast<double>(n) / static_cast<double>(img.px.size());
}

// Indexed by look number minus one. The first and third colours are only 68 apart, so a pixel
// between them such as {151, 198, 255} is within 40 of both; the test therefore ranks the shares
// and does not expect the other looks to have none.
const std::array<Rgb, 3> kFog = {Rgb{126, 207, 255}, Rgb{255, 202, 167}, Rgb{176, 189, 255}};

class Screenshot : public ::testing::TestWithParam<int> {};

// The run comes first and the frames are judged afterwards from the PNG files it left. What exists
// only while the world is alive (pose names, leg angles, the option in use) is gathered by onStep.
TEST_P(Screenshot, FramesShowTheRunnerAndTheLooksSky) {
    const int option = GetParam();
    // Each look has its own folder, so the frames of one parameter are never read as those of
    // another.
    const support::RunFolder folder(std::filesystem::path("screenshots") / ("option" + std::to_string(option)));
    const std::filesystem::path& out = folder.path();
    sb::preferences().setInt("option", option);

    // The run lasts 5 s, 300 frames at 60 Hz, so the moments are frames 90, 180 and 270; the next,
    // 360, lies past the end.
    constexpr int kEvery = 90;  // frames at 1.5 s, 3 s, 4.5 s
    // The option is noted at each captured frame rather than taken from the parameter, so a frame
    // is judged by the look stored at that moment even if the run changes it.
    std::map<std::int64_t, int> lookAt;  // frame -> option in use
    bool dressed = false;
    // Borrowed from the running world and used only inside onStep; it must not be followed once
    // runHeadless has returned.
    FigureAnimator* figure = nullptr;
    std::set<std::string> poses;
    // The limits start inside out so that the first sample sets both. With no sample at all, legHi
    // - legLo is hugely negative and the swing check fails rather than passing unnoticed.
    float legLo = 1e9f, legHi = -1e9f;  // left leg swing, degrees about x
    RunOptions o;
    o.song = 3;
    o.seed = 5;
    o.autoplay = AutoplayMode::Win;
    o.maxSeconds = 5;
    o.framesDir = out.string();
    o.frameEvery = kEvery;
    o.onStep = [&](std::int64_t frame) {
        ControlPlayer* player = ControlPlayer::Instance();
        // The player may not exist in the first steps, so this is tried on each step until a
        // figure is found, and then never again.
        if (!dressed && player) {
            if (auto* fig = player->gameObject().getComponentInChildren<FigureAnimator>(true)) {
                // The figure must wear the test colours and not the stored skin choice, because
                // findRunner has to pick it out of the picture by its pixels.
                fig->followSkinSelect = false;
                fig->skinColors = {support::kRunnerTestColors};
                fig->applySkin(0);
                dressed = true;
                figure = fig;
            }
        }
        if (figure && figure->legL && frame % 2 == 0) {
            poses.insert(figure->poseState());
            const sb::Vec3 e = figure->legL->localEulerAngles();
            // Folds the angle into -180 to 180. A leg swinging between 10 and -10 degrees may read
            // as 10 and 350, which would look like a swing of 340 instead of 20 and pass the check
            // below for nothing.
            const float x = e.x > 180 ? e.x - 360 : e.x;
            legLo = std::min(legLo, x);
            legHi = std::max(legHi, x);
        }
        // Frame 0 is left out because 0 % kEvery is also 0. The spacing must equal frameEvery,
        // since these keys are turned into file names below.
        if (frame > 0 && frame % kEvery == 0) lookAt[frame] = sb::preferences().getInt("option");
    };
    const RunSummary s = runHeadless(o);
    ASSERT_TRUE(s.error.empty()) << s.error;
    ASSERT_TRUE(dressed) << "the runner has no FigureAnimator";
    EXPECT_TRUE(poses.count("Run")) << "the figure never took the animator's run state";
    EXPECT_GT(legHi - legLo, 40) << "the legs do not swing";

    // Counts the files that could be loaded, so that no rendering at all (0 of 3, skipped) is told
    // apart from a lost frame (2 of 3, a failure).
    int frames = 0;
    for (const auto& [frame, look] : lookAt) {
        char name[32];
        // Frame 90 gives frame_000090.png. The cast is there because std::int64_t need not be long
        // long, which %lld requires.
        std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
        support::Frame img;
        if (!support::loadFrame(out / name, img)) continue;
        ++frames;
        SCOPED_TRACE(std::string(name) + " look " + std::to_string(look));

        EXPECT_GT(img.brightnessSpread(), 60) << "blank frame";
        const support::RunnerPixels runner = support::findRunner(img);
        // Stops here when too few pixels are found, as a centre worked out from them would mean
        // nothing.
        ASSERT_GT(runner.count, 40) << "no runner pixels";
        const double cx = runner.centreX, cy = runner.centreY;
        EXPECT_GT(cx, 0.3) << "runner centre x " << cx;
        EXPECT_LT(cx, 0.7) << "runner centre x " << cx;
        // The follow camera sits close behind: the figure fills the middle and its feet reach the lower half.
        EXPECT_GT(cy, 0.4) << "runner centre y (from the top) " << cy;
        EXPECT_GT(runner.lowest, 0.55) << "runner's feet above the lower half";
        EXPECT_LT(cy, 0.95) << "runner centre y (from the top) " << cy;

        // These bounds must stop the test, because look - 1 is an index: a look of 0 would wrap to
        // a huge std::size_t and read outside the array.
        ASSERT_GE(look, 1);
        ASSERT_LE(look, 3);
        // The fog tints the sky and the far city: the look's own colour must cover a fair part of the
        // frame, and more of it than either other look's would.
        std::array<double, 3> share{};
        for (std::size_t i = 0; i < 3; ++i) share[i] = shareNear(img, kFog[i]);
        const auto mine = static_cast<std::size_t>(look - 1);
        std::printf("%s look %d fog shares %.3f %.3f %.3f runner %.2f,%.2f\n", name, look, share[0], share[1],
                    share[2], cx, cy);
        // A floor is needed beside the ranking, since three shares close to zero could come out in
        // the right order by chance.
        EXPECT_GT(share[mine], 0.02) << "little of the fog colour in the frame";
        for (std::size_t i = 0; i < 3; ++i)
            if (i != mine) {
                EXPECT_GT(share[mine], share[i]) << "the frame looks more like look " << i + 1;
            }
    }
    // The pose and leg checks have already run by now, so they count even where nothing can be
    // drawn.
    if (frames == 0) GTEST_SKIP() << "no offscreen context here: no frames written";
    EXPECT_EQ(frames, static_cast<int>(lookAt.size()));
}

TEST(FigureColors, SchemesParseOrAreRejectedWhole) {
    struct Case {
        const char* text;
        bool ok;
        bool hat;
    };
    // Three colours mean no hat and a fourth adds one; extra spaces and lower case are accepted.
    // The refused texts are empty, too short, too long, or hold a five-digit colour, a digit G or
    // a missing hash.
    const Case cases[] = {
        {"#FF0000 #00FF00 #0000FF", true, false},
        {"  #ff0000   #00ff00 #0000ff #123456 ", true, true},
        {"", false, false},
        {"#FF0000 #00FF00", false, false},
        {"#FF0000 #00FF00 #0000FF #111111 #222222", false, false},
        {"#FF0000 #00FF0 #0000FF", false, false},
        {"#FF0000 #00FG00 #0000FF", false, false},
        {"FF0000 #00FF00 #0000FF", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FigureColors out;
        // A marker colour found in none of the cases. Several refused texts begin with a valid
        // colour, so a parser that stored values as it went would leave red here.
        out.shirt = sb::Color::fromBytes(1, 2, 3);
        EXPECT_EQ(parseFigureColors(c.text, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out.shirt, sb::Color::fromBytes(255, 0, 0));
            EXPECT_EQ(out.skin, sb::Color::fromBytes(0, 0, 255));
            EXPECT_EQ(out.hasHat, c.hat);
        } else {
            EXPECT_EQ(out.shirt, sb::Color::fromBytes(1, 2, 3)) << "a rejected scheme changes nothing";
        }
    }
}

TEST(FigurePoses, EveryRunnerStateHasItsOwnPose) {
    // A state falling through to the run pose would leave that move unanimated.
    const FigurePose run = figurePoseFor("Run", 0.25f);
    for (const char* state : {"Idle", "Jump", "JumpBuildings", "JumpXuongThap", "Nga", "NgaTrenCao", "Finish",
                              "TruotVan", "LayDaLeoTuong", "TuTrampolineNhaylen", "EndRunOnWall", "Catch"}) {
        SCOPED_TRACE(state);
        // Taken at the same phase as the run pose, so a difference comes from the state and not
        // from the time. One differing part among armL, legL and torso is enough.
        const FigurePose p = figurePoseFor(state, 0.25f);
        EXPECT_FALSE(p.armL == run.armL && p.legL == run.legL && p.torso == run.torso);
    }
    // Phases 1.75 and 0.75 are one whole cycle apart; the tolerance allows for float rounding.
    const FigurePose late = figurePoseFor("Run", 1.75f);
    EXPECT_NEAR(late.legL.x, figurePoseFor("Run", 0.75f).legL.x, 1e-3f) << "looping states wrap";
}

TEST(FigurePoses, TheRunnerFoldsTheSwingingLegAndDropsOntoEachStride) {
    // A quarter into the cycle the left leg is out in front, planted; the right swings through behind.
    const FigurePose strike = figurePoseFor("Run", 0.25f);
    const FigurePose pass = figurePoseFor("Run", 0.0f);
    // Knees fold toward positive x and elbows toward negative x, which is why the limits here and
    // for the elbow have opposite signs.
    EXPECT_LT(strike.kneeL.x, 20) << "the planted leg stays nearly straight";
    EXPECT_GT(pass.kneeL.x, 60) << "the leg swinging forward folds under the body";
    EXPECT_LT(strike.bodyLift, pass.bodyLift) << "the body is lowest on the foot strike";
    EXPECT_LT(strike.elbowL.x, -45) << "running arms are bent";
}

TEST(FigureColors, HandsTakeTheSkinWhileEyesAndShoesKeepTheirOwn) {
    // The component types must be registered before a prefab that uses them is instantiated.
    sb::registerEngineComponents();
    registerGameComponents();
    sb::WorldScope world;
    for (const char* prefab : {"prefabs/figure_runner.json", "prefabs/figure_police.json"}) {
        SCOPED_TRACE(prefab);
        sb::GameObject& figure = world->instantiate(sb::Assets::prefab(prefab));
        auto* anim = figure.getComponent<FigureAnimator>();
        ASSERT_NE(anim, nullptr);
        anim->skinColors = {"#FF0000 #00FF00 #0000FF #FFFF00"};
        anim->applySkin(0);
        // A missing path is recorded as a failure and gives a default colour, so the remaining
        // parts are still checked. A path that is found must lead to an object with a
        // MeshRenderer.
        auto colorOf = [&](const char* path) {
            sb::Transform* t = figure.transform().find(path);
            EXPECT_NE(t, nullptr) << path;
            return t ? t->gameObject().getComponent<sb::MeshRenderer>()->color : sb::Color{};
        };
        EXPECT_EQ(colorOf("Torso/TorsoMesh"), sb::Color::fromBytes(255, 0, 0));
        EXPECT_EQ(colorOf("Torso/ArmL/ElbowL/ForearmL"), sb::Color::fromBytes(255, 0, 0));
        EXPECT_EQ(colorOf("Torso/ArmL/ElbowL/HandL"), sb::Color::fromBytes(0, 0, 255));
        EXPECT_EQ(colorOf("LegR/KneeR/ShinR"), sb::Color::fromBytes(0, 255, 0));
        EXPECT_EQ(colorOf("Torso/Head/HeadMesh"), sb::Color::fromBytes(0, 0, 255));
        EXPECT_EQ(colorOf("Torso/Head/HeadMesh/EyeL"), (sb::Color{1, 1, 1, 1})) << "eyes keep their material";
        EXPECT_EQ(colorOf("LegL/KneeL/ShoeL"), (sb::Color{1, 1, 1, 1})) << "shoes keep their material";
        ASSERT_TRUE(anim->kneeL && anim->elbowR) << "the figure's knees and elbows are wired";
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, Screenshot, ::testing::Values(1, 2, 3));

}  // namespace
