/*
 * Turns command-line text into checked values before a mode starts. The number parsers give no
 * value for bad text, the folder helper maps a data/ folder to its parent, and the last check
 * compares the options with the song catalog and the disk. That check reads the catalog through
 * the data folders, so they must be set first. It stops at the first problem and returns its text.
 */
#include "app/skybeat/arguments.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/base/data_folders.h"
#include "game/core/song.h"
#include "game/frontend/song_import.h"

namespace fs = std::filesystem;

namespace {

// Needed beside from_chars, which would accept a minus sign for an int. Empty text is refused too.
bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

std::optional<int> parseSongNumber(const std::string& text) {
    if (!allDigits(text)) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still be too large: 2147483647 fits a 32-bit int, while 2147483648 gives an
    // error code and so no value.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parseSeed(const std::string& text) {
    if (!allDigits(text)) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string assetsFolderFrom(const std::string& given, const char* origin) {
    if (given.empty()) return given;
    std::error_code ec;
    const fs::path dir(given);
    // A songs/ folder marks a proper assets folder, so it is tested before the older meaning is
    // considered.
    if (fs::is_directory(dir / "songs", ec)) return given;
    // Made absolute first, because a bare "data" has no parent: in /game it becomes /game/data,
    // whose parent is /game.
    const fs::path parent = fs::absolute(dir, ec).lexically_normal().parent_path();
    if (fs::is_regular_file(dir / "content_settings.json", ec) && fs::is_directory(parent / "songs", ec)) {
        std::fprintf(stderr,
                     "skybeat: warning: %s names the assets folder (the one holding songs/ and data/); %s is its "
                     "data/ folder, so %s is used\n",
                     origin, given.c_str(), parent.string().c_str());
        return parent.string();
    }
    return given;
}

std::string checkRunArguments(const Options& o) {
    // A plan made from given beats alone needs no catalog. A plan with neither song nor beats
    // falls back to song 0, so it does.
    const bool playsSong = !o.demo && (!o.plan || o.song || o.beats.empty());
    if (playsSong) {
        DataSong catalog;
        try {
            catalog = *loadCatalogWithImports();  // the player's imports are songs too
        } catch (const std::exception& e) {
            return "cannot read the song catalog in the data folder " + sb::assetsDir().string() + " (" +
                   sb::assetsDirOrigin() + "): " + e.what() +
                   "; pass --data-dir with the game's assets folder (the one holding songs/ and data/)";
        }
        const int count = static_cast<int>(catalog.songs.size());
        // Numbers start at 0: with 12 songs, 11 passes and 12 is refused.
        if (o.song && *o.song >= count)
            return "--song " + std::to_string(*o.song) + ": the catalog has songs 0 to " + std::to_string(count - 1);
    }
    std::error_code ec;
    if (!o.inputFile.empty()) {
        const fs::path in(o.inputFile);
        if (!fs::exists(in, ec)) return "--input " + quoted(o.inputFile) + ": no such file";
        if (fs::is_directory(in, ec)) return "--input " + quoted(o.inputFile) + ": is a folder, not a pointer script";
        if (::access(in.c_str(), R_OK) != 0) return "--input " + quoted(o.inputFile) + ": cannot be read";
        if (fs::file_size(in, ec) == 0) return "--input " + quoted(o.inputFile) + ": is empty (no pointer frames)";
    }
    if (!o.recordFile.empty()) {
        const fs::path out(o.recordFile);
        if (fs::is_directory(out, ec)) return "--record " + quoted(o.recordFile) + ": is a folder";
        if (fs::exists(out, ec)) {
            if (::access(out.c_str(), W_OK) != 0) return "--record " + quoted(o.recordFile) + ": cannot be written";
        } else {
            // A bare file name has no parent path and means the current folder.
            const fs::path parent = out.has_parent_path() ? out.parent_path() : fs::path(".");
            if (!fs::is_directory(parent, ec))
                return "--record " + quoted(o.recordFile) + ": the folder " + parent.string() + " does not exist";
            // Creating a file needs write and search permission on its folder; an existing file is
            // tested by its own write permission above.
            if (::access(parent.c_str(), W_OK | X_OK) != 0)
                return "--record " + quoted(o.recordFile) + ": the folder " + parent.string() + " cannot be written";
        }
    }
    return {};
}
