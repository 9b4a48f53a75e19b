/*
 * Turns asset names into bytes through one process-wide source that can be swapped at run time.
 * The free functions fetch the source from a mutex-guarded slot and forward the name to it; with
 * nothing installed, a default reads below the current assets folder through SDL. assetName()
 * decides which paths count as assets, and readFileBytes() relies on that to send them here.
 * openReadRWops() goes the other way: it loads a whole file through readFileBytes() and presents
 * the bytes as an SDL stream.
 */
#include "engine/base/asset_files.h"

#include <SDL_error.h>
#include <SDL_rwops.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace sb {
namespace {

struct SourceSlot {
    std::mutex mutex;
    std::shared_ptr<AssetSource> installed;
};

SourceSlot& slot() {
    static SourceSlot s;
    return s;
}

// `shown` goes into error values, while `file` is what SDL opens. The size serves as a reservation
// and as the test for a short read. For 40000 bytes the loop takes 16384, 16384 and 7232, then
// gets 0 with nothing missing; a 0 after 32768 bytes would be an error. When SDL reports a
// negative size, whatever arrived before the 0 is accepted.
FileResult<std::vector<std::uint8_t>> readRWops(const fs::path& shown, const std::string& file) {
    SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
    if (!rw) return FileError{shown, std::string("cannot be opened for reading (") + SDL_GetError() + ")"};
    std::vector<std::uint8_t> data;
    const Sint64 size = SDL_RWsize(rw);
    if (size > 0) data.reserve(static_cast<std::size_t>(size));
    std::uint8_t buf[16384];
    bool bad = false;
    for (;;) {
        const size_t n = SDL_RWread(rw, buf, 1, sizeof buf);
        if (n == 0) {
            // SDL_RWread gives 0 both at the end and on an error; only an error sets a message.
            bad = size >= 0 && static_cast<Sint64>(data.size()) < size;
            break;
        }
        data.insert(data.end(), buf, buf + n);
    }
    SDL_RWclose(rw);
    if (bad) return FileError{shown, "read failed"};
    return data;
}

// The folder's own default; kept so the root follows assetsDir() as tests change it.
class DefaultSource : public AssetSource {
public:
    // The root is looked up on each call, so a changed override or environment variable takes
    // effect on the next read.
    FileResult<std::vector<std::uint8_t>> read(const std::string& name) override {
        return RWopsAssetSource(assetsDir()).read(name);
    }
    bool exists(const std::string& name) override { return RWopsAssetSource(assetsDir()).exists(name); }
    std::string describe() const override { return RWopsAssetSource(assetsDir()).describe(); }
};

}  // namespace

std::string RWopsAssetSource::full(const std::string& name) const {
    return root_.empty() ? name : (root_ / name).string();
}

FileResult<std::vector<std::uint8_t>> RWopsAssetSource::read(const std::string& name) {
    return readRWops(root_.empty() ? fs::path(name) : root_ / name, full(name));
}

bool RWopsAssetSource::exists(const std::string& name) {
    SDL_RWops* rw = SDL_RWFromFile(full(name).c_str(), "rb");
    if (!rw) return false;
    SDL_RWclose(rw);
    return true;
}

std::string RWopsAssetSource::describe() const {
    return root_.empty() ? std::string("the app's assets") : "the data folder " + root_.string();
}

void MemoryAssetSource::add(const std::string& name, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    files_[name] = std::move(bytes);
}

// A folder that cannot be opened adds nothing, and an iteration error ends the walk with the files
// so far kept. The lock is taken per file inside add(), not across the disk reads.
void MemoryAssetSource::addFolder(const fs::path& folder) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        add(it->path().lexically_relative(folder).generic_string(), std::move(bytes));
    }
}

FileResult<std::vector<std::uint8_t>> MemoryAssetSource::read(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = files_.find(name);
    if (it == files_.end()) return FileError{name, "is not among the in-memory assets"};
    // Counts successful reads alone; a missing name returned above, and exists() leaves no trace
    // in readNames().
    ++reads_[name];
    return it->second;
}

bool MemoryAssetSource::exists(const std::string& name) {
    std::lock_guard lock(mutex_);
    return files_.count(name) != 0;
}

std::size_t MemoryAssetSource::size() const {
    std::lock_guard lock(mutex_);
    return files_.size();
}

