// Durable preference writes per second, and reads for comparison.
// FULL is what the game uses (survives power loss); NORMAL survives only a killed process.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/services/preferences.h"

namespace {

std::filesystem::path freshFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "prefs-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return std::filesystem::temp_directory_path();
    return pattern;
}

void writes(benchmark::State& state) {
    auto dir = freshFolder();
    {
        sb::SqlitePreferenceOptions options;
        options.syncFull = state.range(0) != 0;
        sb::SqlitePreferenceStore store(dir / "prefs.db", options);
        int i = 0;
        for (auto _ : state) {
            // A handful of keys rewritten, as the game does (coins, scores, words).
            bool ok = store.setInt("higscore" + std::to_string(i % 64), i);
            benchmark::DoNotOptimize(ok);
            ++i;
        }
        state.SetItemsProcessed(state.iterations());
        state.SetLabel(options.syncFull ? "synchronous=FULL" : "synchronous=NORMAL");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(writes)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();  // fsync waits are not CPU time

void reads(benchmark::State& state) {
    auto dir = freshFolder();
    {
        sb::SqlitePreferenceStore store(dir / "prefs.db");
        for (int k = 0; k < 64; ++k) store.setInt("higscore" + std::to_string(k), k);
        int i = 0;
        for (auto _ : state) benchmark::DoNotOptimize(store.getInt("higscore" + std::to_string(i++ % 64)));
        state.SetItemsProcessed(state.iterations());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(reads)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
