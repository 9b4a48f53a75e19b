#pragma once
// The one way shipped (read-only) data is read.
//
// Game data is named relative to the assets folder ("data/level.json", "scenes/menu.json"). On a desktop
// the default source reads those names from assetsDir() through SDL_RWops; on Android the assets root is
// empty and SDL_RWFromFile resolves a relative name inside the APK's assets. Tests can install another
// source (an in-memory one below) to prove nothing reads shipped data behind the service's back.
//
// readFileBytes / readFileText (data_folders.h) route any path inside assetsDir() here, so callers that
// build `assetsDir() / name` keep working; files in the per-user folder are read directly.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/data_folders.h"

struct SDL_RWops;

namespace sb {

class AssetSource {
public:
    virtual ~AssetSource() = default;
    // `name` uses '/' separators and never leaves the assets root (callers check with assetName()).
    virtual FileResult<std::vector<std::uint8_t>> read(const std::string& name) = 0;
    virtual bool exists(const std::string& name) = 0;
    // Where the data comes from, for error lines.
    virtual std::string describe() const = 0;
};

// Reads `root / name` through SDL_RWFromFile; an empty root gives SDL the bare name (APK assets on Android).
class RWopsAssetSource : public AssetSource {
public:
    explicit RWopsAssetSource(std::filesystem::path root) : root_(std::move(root)) {}
    FileResult<std::vector<std::uint8_t>> read(const std::string& name) override;
    bool exists(const std::string& name) override;
    std::string describe() const override;

private:
    std::string full(const std::string& name) const;
    std::filesystem::path root_;
};

// Files held in memory, for tests and for data packed into one archive.
class MemoryAssetSource : public AssetSource {
public:
    void add(const std::string& name, std::vector<std::uint8_t> bytes);
    // Every regular file under `folder`, named relative to it.
    void addFolder(const std::filesystem::path& folder);
    FileResult<std::vector<std::uint8_t>> read(const std::string& name) override;
    bool exists(const std::string& name) override;
    std::string describe() const override { return "in-memory assets"; }
    std::size_t size() const;
    // Names that were read at least once, sorted.
    std::vector<std::string> readNames() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<std::uint8_t>> files_;
    std::map<std::string, int> reads_;
};

// Installs the source of shipped data; nullptr goes back to the default (RWops over assetsDir()).
void setAssetSource(std::shared_ptr<AssetSource> source);
AssetSource& assetSource();

// The asset name of `path` when it lies inside assetsDir() (relative paths count as names on an empty
// root); nullopt for anything else, such as the per-user folder.
std::optional<std::string> assetName(const std::filesystem::path& path);

FileResult<std::vector<std::uint8_t>> readAsset(const std::string& name);
FileResult<std::string> readAssetText(const std::string& name);
bool assetExists(const std::string& name);

// The bytes of a file (asset or not) as an SDL_RWops that owns them; freed by SDL_RWclose. nullptr when
// the file cannot be read, with the reason in `error`.
SDL_RWops* openReadRWops(const std::filesystem::path& path, std::string& error);

}  // namespace sb