std::vector<std::string> MemoryAssetSource::readNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, n] : reads_) out.push_back(name);
    return out;
}

void setAssetSource(std::shared_ptr<AssetSource> source) {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    s.installed = std::move(source);
}

AssetSource& assetSource() {
    static DefaultSource fallback;
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    // The lock covers the choice, not the use: the caller reads through the reference after it is
    // released, so the source must stay alive until that read ends.
    return s.installed ? *s.installed : fallback;
}

// Works on the text of the paths, without touching the disk or resolving symlinks. With root
// /game/assets, /game/assets/data/a.json gives "data/a.json", while /game/user/a.json becomes
// "../user/a.json" and is refused. A relative path against an absolute root has no relative form,
// so it comes out empty and is refused too.
std::optional<std::string> assetName(const fs::path& path) {
    const fs::path root = assetsDir();
    fs::path rel;
    if (root.empty()) {
        if (path.is_absolute()) return std::nullopt;
        rel = path.lexically_normal();
    } else {
        rel = path.lexically_normal().lexically_relative(root.lexically_normal());
    }
    if (rel.empty() || rel == ".") return std::nullopt;
    if (*rel.begin() == "..") return std::nullopt;
    return rel.generic_string();
}

FileResult<std::vector<std::uint8_t>> readAsset(const std::string& name) { return assetSource().read(name); }

FileResult<std::string> readAssetText(const std::string& name) {
    auto bytes = readAsset(name);
    if (!bytes) return bytes.error();
    return std::string(bytes->begin(), bytes->end());
}

bool assetExists(const std::string& name) { return assetSource().exists(name); }

namespace {
// An SDL_RWops over a vector it owns (SDL_RWFromConstMem does not own its memory).
struct OwnedBytes {
    std::vector<std::uint8_t> bytes;
    // Kept within 0..bytes.size() by ownedSeek() and ownedRead(), so the subtraction in
    // ownedRead() cannot wrap.
    Sint64 at = 0;
};

Sint64 ownedSize(SDL_RWops* rw) { return static_cast<Sint64>(static_cast<OwnedBytes*>(rw->hidden.unknown.data1)->bytes.size()); }

Sint64 ownedSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    auto* o = static_cast<OwnedBytes*>(rw->hidden.unknown.data1);
    const Sint64 size = static_cast<Sint64>(o->bytes.size());
    Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? o->at : size;
    o->at = std::clamp<Sint64>(base + offset, 0, size);
    return o->at;
}

// Hands out whole items, as SDL_RWread promises: with 10 bytes left and size 4 it copies 8,
// returns 2 and leaves 2 unread. The zero check protects the division.
size_t ownedRead(SDL_RWops* rw, void* ptr, size_t size, size_t num) {
    auto* o = static_cast<OwnedBytes*>(rw->hidden.unknown.data1);
    if (size == 0) return 0;
    const size_t left = o->bytes.size() - static_cast<size_t>(o->at);
    const size_t n = std::min(num, left / size);
    std::copy_n(o->bytes.data() + o->at, n * size, static_cast<std::uint8_t*>(ptr));
    o->at += static_cast<Sint64>(n * size);
    return n;
}

size_t ownedWrite(SDL_RWops*, const void*, size_t, size_t) { return 0; }

// Frees the bytes and the SDL_RWops itself, so the pointer is dead after SDL_RWclose.
int ownedClose(SDL_RWops* rw) {
    delete static_cast<OwnedBytes*>(rw->hidden.unknown.data1);
    SDL_FreeRW(rw);
    return 0;
}
}  // namespace

SDL_RWops* openReadRWops(const fs::path& path, std::string& error) {
    auto bytes = readFileBytes(path);
    if (!bytes) {
        error = bytes.error().message;
        return nullptr;
    }
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        error = SDL_GetError();
        return nullptr;
    }
    // SDL_AllocRW only allocates the struct, so each callback must be set here, and all that need
    // the bytes find them through data1.
    rw->size = ownedSize;
    rw->seek = ownedSeek;
    rw->read = ownedRead;
    rw->write = ownedWrite;
    rw->close = ownedClose;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = new OwnedBytes{std::move(*bytes), 0};
    return rw;
}

}  // namespace sb
