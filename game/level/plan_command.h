#pragma once
// `skybeat --headless --plan`: builds a song's level headless, with the gameplay scene's own level
// builder and pieces, and prints the beats, the plan and the placed pieces.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

class GameManager;

struct PlanRequest {
    std::optional<int> song;           // catalog index (--song N)
    std::optional<std::string> beats;  // a beat string of its own (--beats TEXT); with --song, replaces that song's
    std::optional<float> minGap;       // minimum gap between kept beats, seconds (--min-gap S)
    int level = 0;                     // stored obstacle level (--level L)
    std::optional<std::uint64_t> seed; // random seed (--seed N); unseeded draws otherwise
    int piece = 0;                     // every obstacle slot uses this piece id (--piece ID); 0: chosen
    bool json = false;                 // --json
    // The process ends after the command: the world's memory is left to the exit
    // (sb::World::leaveMemoryToExit).
    bool exitAfter = false;
    // Called with the built level before it is printed (tests look at the plan here).
    std::function<void(const GameManager&)> inspect;
};

// Prints the plan on `out` (text or JSON) and returns 0; on bad input (an unknown song, a beat string
// with an empty or non-numeric field, a negative level or gap, a piece id no template has) prints one error line on `err` and
// returns 2; when the level cannot be built from good input (content missing), one line and 1.
int runPlanCommand(const PlanRequest& request, std::ostream& out, std::ostream& err);
