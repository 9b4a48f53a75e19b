// The include order of the tree: the engine's layers (engine/README.md), nothing of the game or the
// app in the engine, no app in the game, the content reader on its own, and no include cycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The rules compare leading folder names, so file has to be relative to the checkout and use
// forward slashes. An absolute path would start with an empty folder name and match no rule.
struct Include {
    std::string file;  // relative to the checkout, e.g. "engine/core/world.cpp"
    int line = 0;
    // A target written without its folder, such as "world.h", is its own top folder, so none of
    // the rules apply to it.
    std::string target;  // as written, e.g. "engine/routine/routine.h"
};

// Module name -> layer, from the table in engine/README.md ("| 2 | core, services | ... |").
using Layers = std::map<std::string, int>;

// Backticks are stripped like blanks, since the table may put a module name in code marks. A text
// made of nothing else gives an empty string, which the callers skip.
std::string trim(std::string s) {
    const auto a = s.find_first_not_of(" \t`");
    const auto b = s.find_last_not_of(" \t`");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Takes the rows that start with a bar and have a number in their first cell, and ignores all
// other text. A module listed twice keeps the layer of its last row.
Layers parseLayers(std::istream& in) {
    Layers layers;
    std::string row;
    while (std::getline(in, row)) {
        if (row.size() < 3 || row[0] != '|') continue;
        std::vector<std::string> cells;
        // The leading bar is cut off first, so that cell 0 is the layer and not an empty text: "|
        // 2 | core, services/ | 0-1 |" gives "2", "core, services/" and "0-1".
        std::stringstream ss(row.substr(1));
        for (std::string cell; std::getline(ss, cell, '|');) cells.push_back(trim(cell));
        // Header and separator rows drop out here because "Layer" and "---" are not digits. The
        // empty cell needs its own test: all_of is true for an empty text, and stoi would then
        // throw.
        if (cells.size() < 2 || cells[0].empty() || !std::all_of(cells[0].begin(), cells[0].end(), ::isdigit)) continue;
        std::stringstream mods(cells[1]);
        for (std::string m; std::getline(mods, m, ',');) {
            m = trim(m);
            // "services/" and "services" must give the same key, because engineModule returns
            // folder names without a slash.
            if (!m.empty() && m.back() == '/') m.pop_back();
            if (!m.empty()) layers[m] = std::stoi(cells[0]);
        }
    }
    return layers;
}

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::stringstream ss(path);
    for (std::string p; std::getline(ss, p, '/');) parts.push_back(p);
    return parts;
}

// "engine/render/x.h" -> "render"; "" when not in an engine module folder.
std::string engineModule(const std::string& path) {
    const auto p = split(path);
    // Three parts are needed, engine, module and file. For "engine/x.h" the second part is the
    // file itself, which must not pass for a module.
    return p.size() >= 3 && p[0] == "engine" ? p[1] : std::string();
}

std::string top(const std::string& path) { return split(path).front(); }

// The tests below compare this text literally, so a change of its form has to be made there too.
std::string where(const Include& i) { return i.file + ":" + std::to_string(i.line) + ": #include \"" + i.target + "\""; }

// A cycle in a directed graph, as the nodes along it (first repeated at the end), or empty.
template <class Edges>
std::vector<std::string> findCycle(const Edges& edges) {
    // A node not seen yet has no entry, and reading it through operator[] gives 0, the third
    // state: unvisited.
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path, cycle;
    // Depth-first search. It returns true as soon as cycle is filled, and every caller up the
    // chain then returns at once, leaving path as it is.
    std::function<bool(const std::string&)> visit = [&](const std::string& n) {
        state[n] = 1;
        path.push_back(n);
        // A node that is included but includes nothing has no entry of its own in edges, so it is
        // looked up with find and simply ends the path.
        if (auto it = edges.find(n); it != edges.end())
            for (const auto& [to, _] : it->second) {
                // An edge back to a node on the current path closes a loop. With the path a, b, c
                // and an edge from c to b, the cycle becomes b, c, b; the lead-in a is left out.
                if (state[to] == 1) {
                    cycle.assign(std::find(path.begin(), path.end(), to), path.end());
                    cycle.push_back(to);
                    return true;
                }
                if (state[to] == 0 && visit(to)) return true;
            }
        // Everything reachable from n has been tried without finding a loop, so n leaves the path.
        // Marked as done, it is not searched again when another node leads to it.
        path.pop_back();
        state[n] = 2;
        return false;
    };
    // The graph may fall into separate parts, so the search starts again from each node not
    // reached so far.
    for (const auto& [n, _] : edges)
        if (state[n] == 0 && visit(n)) return cycle;
    return {};
}

