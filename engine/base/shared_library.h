#pragma once
// A system library opened when it is first used rather than at start-up. The window stack (audio
// mixer, fonts) and the web client's libcurl bring about fifty more libraries with them; loaded by
// the dynamic loader they cost every process, headless runs and tools included, tens of
// milliseconds before main. Their entry points are defined in our own files (the `*_library.cpp`
// files of the modules that use them) and forward here, so callers use the libraries' own APIs.
//
// Where the libraries are linked instead (Android builds them static), SKYBEAT_LAZY_LIBS is 0 and
// nothing of this is compiled in.
#include <mutex>
#include <string>

namespace sb {

class SharedLibrary {
public:
    explicit SharedLibrary(const char* soname) : soname_(soname) {}
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The address of `name` in the library, opening it on first use; null when the library or the
    // name is missing (logged once as an error, and `error()` says why). Thread-safe.
    void* symbol(const char* name);
    // Why the last failed lookup failed, naming the library.
    std::string error() const;
    const char* soname() const { return soname_; }

private:
    const char* soname_;
    std::once_flag opened_;
    void* handle_ = nullptr;
    mutable std::mutex mutex_;
    std::string error_;
};

}  // namespace sb

// Defines the C entry point `name` of `lib` (a function returning a SharedLibrary&) as a forward to
// the library's own. When the library cannot be opened, `onMissing` runs (it sets the SDL error or
// returns the API's failure value).
#define SB_FORWARD(lib, onMissing, ret, name, params, args)                            \
    extern "C" ret name params {                                                       \
        using Fn = ret(*) params;                                                      \
        static const Fn fn = reinterpret_cast<Fn>(lib().symbol(#name));                \
        if (!fn) { onMissing; }                                                        \
        return fn args;                                                                \
    }
