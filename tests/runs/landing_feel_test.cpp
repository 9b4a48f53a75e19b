// The beat and the landings made visible: a ring on the roof at each landing on a beat, dust and a dip of
// the camera where a jump comes down; drawn only, so a run plays exactly the same without them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/particle_system.h"
#include "game/camera/landing_feel.h"
#include "game/camera/smooth_camera.h"
#include "game/player/control_player.h"
#include "game/run/headless_run.h"
#include "support/run_frames.h"

namespace {

// The summary without its wall-clock figures.
nlohmann::json played(const RunSummary& s) {
    nlohmann::json j = nlohmann::json::parse(toJson(s));
    j.erase("realtime_factor");
    for (auto& e : j["events"]) {
        auto& params = e["params"];
        for (auto it = params.begin(); it != params.end();)
            it = (*it)["name"] == "response_time" ? params.erase(it) : it + 1;
    }
    return j;
}

TEST(LandingFeel, RingsOnTheBeatsDustAndADipOnLandingsAndTheRunUnchanged) {
    RunOptions o;
    o.song = 1;
    o.seed = 1;
    o.autoplay = AutoplayMode::Fail;
    o.continueAnswer = ContinueAnswer::Accept;
    o.maxContinues = 1;
    int pulses = 0, landings = 0, dustSeen = 0, dipped = 0, lastLandings = 0;
    float followY = 0;
    o.onStep = [&](std::int64_t) {
        LandingFeel* feel = LandingFeel::Instance();
        SmoothCamera* cam = SmoothCamera::Instance();
        ControlPlayer* cp = ControlPlayer::Instance();
        if (!feel || !cam || !cp) return;
        pulses = feel->pulses();
        landings = feel->landings();
        if (landings > lastLandings) {
            lastLandings = landings;
            followY = cam->transform().position().y;
        } else if (landings > 0 && cam->camFollow) {
            // A few steps after the landing the view sits lower than where it followed from.
            if (cam->transform().position().y < followY - 0.005f) ++dipped;
            followY = 1e9f;
        }
        for (int i = 0; i < feel->transform().childCount(); ++i)
            if (auto* ps = feel->transform().child(i).gameObject().getComponent<sb::ParticleSystem>())
                dustSeen = std::max(dustSeen, ps->particleCount());
    };
    // Each run from a fresh store: the letters a run collects are kept for the next.
    const RunSummary with = [&] {
        const support::RunFolder folder("landing_feel");
        return runHeadless(o);
    }();
    ASSERT_TRUE(with.error.empty()) << with.error;
    EXPECT_EQ(with.outcome, RunOutcome::Won);
    EXPECT_GE(pulses, with.beat_sync_ms.landings) << "a ring at every landing on a beat";
    EXPECT_LE(pulses, with.beat_sync_ms.landings + 30) << "a continue pulses the beats it replays again, no more";
    ASSERT_TRUE(with.sounds.count("land"));
    EXPECT_EQ(landings, with.sounds.at("land")) << "dust and a dip where each jump comes down";
    EXPECT_GT(dustSeen, 0);
    EXPECT_GT(dipped, 0);

    // The same run with the feedback switched off from the first step: the same summary.
    RunOptions bare = o;
    bare.onStep = [](std::int64_t) {
        if (LandingFeel* feel = LandingFeel::Instance()) feel->gameObject().setActive(false);
    };
    const RunSummary without = [&] {
        const support::RunFolder folder("landing_feel_off");
        return runHeadless(bare);
    }();
    EXPECT_EQ(played(with), played(without));
}

}  // namespace