// Every broken rule, one line each, naming the file and the include.
std::vector<std::string> check(const Layers& layers, const std::vector<Include>& includes) {
    // The per-include rules run in the loop and the cycle searches after it, once the edges are
    // complete. For a repeated pair the edge maps keep the last include, which is the one a cycle
    // report shows.
    std::vector<std::string> out;
    std::map<std::string, std::map<std::string, Include>> moduleEdges, fileEdges;
    // Holds the modules already reported as having no layer, so that one missing table row gives
    // one report and not one for each include.
    std::set<std::string> unplaced;
    for (const Include& i : includes) {
        const std::string from = top(i.file), to = top(i.target);
        // The loop goes on to the next include after this report, because the layer rules below
        // make sense only between engine modules.
        if (from == "engine" && (to == "game" || to == "app")) {
            out.push_back(where(i) + ": the engine knows nothing of the " + to);
            continue;
        }
        // This needs no continue: the content rule below looks at engine and game targets only, so
        // an app include from game/content is still reported once.
        if (from == "game" && to == "app") out.push_back(where(i) + ": the game does not use the app");
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        if (i.file.rfind("game/content/", 0) == 0 && i.target.rfind("game/content/", 0) != 0 && (to == "engine" || to == "game"))
            out.push_back(where(i) + ": game/content is a library of its own (no engine, no other game folder)");
        // From here on both ends are in the engine, so the two cycle searches cover engine files
        // and not those of the game or the app.
        if (from != "engine" || to != "engine") continue;
        // Recorded before the module tests, so that a cycle of headers inside one module is found
        // as well.
        fileEdges[i.file][i.target] = i;
        const std::string a = engineModule(i.file), b = engineModule(i.target);
        if (a.empty() || b.empty()) continue;
        for (const std::string& m : {a, b})
            if (!layers.count(m) && unplaced.insert(m).second)
                out.push_back(where(i) + ": engine/" + m + " has no layer in engine/README.md");
        // Includes within one module are free, and as edges they would look like a module that
        // includes itself. A module without a layer was reported above and has no number to
        // compare.
        if (a == b || !layers.count(a) || !layers.count(b)) continue;
        // The edge is kept even if the layer test below fails. In a cycle of modules at least one
        // include must fail that test, so the cycle is reported in addition to it.
        moduleEdges[a][b] = i;
        const int la = layers.at(a), lb = layers.at(b);
        // An equal layer is refused too: with core and services both on layer 2, neither may
        // include the other.
        if (lb >= la)
            out.push_back(where(i) + ": " + a + " (layer " + std::to_string(la) + ") may not use " + b + " (layer " +
                          std::to_string(lb) + ")");
    }
    // The cycle repeats its first node at the end, so x, y, x yields the two includes x to y and y
    // to x.
    auto describe = [](const auto& edges, const std::vector<std::string>& cycle) {
        std::string s;
        for (std::size_t k = 0; k + 1 < cycle.size(); ++k) s += "\n    " + where(edges.at(cycle[k]).at(cycle[k + 1]));
        return s;
    };
    // Each search stops at its first cycle, so one run names at most one cycle of modules and one
    // of headers.
    if (auto c = findCycle(moduleEdges); !c.empty()) out.push_back("engine modules include each other in a cycle:" + describe(moduleEdges, c));
    if (auto c = findCycle(fileEdges); !c.empty()) out.push_back("engine headers include each other in a cycle:" + describe(fileEdges, c));
    return out;
}

// Collects the quoted includes of the .h and .cpp files below the given folders. A folder that
// does not exist makes the directory iterator throw.
std::vector<Include> readIncludes(const fs::path& root, const std::vector<std::string>& folders) {
    std::vector<Include> all;
    for (const std::string& folder : folders) {
        for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
            const auto ext = e.path().extension();
            if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::ifstream in(e.path());
            std::string line;
            // The counter is raised in the loop header, so lines skipped by continue still count
            // and the reported number is the real one.
            for (int n = 1; std::getline(in, line); ++n) {
                const auto s = line.find_first_not_of(" \t");
                // The first non-blank character must be #, which leaves out includes that are
                // commented out with two slashes.
                if (s == std::string::npos || line[s] != '#') continue;
                const auto inc = line.find("include", s);
                const auto q = line.find('"', s);
                // An include in angle brackets has no quote and is dropped here. The order test
                // drops directives in which "include" appears only inside a quoted text.
                if (inc == std::string::npos || q == std::string::npos || q < inc) continue;
                const auto q2 = line.find('"', q + 1);
                if (q2 == std::string::npos) continue;
                // In #include "a.h" the quotes are at 9 and 13, so 13 - 9 - 1 = 3 characters are
                // taken. generic_string gives forward slashes on every platform, which split
                // relies on.
                all.push_back({fs::relative(e.path(), root).generic_string(), n, line.substr(q + 1, q2 - q - 1)});
            }
        }
    }
    return all;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// Besides plain names, the table has a header, a separator row, a name in backticks, a trailing
// slash and two modules on one layer, so that each parsing step has something to do.
const char* kTable = R"(| Layer | Modules | May use |
|---|---|---|
| 0 | `base` | the stack's libraries |
| 1 | time | base |
| 2 | core, services/ | 0-1 |
| 3 | ui | 0-2 |
)";

TEST(Layering, TheTableReadsEveryModuleWithItsLayer) {
    std::istringstream in(kTable);
    const Layers l = parseLayers(in);
    EXPECT_EQ(l, (Layers{{"base", 0}, {"time", 1}, {"core", 2}, {"services", 2}, {"ui", 3}}));
}

