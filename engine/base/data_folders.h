#pragma once
// Data folders and file helpers.
//
// Two folders:
// - the assets folder (read-only game data): `--data-dir DIR`, else $SKYBEAT_DATA_DIR, else found from
//   SDL_GetBasePath() by searching it and its parents for a folder `assets/` that contains `data/`
//   (in a build tree that is the repository's assets folder). `readOnlyDataDir()` is `<assets>/data`,
//   where content `.bin` files and the level file live. On Android the root is empty: shipped data is
//   inside the APK and only the asset service (asset_files.h) reads it.
// - the writable per-user folder: `--user-dir DIR`, else $SKYBEAT_USER_DIR, else
//   SDL_GetPrefPath("Skybeat", "Skybeat"). Tests and tools set the variable so they never touch a
//   player's own files. The folder is created when missing.
// Command-line values win over the environment; the environment is read at each call so a test can set
// it before first use. The SDL defaults are computed once.
//
// File names that come from data (catalog entries, downloads) go through `joinInside`, which refuses
// anything that could leave the folder: empty names, absolute paths, `..` components, backslashes and
// NUL bytes. The check is lexical; symbolic links placed inside the folder by the user are trusted.
//
// Errors are values (`FileResult`), never exceptions, and always name the file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace sb {

struct FileError {
    std::filesystem::path path;
    std::string message;
    // "<path>: <message>", ready for the log.
    std::string text() const;
};

template <class T>
class FileResult {
public:
    FileResult(T value) : v_(std::move(value)) {}
    FileResult(FileError error) : v_(std::move(error)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const FileError& error() const { return std::get<1>(v_); }

private:
    std::variant<T, FileError> v_;
};

// Nothing to return but success or an error.
struct Done {};

// Overrides from the command line (`--data-dir`, `--user-dir`); empty strings leave a folder as it was.
void setDataFolderOverrides(const std::string& assetsDir, const std::string& userDir);
// Drops command-line overrides and the cached SDL defaults. For tests.
void resetDataFolders();

std::filesystem::path assetsDir();
// Where assetsDir() came from, for error lines: "given by --data-dir", "given by SKYBEAT_DATA_DIR" or
// "found above <folder searched from>".
std::string assetsDirOrigin();
std::filesystem::path readOnlyDataDir();  // assetsDir() / "data"
std::filesystem::path writableDir();

// `folder / name` when `name` is a relative path that stays inside `folder`; nullopt otherwise.
std::optional<std::filesystem::path> joinInside(const std::filesystem::path& folder, std::string_view name);

// Paths inside assetsDir() are read through the asset service (asset_files.h); others from the disk.
FileResult<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path);
FileResult<std::string> readFileText(const std::filesystem::path& path);

// Writes to a temporary file beside `path`, flushes it to disk and renames it over `path`, so a reader
// (or a crash) sees either the old file or the whole new one.
FileResult<Done> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// The same for a file named by data inside the writable folder; refuses names that leave it.
FileResult<std::filesystem::path> writeUserFile(std::string_view name, std::string_view bytes);

// Names (not paths) of the regular files in `folder` whose names end in `suffix`, sorted, so
// the order does not depend on the file system. A missing folder gives an empty list.
std::vector<std::string> listFiles(const std::filesystem::path& folder, std::string_view suffix);

}  // namespace sb
