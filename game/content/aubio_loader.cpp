/*
 * Hands the audio analysis a table of aubio's functions, either filled at build time from the
 * linked library or bound by name from a shared library at run time. In the second case load()
 * runs once and records either a full table or an error text, and aubio() turns that text into an
 * exception, so callers never receive a partly filled table.
 */
#include "game/content/aubio_loader.h"

#ifndef SKYBEAT_AUBIO_LINKED
#include <dlfcn.h>
#endif

#include <mutex>
#include <string>

#include "game/content/audio_analysis.h"

namespace Belvoric::Audio {

#ifdef SKYBEAT_AUBIO_LINKED
// Linked (Android builds it static): nothing to open.
const AubioApi& aubio() {
    // Filled by position, so this list must keep the order of AubioApi's fields.
    static const AubioApi api{&::new_aubio_tempo, &::del_aubio_tempo, &::aubio_tempo_do, &::aubio_tempo_get_last_s,
                              &::new_aubio_pvoc, &::del_aubio_pvoc, &::aubio_pvoc_do, &::new_aubio_filterbank,
                              &::del_aubio_filterbank, &::aubio_filterbank_set_triangle_bands, &::aubio_filterbank_do,
                              &::new_fvec, &::del_fvec, &::new_cvec, &::del_cvec};
    return api;
}
#else
namespace {

struct Loaded {
    AubioApi api{};
    std::string error;  // empty once loaded
};

Loaded load() {
    Loaded l;
    void* lib = nullptr;
    // The versioned name is tried first; the plain one is only a fallback.
    for (const char* name : {"libaubio.so.5", "libaubio.so"}) {
        lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (lib) break;
    }
    if (!lib) {
        // After two failed attempts this describes the last one, libaubio.so. dlerror may return
        // null, which must not be appended to a string.
        const char* why = dlerror();
        l.error = std::string("beat tracking is not available: cannot load aubio (") + (why ? why : "not found") + ")";
        return l;
    }
    // Never closed: the library stays for the process, as a linked one would.
    bool ok = true;
    auto bind = [&](auto& fn, const char* symbol) {
        // decltype(fn) is a reference here, and dlsym's void* has to be cast to the plain pointer
        // type.
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, symbol));
        // Only the first missing symbol is reported; later ones leave the message alone.
        if (!fn && ok) {
            ok = false;
            l.error = std::string("beat tracking is not available: aubio has no ") + symbol;
        }
    };
    AubioApi& a = l.api;
    bind(a.new_aubio_tempo, "new_aubio_tempo");
    bind(a.del_aubio_tempo, "del_aubio_tempo");
    bind(a.aubio_tempo_do, "aubio_tempo_do");
    bind(a.aubio_tempo_get_last_s, "aubio_tempo_get_last_s");
    bind(a.new_aubio_pvoc, "new_aubio_pvoc");
    bind(a.del_aubio_pvoc, "del_aubio_pvoc");
    bind(a.aubio_pvoc_do, "aubio_pvoc_do");
    bind(a.new_aubio_filterbank, "new_aubio_filterbank");
    bind(a.del_aubio_filterbank, "del_aubio_filterbank");
    bind(a.aubio_filterbank_set_triangle_bands, "aubio_filterbank_set_triangle_bands");
    bind(a.aubio_filterbank_do, "aubio_filterbank_do");
    bind(a.new_fvec, "new_fvec");
    bind(a.del_fvec, "del_fvec");
    bind(a.new_cvec, "new_cvec");
    bind(a.del_cvec, "del_cvec");
    return l;
}

}  // namespace

const AubioApi& aubio() {
    static const Loaded loaded = load();  // thread-safe; analyses run on worker threads
    // The outcome is kept, so after a failed load each later call throws the same error without
    // trying again.
    if (!loaded.error.empty()) throw AnalysisError(AnalysisFailure::Unreadable, loaded.error);
    return loaded.api;
}
#endif

}  // namespace Belvoric::Audio