TEST(Layering, EachBrokenRuleIsReportedWithItsFileAndInclude) {
    std::istringstream in(kTable);
    const Layers layers = parseLayers(in);
    struct Case {
        Include include;
        std::string expected;  // a part of the one report; empty: no report
    } cases[] = {
        {{"engine/ui/a.cpp", 3, "engine/core/b.h"}, ""},
        {{"engine/ui/a.cpp", 3, "engine/ui/b.h"}, ""},
        {{"game/level/a.cpp", 3, "engine/ui/b.h"}, ""},
        {{"app/skybeat/a.cpp", 3, "game/level/b.h"}, ""},
        {{"engine/core/a.cpp", 7, "engine/ui/b.h"}, "engine/core/a.cpp:7: #include \"engine/ui/b.h\": core (layer 2) may not use ui (layer 3)"},
        {{"engine/core/a.cpp", 7, "engine/services/b.h"}, "core (layer 2) may not use services (layer 2)"},
        {{"engine/core/a.h", 2, "game/level/b.h"}, "engine/core/a.h:2: #include \"game/level/b.h\": the engine knows nothing of the game"},
        {{"engine/core/a.h", 2, "app/skybeat/b.h"}, "the engine knows nothing of the app"},
        {{"game/level/a.cpp", 9, "app/skybeat/modes.h"}, "game/level/a.cpp:9: #include \"app/skybeat/modes.h\": the game does not use the app"},
        {{"game/content/a.cpp", 4, "engine/base/log.h"}, "game/content is a library of its own"},
        {{"game/content/a.cpp", 4, "game/level/b.h"}, "game/content is a library of its own"},
        {{"engine/physics/a.cpp", 4, "engine/core/b.h"}, "engine/physics has no layer in engine/README.md"},
    };
    // Every include is checked alone, so exactly one report also shows that the rules do not
    // overlap and name the same include twice.
    for (const auto& c : cases) {
        const auto found = check(layers, {c.include});
        if (c.expected.empty()) {
            EXPECT_TRUE(found.empty()) << where(c.include) << "\n" << joined(found);
        } else {
            ASSERT_EQ(found.size(), 1u) << where(c.include) << "\n" << joined(found);
            EXPECT_NE(found[0].find(c.expected), std::string::npos) << found[0];
        }
    }
}

TEST(Layering, CyclesAreReportedWithEveryIncludeAlongThem) {
    // Without layers to break first, a cycle of modules is still found (and one of headers).
    const Layers none;
    // With an empty table, engine/a is also reported as having no layer. The test therefore
    // searches the joined reports and does not count them.
    const auto found = check(none, {{"engine/a/x.h", 1, "engine/a/y.h"}, {"engine/a/y.h", 5, "engine/a/x.h"}});
    ASSERT_FALSE(found.empty());
    const std::string all = joined(found);
    EXPECT_NE(all.find("engine headers include each other in a cycle"), std::string::npos) << all;
    EXPECT_NE(all.find("engine/a/x.h:1: #include \"engine/a/y.h\""), std::string::npos) << all;
    EXPECT_NE(all.find("engine/a/y.h:5: #include \"engine/a/x.h\""), std::string::npos) << all;

    // The headers form a chain, x to y to z, without a loop; the loop appears only when they are
    // grouped by module, a to b to a. As both share layer 1, each include is reported by the layer
    // rule as well.
    std::istringstream in("| 1 | a, b |\n");
    const auto mods = check(parseLayers(in), {{"engine/a/x.h", 1, "engine/b/y.h"}, {"engine/b/y.h", 2, "engine/a/z.h"}});
    const std::string m = joined(mods);
    EXPECT_NE(m.find("engine modules include each other in a cycle"), std::string::npos) << m;
}

TEST(Layering, TheTreeKeepsTheEngineOrder) {
    const fs::path root = SKYBEAT_SOURCE_DIR;
    std::ifstream readme(root / "engine/README.md");
    ASSERT_TRUE(readme) << "engine/README.md is missing";
    const Layers layers = parseLayers(readme);
    ASSERT_FALSE(layers.empty()) << "engine/README.md has no layer table";
    // Every engine folder has a layer, and every layer names a folder that exists.
    for (const auto& e : fs::directory_iterator(root / "engine")) {
        // Plain files beside the module folders, such as the README, need no layer.
        if (e.is_directory()) {
            EXPECT_TRUE(layers.count(e.path().filename().string())) << e.path() << " has no layer";
        }
    }
    for (const auto& [m, _] : layers)
        EXPECT_TRUE(fs::is_directory(root / "engine" / m)) << "engine/" << m << " is in the table but not in the tree";
    const auto includes = readIncludes(root, {"engine", "game", "app"});
    // A scan that found nothing would break no rule and pass. The lower bound makes sure that the
    // tree was really read.
    ASSERT_GT(includes.size(), 100u);
    const auto found = check(layers, includes);
    EXPECT_TRUE(found.empty()) << joined(found);
}

}  // namespace
