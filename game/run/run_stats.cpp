/*
 * Tallies actions, sounds and pieces for the whole process in function-local static maps, each
 * built on first use. Counts add up until reset() empties them, and the accessors return
 * references to the live maps, so copy figures that must outlast a reset.
 */
#include "game/run/run_stats.h"

namespace runstats {
namespace {
std::map<std::string, int, std::less<>>& actionCounts() {
    static std::map<std::string, int, std::less<>> counts;
    return counts;
}
std::map<std::string, int, std::less<>>& soundCounts() {
    static std::map<std::string, int, std::less<>> counts;
    return counts;
}
void countIn(std::map<std::string, int, std::less<>>& counts, std::string_view name) {
    // std::less<> lets find() take the string_view itself; a std::string is built only for a new
    // name, entered as 0 and raised to 1.
    auto it = counts.find(name);
    if (it == counts.end()) it = counts.emplace(std::string(name), 0).first;
    ++it->second;
}
std::map<int, int>& pieceCounts() {
    static std::map<int, int> counts;
    return counts;
}
}  // namespace

void countAction(std::string_view name) { countIn(actionCounts(), name); }
void countSound(std::string_view name) { countIn(soundCounts(), name); }

void countPiece(int id) { ++pieceCounts()[id]; }

void reset() {
    actionCounts().clear();
    pieceCounts().clear();
    soundCounts().clear();
}

const std::map<std::string, int, std::less<>>& actions() { return actionCounts(); }
const std::map<int, int>& pieces() { return pieceCounts(); }
const std::map<std::string, int, std::less<>>& sounds() { return soundCounts(); }

}  // namespace runstats
