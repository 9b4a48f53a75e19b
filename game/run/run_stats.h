#pragma once
// What a run did, counted where it happens: each action the runner ran (by the contact handler's
// operation name, or a prop's or police component's type name), each level piece placed (by id) and
// each sound effect played (by name).
// The headless run clears the counts when it starts and copies them into its summary.
#include <map>
#include <string>
#include <string_view>

namespace runstats {

void countAction(std::string_view name);
void countPiece(int id);
// A sound effect played, by its name.
void countSound(std::string_view name);
void reset();

const std::map<std::string, int, std::less<>>& actions();
const std::map<int, int>& pieces();
const std::map<std::string, int, std::less<>>& sounds();

}  // namespace runstats
