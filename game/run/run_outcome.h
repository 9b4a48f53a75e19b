#pragma once
// How a run ended, as values; the words ("won", "fall", ...) are written only where a summary or a
// log line is.
#include <iosfwd>
#include <string_view>

enum class RunOutcome { Lost, Won };

enum class RunCause {
    None,     // not decided (the run is still going)
    Win,      // the finish was reached
    Die,      // a deadly obstacle
    Fall,     // fell off the level
    Police,   // caught by the police
    Stalled,  // the runner stopped getting anywhere
    Timeout,  // the time limit came first
    NoLevel,  // the level could not be planned
    Error,    // the run could not be played
};

std::string_view toString(RunOutcome outcome);
std::string_view toString(RunCause cause);
std::ostream& operator<<(std::ostream& out, RunOutcome outcome);
std::ostream& operator<<(std::ostream& out, RunCause cause);
