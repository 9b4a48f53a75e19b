#pragma once
// What a run did, counted where it happens: each action the runner ran (by the contact handler's
// operation name, or a prop's or police component's type name) and each level piece placed (by id).
// The headless run clears the counts when it starts and copies them into its summary.
#include <map>
#include <string>
#include <string_view>

namespace runstats {

void countAction(std::string_view name);
void countPiece(int id);
void reset();

const std::map<std::string, int, std::less<>>& actions();
const std::map<int, int>& pieces();

}  // namespace runstats
