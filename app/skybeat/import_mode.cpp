/*
 * Imports one audio file while showing how far it has got, then can go straight on to playing it.
 * The service is started, polled until it leaves Running, waited for, and only then asked for its
 * result. After a good import the song's index goes into this function's own copy of the options,
 * which is handed to the next mode.
 */
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "app/skybeat/modes.h"
#include "engine/base/log.h"
#include "game/frontend/song_import.h"

int runImportMode(Options o) {
    SongImportService service;
    service.start(o.importFile);
    // A progress line that rewrites itself on a terminal and prints each tenth otherwise.
    const bool tty = isatty(fileno(stderr));
    int shown = -1;
    while (service.state() == SongImportService::State::Running) {
        const int percent = static_cast<int>(service.progress() * 100);
        // shown starts at -1, and -1 / 10 is 0, so a log gets no line below 10 percent.
        if (tty ? percent != shown : percent / 10 != shown / 10) {
            shown = percent;
            std::fprintf(stderr, tty ? "\rimporting %s: %3d%%" : "importing %s: %d%%\n", o.importFile.c_str(), percent);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    service.wait();
    // Skipped if the loop never printed; otherwise the newline closes the rewritten line before
    // other messages.
    if (tty && shown >= 0) std::fprintf(stderr, "\rimporting %s: 100%%\n", o.importFile.c_str());
    const ImportResult r = service.result();
    for (const auto& w : r.warnings) std::fprintf(stderr, "skybeat: warning: %s\n", w.c_str());
    if (!r.ok) {
        std::fprintf(stderr, "skybeat: import failed: %s\n", r.error.c_str());
        return 1;
    }
    std::printf("%s \"%s\"%s%s as song %d (%.1f BPM, %.0f s)\n", r.alreadyImported ? "already imported" : "imported",
                r.song.title.c_str(), r.song.artist.empty() ? "" : " by ", r.song.artist.c_str(), r.index, r.song.tempo,
                r.song.duration);
    std::fflush(stdout);
    if (!o.headless && !o.play) return 0;
    o.song = r.index;
    o.importFile.clear();
    return o.headless ? runHeadlessMode(o) : runWindowMode(o);
}
