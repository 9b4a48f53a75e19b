// libcurl, opened when the first download starts (engine/base/shared_library.h). Missing, every call
// fails the way curl fails for a bad handle, so downloads report an error and the game goes on.
#if SKYBEAT_LAZY_LIBS
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <chrono>
#include <cstdarg>
#include <thread>

#include "engine/base/shared_library.h"

namespace {
sb::SharedLibrary& curl() {
    static sb::SharedLibrary lib("libcurl.so.4");
    return lib;
}
using SetOpt = CURLcode (*)(CURL*, CURLoption, ...);
using GetInfo = CURLcode (*)(CURL*, CURLINFO, ...);
}  // namespace

SB_FORWARD(curl, return CURLE_FAILED_INIT, CURLcode, curl_global_init, (long flags), (flags))
SB_FORWARD(curl, return nullptr, CURL*, curl_easy_init, (void), ())
SB_FORWARD(curl, return, void, curl_easy_cleanup, (CURL * handle), (handle))
SB_FORWARD(curl, return "libcurl is missing", const char*, curl_easy_strerror, (CURLcode code), (code))
SB_FORWARD(curl, return nullptr, CURLM*, curl_multi_init, (void), ())
SB_FORWARD(curl, return CURLM_BAD_HANDLE, CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi))
SB_FORWARD(curl, return CURLM_BAD_HANDLE, CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* easy),
           (multi, easy))
SB_FORWARD(curl, return CURLM_BAD_HANDLE, CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* easy),
           (multi, easy))
SB_FORWARD(curl, return CURLM_BAD_HANDLE, CURLMcode, curl_multi_perform, (CURLM * multi, int* running),
           (multi, running))
SB_FORWARD(curl, return nullptr, CURLMsg*, curl_multi_info_read, (CURLM * multi, int* queued), (multi, queued))
SB_FORWARD(curl, return CURLM_BAD_HANDLE, CURLMcode, curl_multi_wakeup, (CURLM * multi), (multi))
// Missing, a poll still waits its time out, so a worker polling in a loop does not spin.
SB_FORWARD(curl, std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms)); return CURLM_BAD_HANDLE,
           CURLMcode, curl_multi_poll,
           (CURLM * multi, struct curl_waitfd* fds, unsigned int nfds, int timeout_ms, int* numfds),
           (multi, fds, nfds, timeout_ms, numfds))

// The two variadic entry points take one more argument, whose type the option's number range gives.
extern "C" CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    static const SetOpt fn = reinterpret_cast<SetOpt>(curl().symbol("curl_easy_setopt"));
    if (!fn) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        rc = fn(handle, option, va_arg(ap, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        rc = fn(handle, option, va_arg(ap, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        rc = fn(handle, option, va_arg(ap, void (*)()));
    } else if (option < CURLOPTTYPE_BLOB) {
        rc = fn(handle, option, va_arg(ap, curl_off_t));
    } else {
        rc = fn(handle, option, va_arg(ap, void*));
    }
    va_end(ap);
    return rc;
}

extern "C" CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    static const GetInfo fn = reinterpret_cast<GetInfo>(curl().symbol("curl_easy_getinfo"));
    if (!fn) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    void* out = va_arg(ap, void*);  // every CURLINFO takes a pointer to where the answer goes
    va_end(ap);
    return fn(handle, info, out);
}
#endif
