/*
 * Opens the library on the first symbol() call and looks names up in it, keeping the latest
 * failure text under a mutex for error().
 */
#include "engine/base/shared_library.h"

#include <dlfcn.h>

#include "engine/base/log.h"

namespace sb {

void* SharedLibrary::symbol(const char* name) {
    // A failed open also uses up the once-flag, so it is neither retried nor logged again.
    std::call_once(opened_, [this] {
        handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* why = dlerror();
            std::lock_guard lock(mutex_);
            error_ = std::string("cannot open ") + soname_ + ": " + (why ? why : "unknown error");
            log::error(error_);
        }
    });
    if (!handle_) return nullptr;
    void* fn = dlsym(handle_, name);
    if (!fn) {
        std::lock_guard lock(mutex_);
        error_ = std::string(soname_) + " has no " + name;
        log::error(error_);
    }
    return fn;
}

std::string SharedLibrary::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

}  // namespace sb
