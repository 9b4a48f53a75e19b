/*
 * Decides where shipped and per-user data live, and reads and writes files there. Each folder
 * comes from an explicit override, then an environment variable, then a default that is searched
 * for once and cached, all under one mutex. Reads first ask assetName() whether the path is an
 * asset; if so the installed asset source supplies the bytes, otherwise the file is opened
 * directly. Writes to the user folder pass through joinInside(), which rejects names that would
 * leave it, and then writeFileAtomic(), which replaces the target in one step.
 */
#include "engine/base/data_folders.h"

#include <SDL_error.h>
#include <SDL_filesystem.h>
#include <SDL_stdinc.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "engine/base/asset_files.h"
#include "engine/base/log.h"

namespace fs = std::filesystem;

namespace sb {
namespace {

struct FolderState {
    std::mutex mutex;
    std::string assetsOverride;
    std::string userOverride;
    // Unset means not searched yet. An empty path cannot mean that, because it is a valid result
    // on Android.
    std::optional<fs::path> assetsDefault;
    std::optional<fs::path> userDefault;
};

FolderState& state() {
    static FolderState s;
    return s;
}

std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Climbs from the program's folder until some level holds assets/data. Started in /game/build/bin,
// it tries /game/build/bin/assets, /game/build/assets, then /game/assets. The root is its own
// parent, so without the break the loop would not end there.
fs::path findAssets() {
#ifdef __ANDROID__
    // An empty root: asset names go to SDL_RWFromFile bare, which reads them from the APK.
    return {};
#endif
    char* base = SDL_GetBasePath();
    fs::path start = base ? fs::path(base) : fs::current_path();
    if (base) SDL_free(base);
    std::error_code ec;
    for (fs::path dir = start; !dir.empty(); dir = dir.parent_path()) {
        fs::path candidate = dir / "assets";
        if (fs::is_directory(candidate / "data", ec)) return candidate;
        if (dir == dir.parent_path()) break;
    }
    // Not logged here: whatever fails to read from it names the folder and assetsDirOrigin().
    return start / "assets";
}

fs::path findUserFolder() {
    char* pref = SDL_GetPrefPath("Skybeat", "Skybeat");
    if (pref) {
        fs::path p(pref);
        SDL_free(pref);
        return p;
    }
    fs::path fallback = fs::current_path() / "user-data";
    log::error(std::string("No per-user folder from the system (") + SDL_GetError() + "); using " +
               fallback.string());
    return fallback;
}

// Call it right after the failing call, before anything else can change errno.
std::string errnoText() { return std::strerror(errno); }

// write() may take less than it was given: if 4096 of 10000 bytes go out, the loop continues with
// the remaining 5904. A signal before any byte was written gives EINTR, which is retried rather
// than reported.
bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string FileError::text() const { return path.string() + ": " + message; }

void setDataFolderOverrides(const std::string& assets, const std::string& user) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // An empty argument keeps the earlier override, so one folder can be set without the other;
    // resetDataFolders() is what clears them.
    if (!assets.empty()) s.assetsOverride = assets;
    if (!user.empty()) s.userOverride = user;
}

void resetDataFolders() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.assetsOverride.clear();
    s.userOverride.clear();
    s.assetsDefault.reset();
    s.userDefault.reset();
}

fs::path assetsDir() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.assetsOverride.empty()) return s.assetsOverride;
    if (std::string env = envOr("SKYBEAT_DATA_DIR"); !env.empty()) return env;
    // The search runs with the mutex held, and std::mutex is not recursive, so findAssets() must
    // not call anything that comes back to assetsDir().
    if (!s.assetsDefault) s.assetsDefault = findAssets();
    return *s.assetsDefault;
}

std::string assetsDirOrigin() {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!s.assetsOverride.empty()) return "given by --data-dir";
    }
    // Tests in the same order as assetsDir(); the two must change together, or error lines would
    // name the wrong origin.
    if (!envOr("SKYBEAT_DATA_DIR").empty()) return "given by SKYBEAT_DATA_DIR";
    char* base = SDL_GetBasePath();
    std::string from = base ? base : fs::current_path().string();
    if (base) SDL_free(base);
    return "found above " + from;
}

fs::path readOnlyDataDir() { return assetsDir() / "data"; }

