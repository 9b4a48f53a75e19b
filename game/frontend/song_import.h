#pragma once
// The player's own music. An imported song is an audio file copied into the per-user folder
// (`music/`, under a name made from its hash, so no name from the player ever becomes a path), its beat
// string found by the audio analysis, and a record in the user catalog `songs/catalog.json` of the
// per-user folder, beside the built-in catalog of the assets. Imported songs follow the built-in ones
// in import order: with ten built-in songs the first import is catalog index 10.
//
// An import either completes, or leaves the user catalog and the music folder as they were. Analyses
// are cached by the file's hash (`music/cache/<sha256>.json`), so importing the same file again, or
// after the user catalog was lost, costs no analysis.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/core/song.h"

struct ImportedSong {
    std::string title;
    std::string artist;
    std::string file;    // name inside music/
    std::string hash;    // SHA-256 of the original file, hex
    std::string source;  // the original file's name, for reading only
    std::string beatString;
    double tempo = 0;     // beats per minute
    double duration = 0;  // seconds
};

struct UserCatalog {
    std::vector<ImportedSong> songs;

    static std::filesystem::path path();       // <user folder>/songs/catalog.json
    static std::filesystem::path musicDir();   // <user folder>/music
    // Absent: empty. Unreadable or malformed: throws std::runtime_error naming the file (nothing is
    // rewritten over it).
    static UserCatalog load();
    void save() const;  // atomically; throws std::runtime_error

    // The index of the song made from this hash, if it was imported.
    std::optional<std::size_t> find(const std::string& hash) const;
};

// The built-in catalog asset with the player's imported songs after it. A damaged user catalog is
// logged and left alone: the built-in songs still play.
std::shared_ptr<DataSong> loadCatalogWithImports();
// The catalog record of an imported song at catalog index `index`.
Song songOf(const ImportedSong& s, std::int32_t index);

struct ImportResult {
    bool ok = false;
    bool alreadyImported = false;  // the same file was imported before: nothing was added
    std::int32_t index = -1;       // catalog index of the song
    ImportedSong song;
    std::string error;             // when !ok: one line for the player
    std::vector<std::string> warnings;
};

// Adds a finished import to the catalog the music player holds, so a song list can show and play it
// at once; false (nothing added) when it is already there or its index is not the next one.
bool addImportedSong(DataSong& catalog, const ImportResult& result);
// The number of built-in songs (reads the catalog asset: call it on the main thread).
std::size_t builtInSongCount();
// Imports one file. Safe on a worker thread: it neither logs nor touches the asset cache; what is
// worth telling comes back in the result. `progress` (0..1) is called as the analysis moves on.
ImportResult importSong(const std::filesystem::path& file, std::size_t builtInSongs,
                        const std::function<void(double)>& progress = {}, const std::atomic<bool>* cancel = nullptr);

// The same in a background thread, polled once per frame by a screen (the song list's "My music"
// section) or a command line that shows a progress bar.
class SongImportService {
public:
    enum class State { Idle, Running, Done, Failed };
    ~SongImportService();

    // Starts an import; false when one is already running.
    bool start(const std::filesystem::path& file);
    State state() const { return state_.load(); }
    double progress() const { return progress_.load(); }  // 0..1
    // The finished import's result; meaningful once state() is Done or Failed.
    ImportResult result() const;
    // Asks a running import to stop; it ends Failed and adds nothing.
    void cancel() { cancel_ = true; }
    // Waits for a running import to end.
    void wait();

private:
    std::thread worker_;
    std::atomic<State> state_{State::Idle};
    std::atomic<double> progress_{0};
    std::atomic<bool> cancel_{false};
    mutable std::mutex mutex_;
    ImportResult result_;
};

// The largest file an import takes (a 20-minute uncompressed 24-bit 96 kHz stereo file is ~700 MB).
inline constexpr std::uintmax_t kMaxImportBytes = 1024ull * 1024 * 1024;
