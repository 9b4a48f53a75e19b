/*
 * Turns outcomes and causes into fixed words; the stream operators go through toString(), so logs
 * and summaries share one spelling.
 */
#include "game/run/run_outcome.h"

#include <ostream>

std::string_view toString(RunOutcome outcome) { return outcome == RunOutcome::Won ? "won" : "lost"; }

std::string_view toString(RunCause cause) {
    switch (cause) {
        case RunCause::None: return "";
        case RunCause::Win: return "win";
        case RunCause::Die: return "die";
        case RunCause::Fall: return "fall";
        case RunCause::Police: return "police";
        case RunCause::Stalled: return "stalled";
        case RunCause::Timeout: return "timeout";
        case RunCause::NoLevel: return "no level";
        case RunCause::Error: return "error";
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // when a new cause has no case.
    return "";
}

std::ostream& operator<<(std::ostream& out, RunOutcome outcome) { return out << toString(outcome); }
std::ostream& operator<<(std::ostream& out, RunCause cause) { return out << toString(cause); }