fs::path writableDir() {
    fs::path dir;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        if (!s.userOverride.empty()) {
            dir = s.userOverride;
        } else if (std::string env = envOr("SKYBEAT_USER_DIR"); !env.empty()) {
            dir = env;
        } else {
            if (!s.userDefault) s.userDefault = findUserFolder();
            dir = *s.userDefault;
        }
    }
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        // The path is returned even after this failure, so a later write there reports its own
        // error.
        if (ec) log::error("Cannot create the user folder " + dir.string() + ": " + ec.message());
    }
    return dir;
}

// Accepts "saves/a.json"; refuses "/a.json", "../a.json" and even "b/../a.json", since any ".."
// component is enough. The check is on the name's text and needs no existing file.
std::optional<fs::path> joinInside(const fs::path& folder, std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) return std::nullopt;
    fs::path rel{std::string(name)};
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return std::nullopt;
    bool hasFile = false;
    for (const auto& part : rel) {
        if (part == "..") return std::nullopt;
        if (part != "." && !part.empty()) hasFile = true;
    }
    // A name of only "." components would be the folder itself, not a file in it.
    if (!hasFile) return std::nullopt;
    return (folder / rel).lexically_normal();
}

FileResult<std::vector<std::uint8_t>> readFileBytes(const fs::path& path) {
    // Shipped data may live in an archive (the APK), so only the asset service knows how to read it.
    if (auto name = assetName(path)) {
        auto bytes = readAsset(*name);
        // Rewrapped so the error carries the path the caller passed instead of the bare asset
        // name.
        if (!bytes) return FileError{path, bytes.error().message};
        return bytes;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileError{path, "cannot be opened for reading (" + errnoText() + ")"};
    std::vector<std::uint8_t> data;
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (!ec) data.reserve(static_cast<size_t>(size));
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return FileError{path, "read failed"};
    return data;
}

FileResult<std::string> readFileText(const fs::path& path) {
    if (auto name = assetName(path)) {
        auto bytes = readAsset(*name);
        if (!bytes) return FileError{path, bytes.error().message};
        return std::string(bytes->begin(), bytes->end());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileError{path, "cannot be opened for reading (" + errnoText() + ")"};
    std::ostringstream text;
    // Streaming an empty file sets failbit on `text`, not on `in`, so it yields an empty string
    // and no error.
    text << in.rdbuf();
    if (in.bad()) return FileError{path, "read failed"};
    return text.str();
}

// The temporary file sits beside the target, so the rename stays within one folder and readers see
// either the old content or the new. Process id plus counter keep concurrent writers apart, as in
// "a.json.tmp-4242-0". The fsync must come before the rename, or a crash could leave the final
// name on incomplete data.
FileResult<Done> writeFileAtomic(const fs::path& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    fs::path tmp = path;
    tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return FileError{path, "cannot create " + tmp.filename().string() + " (" + errnoText() + ")"};
    bool good = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Saved before close(), which can overwrite errno; a close() failure is reported only when
    // nothing failed earlier.
    std::string why = good ? "" : errnoText();
    if (::close(fd) != 0 && good) {
        good = false;
        why = errnoText();
    }
    if (!good) {
        ::unlink(tmp.c_str());
        return FileError{path, "write failed (" + why + ")"};
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        why = errnoText();
        ::unlink(tmp.c_str());
        return FileError{path, "rename failed (" + why + ")"};
    }
    // The rename itself is durable only once the folder is flushed.
    fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new file is already in place, so a folder that cannot be opened or flushed
    // does not turn the result into an error.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return Done{};
}

FileResult<fs::path> writeUserFile(std::string_view name, std::string_view bytes) {
    fs::path dir = writableDir();
    auto target = joinInside(dir, name);
    if (!target) return FileError{dir, "refused file name '" + std::string(name) + "' (it leaves the folder)"};
    std::error_code ec;
    // The error code is not examined here; if the folder is still missing, creating the temporary
    // file fails and reports it.
    fs::create_directories(target->parent_path(), ec);
    auto written = writeFileAtomic(*target, bytes);
    if (!written) return written.error();
    return *target;
}

std::vector<std::string> listFiles(const fs::path& folder, std::string_view suffix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Separate from `ec`, so an entry whose type cannot be read is skipped without ending the
        // loop.
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc)) continue;
        std::string name = it->path().filename().string();
        // The length test comes first because the subtraction would wrap for a shorter name. For
        // "level.json" and ".json" the comparison starts at 10 - 5 = 5; an empty suffix matches
        // every name.
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(std::move(name));
    }
    // Directory order is unspecified, so sorting gives callers a repeatable list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace sb
