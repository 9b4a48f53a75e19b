// Reading a song's length from its MP3 headers (done for every catalog song at start and for each
// download), and the audio system's per-frame cost with many sources on the virtual backend.
#include <filesystem>

#include <benchmark/benchmark.h>

#include "engine/audio/audio.h"
#include "engine/base/data_folders.h"
#include "engine/core/world.h"

namespace {

void songLength(benchmark::State& state) {
    std::filesystem::path dir = std::string(SKYBEAT_SOURCE_DIR) + "/assets/audio";
    auto names = sb::listFiles(dir, ".mp3");
    // Must come before front(), which is undefined on an empty list.
    if (names.empty()) {
        state.SkipWithError("no MP3 in assets/audio");
        return;
    }
    // Read once, outside the loop, so the figure covers the header probing and not the disk.
    auto bytes = sb::readFileBytes(dir / names.front());
    if (!bytes) {
        state.SkipWithError("unreadable song");
        return;
    }
    for (auto _ : state) {
        auto info = sb::probeAudio(*bytes);
        benchmark::DoNotOptimize(info.lengthSeconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
    // Probed once more after timing, because `info` exists only inside the loop.
    state.counters["song_seconds"] = sb::probeAudio(*bytes).lengthSeconds;
}
BENCHMARK(songLength)->Unit(benchmark::kMicrosecond);

void sources(benchmark::State& state) {
    sb::WorldScope w;
    // Both clips are generated silence, so no audio file is needed. The long one loops, since its
    // 3 seconds are just 180 frames and the run may last longer.
    auto clip = sb::AudioClip::makeSilent(3.0);
    auto click = sb::AudioClip::makeSilent(0.2);
    std::vector<sb::AudioSource*> all;
    for (int i = 0; i < state.range(0); ++i) {
        auto& s = w->create("s").addComponent<sb::AudioSource>();
        s.setClip(clip);
        s.setLoop(true);
        s.play();
        all.push_back(&s);
    }
    long frame = 0;
    for (auto _ : state) {
        // Fires on frames 0, 10, 20 and so on. A click of 0.2 s spans 12 frames, so in world time
        // the next one starts before the last has ended.
        if (frame++ % 10 == 0)
            for (auto* s : all) s->playOneShot(click);
        w->step(1.0 / 60);
    }
    // One item is one source for one frame, which makes the 2 and 64 source runs comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(sources)->Arg(2)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
