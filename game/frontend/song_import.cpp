/*
 * Turns an audio file into a playable song of the user catalog. importSong hashes the file,
 * returns the existing entry if the hash is known, otherwise analyses the audio or takes a cached
 * analysis, stores a playable copy and adds the entry. SongImportService runs this on a worker
 * thread and publishes progress, state and result for polling. An imported song's index is the
 * number of built-in songs plus its place in the user catalog, so the order of that list must not
 * change.
 */
#include "game/frontend/song_import.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "engine/assets/assets.h"
#include "engine/audio/audio_format.h"
#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "game/content/audio_analysis.h"

namespace fs = std::filesystem;
using namespace Belvoric::Audio;

namespace {

// One import at a time per process touches the user catalog.
std::mutex& catalogMutex() {
    // Shared by all services in the process. importSong holds it only while it reads or updates
    // the list, not during the long analysis.
    static std::mutex m;
    return m;
}

// Its text goes to the player as it stands, through ImportResult::error, so messages start with
// the file name where that helps.
struct ImportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns the digest as 64 lowercase hex digits. The file is read 1 MiB at a time, which bounds
// the memory used and gives a cancel a chance between blocks.
std::string sha256File(const fs::path& file, const std::atomic<bool>* cancel) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ImportError(file.filename().string() + ": cannot be read");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw ImportError("cannot hash the file");
    std::vector<char> buf(1 << 20);
    while (in) {
        if (cancel && cancel->load()) throw ImportError(file.filename().string() + ": import cancelled");
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // The last read usually stops short and sets the fail bit, yet its bytes count: a file of
        // 2.5 MiB is hashed as 1, 1 and 0.5 MiB. Hence gcount decides, not the stream's state.
        if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end also stops the loop; only bad() tells a real read error apart, and without
    // it a partial hash would be returned.
    if (in.bad()) throw ImportError(file.filename().string() + ": cannot be read");
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &len);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        // High half first: the byte 0xa7 becomes "a7".
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

std::string lowerExtension(const fs::path& p) {
    std::string e = p.extension().string();
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

// Titles go on screen in one line: no control characters, no surrounding blanks, a sane length.
std::string cleanTitle(std::string s) {
    std::string out;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    // Blanks are trimmed after the control characters are gone, so blanks that stood behind a
    // leading tab go too. Text with nothing else in it returns empty, which lets importSong try
    // its next choice of title.
    const auto b = out.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    out = out.substr(b, out.find_last_not_of(' ') - b + 1);
    if (out.size() > 120) {
        // The limit is 120 bytes, not letters. out[cut] is the first byte to be dropped; if it
        // continues a letter, the cut moves back to where that letter starts. A two-byte letter at
        // bytes 119 and 120 gives a cut of 119.
        std::size_t cut = 120;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // keep UTF-8 whole
        out.resize(cut);
    }
    return out;
}

// An empty return means "analyse again", whether the cache is absent, unreadable, damaged or holds
// fewer than 8 times. Only the damaged case leaves a warning.
std::optional<AudioAnalysis> readCache(const fs::path& file, std::vector<std::string>& warnings) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    auto text = sb::readFileText(file);
    if (!text) return std::nullopt;
    try {
        AudioAnalysis a = analysisFromJson(nlohmann::json::parse(*text));
        if (a.times.size() < 8) return std::nullopt;
        return a;
    } catch (const std::exception& e) {
        warnings.push_back("the cached analysis " + file.string() + " was damaged and is made again: " + e.what());
        return std::nullopt;
    }
}

// The stored file the music player can stream: the original when the engine reads its format, an
// Ogg Vorbis copy otherwise (FLAC). Written beside its final name and renamed into place.
// `warnings` gets a note when the copy plays but is not whole. Nothing here logs: it runs on the
// importing thread.
std::string storeAudio(const fs::path& source, const std::string& hash, std::vector<std::string>& warnings) {
    const fs::path dir = UserCatalog::musicDir();
    std::string ext = lowerExtension(source);
    const bool playable = ext == ".mp3" || ext == ".ogg" || ext == ".oga" || ext == ".wav";
    if (!playable) ext = ".ogg";
    // Named after the content, not the source file, so two different songs both called "track.mp3"
    // do not collide.
    const std::string name = hash.substr(0, 24) + ext;
    const fs::path final = dir / name;
    const fs::path tmp = dir / (name + ".part");
    std::error_code ec;
    // Clears what an interrupted import may have left under the temporary name; a missing file is
    // no error here.
    fs::remove(tmp, ec);
    try {
        if (playable) {
            fs::copy_file(source, tmp, fs::copy_options::overwrite_existing);
            // The player must be able to play what was copied (a WAV of an exotic sample format is not).
            try {
                std::ifstream in(tmp, std::ios::binary);
                const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                const sb::AudioInfo info = sb::probeAudio(bytes);
                // Written as a negated comparison so that a length of NaN is turned down along
                // with zero and negative ones.
                if (!(info.lengthSeconds > 0)) throw sb::AudioFormatError("the audio is empty");
                if (!info.truncation.empty())
                    warnings.push_back(source.filename().string() + " looks cut short (" + info.truncation +
                                       "): its level ends where its audio does");
            } catch (const std::exception&) {
                // A copy the probe rejects is dropped and the source is converted instead, so a
                // .wav may end up stored as .ogg. The name actually used must be returned, because
                // the catalog entry refers to it.
                fs::remove(tmp, ec);
                ext = ".ogg";
                const std::string oggName = hash.substr(0, 24) + ext;
                const fs::path oggTmp = dir / (oggName + ".part");
                writeOggVorbis(source, oggTmp);
                fs::rename(oggTmp, dir / oggName);
                return oggName;
            }
        } else {
            writeOggVorbis(source, tmp);
        }
        // Both names are in the same folder, so this is a plain rename, and the final name appears
        // only after writing and probing have ended.
        fs::rename(tmp, final);
    } catch (const fs::filesystem_error& e) {
        fs::remove(tmp, ec);
        throw ImportError("cannot store the song in " + dir.string() + ": " + e.code().message());
    }
    return name;
}

}  // namespace

