#pragma once
// aubio brings FFmpeg and about a hundred other libraries with it. Linked, they would load with
// every process that reads content (about 40 ms of start-up, for a tool or game that may never
// analyse a song), so aubio is opened when the first song is analysed (on Android, where it is
// built static, it is linked).
#include <aubio/aubio.h>

namespace Belvoric::Audio {

struct AubioApi {
    decltype(&::new_aubio_tempo) new_aubio_tempo;
    decltype(&::del_aubio_tempo) del_aubio_tempo;
    decltype(&::aubio_tempo_do) aubio_tempo_do;
    decltype(&::aubio_tempo_get_last_s) aubio_tempo_get_last_s;
    decltype(&::new_aubio_pvoc) new_aubio_pvoc;
    decltype(&::del_aubio_pvoc) del_aubio_pvoc;
    decltype(&::aubio_pvoc_do) aubio_pvoc_do;
    decltype(&::new_aubio_filterbank) new_aubio_filterbank;
    decltype(&::del_aubio_filterbank) del_aubio_filterbank;
    decltype(&::aubio_filterbank_set_triangle_bands) aubio_filterbank_set_triangle_bands;
    decltype(&::aubio_filterbank_do) aubio_filterbank_do;
    decltype(&::new_fvec) new_fvec;
    decltype(&::del_fvec) del_fvec;
    decltype(&::new_cvec) new_cvec;
    decltype(&::del_cvec) del_cvec;
};

// Opens the library on first use. Throws AnalysisError (Unreadable) when it is missing or lacks a
// function, so that analysing fails cleanly and the rest of the game goes on.
const AubioApi& aubio();

}  // namespace Belvoric::Audio
