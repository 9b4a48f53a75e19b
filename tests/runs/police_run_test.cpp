// Whole runs of the police chase piece: the automatic player dodges every grab and wins; in fail mode it
// is caught, the loss is the police's and names the piece; a continue after the catch plays on.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "engine/services/preferences.h"
#include "game/run/headless_run.h"

namespace {

std::string failObstacle(const RunSummary& s) {
    for (const auto& e : s.events)
        if (e.name == "song_fail")
            for (const auto& p : e.params)
                if (p.name == "obstacle") return std::get<std::string>(p.value);
    return "(no song_fail)";
}

int chases(const RunSummary& s) {
    auto it = s.actions.find("ManagerCop");
    return it == s.actions.end() ? 0 : it->second;
}

RunOptions policeRun(AutoplayMode mode) {
    RunOptions o;
    o.song = 1;
    o.seed = 1;
    o.piece = 19;
    o.autoplay = mode;
    return o;
}

TEST(PoliceRun, AutoplayDodgesEveryGrab) {
    sb::ScopedPreferences prefs;
    const RunSummary s = runHeadless(policeRun(AutoplayMode::Win));
    ASSERT_EQ(s.outcome, RunOutcome::Won) << toText(s);
    EXPECT_GT(chases(s), 3) << "a chase starts again once the one before is over";
    EXPECT_EQ(s.beat_sync_ms.off_beat, 0) << toText(s);
}

TEST(PoliceRun, ACatchIsThePolicesAndAContinuePlaysOn) {
    {
        sb::ScopedPreferences prefs;
        const RunSummary s = runHeadless(policeRun(AutoplayMode::Fail));
        EXPECT_EQ(s.outcome, RunOutcome::Lost);
        EXPECT_EQ(s.cause, RunCause::Police) << toText(s);
        EXPECT_EQ(s.obstacle, "PoliceChase");
        EXPECT_EQ(failObstacle(s), "PoliceChase");
    }
    sb::ScopedPreferences prefs;
    RunOptions o = policeRun(AutoplayMode::Fail);
    o.continueAnswer = ContinueAnswer::Accept;
    const RunSummary s = runHeadless(o);
    ASSERT_EQ(s.outcome, RunOutcome::Won) << toText(s);
    EXPECT_EQ(s.continues, 1);
    EXPECT_GT(chases(s), 3) << "the police were reset and chase the continued run again";
    EXPECT_EQ(s.beat_sync_ms.off_beat, 0) << toText(s);
}

}  // namespace