fs::path UserCatalog::path() { return sb::writableDir() / "songs" / "catalog.json"; }
fs::path UserCatalog::musicDir() { return sb::writableDir() / "music"; }

// A missing file gives an empty catalog, the normal state before the first import. An unreadable
// or malformed one throws, so callers can tell the two apart and do not save an empty list over
// it.
UserCatalog UserCatalog::load() {
    UserCatalog c;
    const fs::path file = path();
    std::error_code ec;
    if (!fs::exists(file, ec)) return c;
    auto text = sb::readFileText(file);
    if (!text) throw std::runtime_error(text.error().text());
    try {
        const auto doc = nlohmann::json::parse(*text);
        for (const auto& j : doc.at("songs")) {
            ImportedSong s;
            // Fields read with at() are required, and one entry without them fails the whole load;
            // those read with value() fall back to a default.
            s.title = j.at("Name_Song").get<std::string>();
            s.artist = j.value("Artist", "");
            s.file = j.at("File").get<std::string>();
            s.hash = j.at("Hash").get<std::string>();
            s.source = j.value("Source", "");
            s.beatString = j.at("Time_Beat").get<std::string>();
            s.tempo = j.value("Tempo", 0.0);
            s.duration = j.value("Duration", 0.0);
            c.songs.push_back(std::move(s));
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
    return c;
}

// Writes the whole list, not a change to it, so the caller must have loaded the current one under
// catalogMutex or entries added meanwhile are lost.
void UserCatalog::save() const {
    nlohmann::json songsJson = nlohmann::json::array();
    for (const auto& s : songs)
        songsJson.push_back({{"Name_Song", s.title},
                             {"Artist", s.artist},
                             {"typeSong", "Default"},
                             {"File", s.file},
                             {"Hash", s.hash},
                             {"Source", s.source},
                             {"Time_Beat", s.beatString},
                             {"Tempo", s.tempo},
                             {"Duration", s.duration}});
    const nlohmann::json doc = {{"songs", songsJson}};
    std::error_code ec;
    fs::create_directories(path().parent_path(), ec);
    // The folder error above is ignored because this write then fails and reports the cause.
    auto done = sb::writeFileAtomic(path(), doc.dump(2) + "\n");
    if (!done) throw std::runtime_error(done.error().text());
}

// Returns a position in the user's list. Callers add the built-in count to get the song's index.
std::optional<std::size_t> UserCatalog::find(const std::string& hash) const {
    for (std::size_t i = 0; i < songs.size(); ++i)
        if (songs[i].hash == hash) return i;
    return std::nullopt;
}

Song songOf(const ImportedSong& s, std::int32_t index) {
    Song song;
    song.Id_Song = index;
    song.Name_Song = s.title;
    song.Artist = s.artist;
    song.typeSong = TypeSong::Default;
    song.Time_Beat = s.beatString;
    song.Time_Beat_Full = s.beatString;
    song.Audio_Song_File = s.file;
    return song;
}

std::shared_ptr<DataSong> loadCatalogWithImports() {
    auto catalog = std::make_shared<DataSong>(DataSong::load());
    // Only the user's part is guarded: a damaged import list still leaves the built-in songs,
    // while a failure to load the built-in catalog passes to the caller.
    try {
        const UserCatalog user = UserCatalog::load();
        for (const auto& s : user.songs)
            catalog->songs.push_back(songOf(s, static_cast<std::int32_t>(catalog->songs.size())));
    } catch (const std::exception& e) {
        sb::log::error(std::string("My music: the imported songs cannot be read, so they are left out: ") + e.what());
    }
    return catalog;
}

std::size_t builtInSongCount() { return DataSong::load().songs.size(); }

bool addImportedSong(DataSong& catalog, const ImportResult& result) {
    // A song's index must equal its position. A catalog of 52 songs accepts only index 52, so a
    // song already there, say at 50, is refused and not added twice.
    if (!result.ok || result.index != static_cast<std::int32_t>(catalog.songs.size())) return false;
    catalog.songs.push_back(songOf(result.song, result.index));
    return true;
}

// Failures come back in ImportResult::error with ok left unset rather than as exceptions, which
// matters because an exception leaving the worker thread would end the program.
ImportResult importSong(const fs::path& file, std::size_t builtIn, const std::function<void(double)>& progress,
                        const std::atomic<bool>* cancel) {
    ImportResult r;
    const std::string name = file.filename().string();
    try {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) throw ImportError(name + ": no such file");
        const auto size = fs::file_size(file, ec);
        if (ec) throw ImportError(name + ": cannot be read");
        if (size > kMaxImportBytes)
            throw ImportError(name + ": " + std::to_string(size >> 20) + " MB is too large to import (at most " +
                              std::to_string(kMaxImportBytes >> 20) + " MB)");
        // A damaged user catalog is never written over: the player's earlier imports would be lost.
        UserCatalog catalog;
        {
            // This first read needs the lock only briefly. It finds a damaged list before the
            // costly work and lets a known song return early.
            std::lock_guard lock(catalogMutex());
            try {
                catalog = UserCatalog::load();
            } catch (const std::exception& e) {
                throw ImportError(std::string("the list of imported songs is damaged; repair or remove it first: ") +
                                  e.what());
            }
        }
        const std::string hash = sha256File(file, cancel);
        if (auto at = catalog.find(hash)) {
            r.ok = true;
            r.alreadyImported = true;
            r.song = catalog.songs[*at];
            r.index = static_cast<std::int32_t>(builtIn + *at);
            return r;
        }

        fs::create_directories(UserCatalog::musicDir() / "cache", ec);
        if (ec) throw ImportError("cannot make " + UserCatalog::musicDir().string() + ": " + ec.message());
        // Keyed by the full hash of the content, so the same file under a new name still finds its
        // analysis.
        const fs::path cacheFile = UserCatalog::musicDir() / "cache" / (hash + ".json");
        AudioAnalysis analysis;
        if (auto cached = readCache(cacheFile, r.warnings)) {
            analysis = *cached;
            if (progress) progress(1.0);
        } else {
            analysis = analyzeAudio(file, {}, progress, cancel);
            // The cache only saves time, so failing to write it is a warning and the import goes
            // on.
            if (auto w = sb::writeFileAtomic(cacheFile, toJson(analysis).dump() + "\n"); !w)
                r.warnings.push_back("the analysis could not be cached: " + w.error().text());
        }
        // The last point where a cancel takes effect; from here the import runs to its end.
        if (cancel && cancel->load()) throw ImportError(name + ": import cancelled");

        ImportedSong song;
        const AudioTags tags = readAudioTags(file);
        song.title = cleanTitle(tags.title);
        if (song.title.empty()) song.title = cleanTitle(file.stem().string());
        if (song.title.empty()) song.title = "My song";
        song.artist = cleanTitle(tags.artist);
        song.hash = hash;
        song.source = cleanTitle(name);
        song.beatString = analysis.beatString;
        song.tempo = analysis.tempo;
        song.duration = analysis.duration;
        // Stored before the catalog entry is written, so a saved entry does not point to audio
        // still to be made. The failure paths below remove the file again.
        song.file = storeAudio(file, hash, r.warnings);

        // Held until the return, which makes reading, checking for the hash, adding and saving one
        // step for other imports.
        std::lock_guard lock(catalogMutex());
        // Read again under the lock: another import may have finished meanwhile.
        try {
            catalog = UserCatalog::load();
        } catch (const std::exception& e) {
            fs::remove(UserCatalog::musicDir() / song.file, ec);
            throw ImportError(std::string("the list of imported songs is damaged: ") + e.what());
        }
        if (auto at = catalog.find(hash)) {
            r.ok = true;
            r.alreadyImported = true;
            r.song = catalog.songs[*at];
            r.index = static_cast<std::int32_t>(builtIn + *at);
            return r;
        }
        catalog.songs.push_back(song);
        try {
            catalog.save();
        } catch (const std::exception& e) {
            fs::remove(UserCatalog::musicDir() / song.file, ec);
            throw ImportError(std::string("the song could not be added: ") + e.what());
        }
        r.ok = true;
        r.song = song;
        // The song is already in the list, hence the minus one: 50 built-in songs and 3 imports
        // give index 52.
        r.index = static_cast<std::int32_t>(builtIn + catalog.songs.size() - 1);
        r.warnings.insert(r.warnings.end(), analysis.warnings.begin(), analysis.warnings.end());
    } catch (const AnalysisError& e) {
        r.error = e.what();
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

SongImportService::~SongImportService() {
    // The flag comes first so that the join is short. The worker uses this object's members, and
    // destroying a thread that is still joinable would end the program.
    cancel_ = true;
    wait();
}

bool SongImportService::start(const fs::path& file) {
    if (state_ == State::Running) return false;
    // A finished worker still has to be joined, since assigning a new thread over a joinable one
    // ends the program.
    wait();
    (void)UserCatalog::musicDir();  // the per-user folder is found on this thread, not the worker
    std::size_t builtIn = 0;
    try {
        builtIn = builtInSongCount();
    } catch (const std::exception& e) {
        result_ = ImportResult{};
        result_.error = std::string("the built-in song catalog cannot be read: ") + e.what();
        state_ = State::Failed;
        // True although nothing runs: the failure is reported through the state and result, as one
        // from the worker would be.
        return true;
    }
    cancel_ = false;
    progress_ = 0;
    // Set before the thread exists; set afterwards, it could overwrite the Done or Failed of a
    // quick import.
    state_ = State::Running;
    worker_ = std::thread([this, file, builtIn] {
        ImportResult r = importSong(file, builtIn, [this](double p) { progress_ = p; }, &cancel_);
        {
            std::lock_guard lock(mutex_);
            result_ = r;
        }
        const bool ok = r.ok;
        progress_ = 1;
        // Published last, so whoever sees Done or Failed finds the result already stored.
        state_ = ok ? State::Done : State::Failed;
    });
    return true;
}

ImportResult SongImportService::result() const {
    std::lock_guard lock(mutex_);
    return result_;
}

void SongImportService::wait() {
    // Does nothing before the first start or after an earlier join, so repeated calls are fine.
    if (worker_.joinable()) worker_.join();
}
