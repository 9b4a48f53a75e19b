// skybeat-content: decrypt, encrypt and inspect song content files.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include <nlohmann/json.hpp>

#include "app/skybeat-content/analyze.h"
#include "game/content/binary_content.h"
#include "game/content/content_error.h"
#include "game/content/content_settings.h"
#include "game/content/crypto_helper.h"
#include "game/content/note_generation.h"

namespace fs = std::filesystem;
using namespace Belvoric;
using Content::Bytes;
using Synth::BinaryContent::BinaryContentEvent;
using Synth::BinaryContent::BinaryContentFile;
using Synth::BinaryContent::Parameter;

namespace {

// A failure the tool reports as its one line on stderr.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Takes the size as a hint for one large read, then appends whatever follows. The stream's state
// decides between a normal end and a failed read, so a file that shrinks or grows meanwhile still
// gives the bytes that were there.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError("cannot read " + path.string() + ": " + std::strerror(errno));
    // One read of the whole file where its size is known; a pipe or a file that grows reads on.
    Bytes data;
    // The error code form matters here: a pipe has no size, and that must lead to the reading loop
    // below instead of an exception.
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec && size > 0) {
        data.resize(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // Cuts the buffer to what arrived when the file shrank after its size was taken; otherwise
        // zeros would pass for content.
        data.resize(static_cast<std::size_t>(in.gcount()));
    }
    // After a short read the stream is already failed and peek returns end of file, so nothing is
    // appended. After a full read peek tries one more byte, which finds data added since.
    if (!in.bad() && in.peek() != std::ifstream::traits_type::eof())
        data.insert(data.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw ToolError("cannot read " + path.string());
    return data;
}

// A file's bytes in memory that is not cleared first, as the read fills it.
struct FileBytes {
    // Holds storage from a plain new[], whose bytes are unset until the read fills them; a vector
    // would write zeros first.
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
};

// As readFile, but a large regular file is read in parts on a few threads: the copies out of
// the page cache, and the first touch of fresh memory, are the larger part of a fast load.
FileBytes readLargeFile(const fs::path& path) {
    // Brings the result of a plain read into the same shape. At least one byte is allocated even
    // for an empty file, while size still says 0.
    auto copyOf = [](const Bytes& bytes) {
        FileBytes out{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[std::max<std::size_t>(bytes.size(), 1)]),
                      bytes.size()};
        std::copy(bytes.begin(), bytes.end(), out.data.get());
        return out;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return copyOf(readFile(path));  // which says why
    // Closes the descriptor on the early returns as well as on the normal one. The threads that
    // use it are joined before this goes out of scope.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // 1 << 20 is 1,048,576 bytes. A smaller file, or something other than a regular file, takes
    // the plain path, as the parts below need a fixed size and reads at an offset.
    constexpr std::size_t kParted = std::size_t{1} << 20;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) < kParted)
        return copyOf(readFile(path));
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    FileBytes out{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]), size};
    constexpr std::size_t kThreads = 8;
    std::atomic<bool> whole{true};  // every part read in full, and nothing past the end
    auto part = [&](std::size_t i) {
        // Part i runs from size * i / 8 up to size * (i + 1) / 8. Neighbours share a bound, so
        // there is no gap or overlap when the size is not a multiple of 8: for 1,048,577 bytes
        // part 0 ends at 131,072 and part 7 starts at 917,504 and ends at 1,048,577.
        std::size_t at = size * i / kThreads;
        const std::size_t end = size * (i + 1) / kThreads;
        while (at < end) {
            // pread takes its own offset and leaves the descriptor's position alone, so the
            // threads can share one descriptor. It may return fewer bytes than asked, hence the
            // loop.
            const ssize_t n = ::pread(fd, out.data.get() + at, end - at, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            // Zero means the file now ends before this part does, and a negative value is a real
            // error once EINTR is ruled out. Either one sends the caller back to a plain read.
            if (n <= 0) {
                whole = false;
                return;
            }
            at += static_cast<std::size_t>(n);
        }
    };
    {
        std::vector<std::thread> pool;
        // Reserved up front so that growing the vector cannot throw while threads are running:
        // destroying a std::thread that was not joined ends the process.
        pool.reserve(kThreads - 1);
        try {
            for (std::size_t i = 1; i < kThreads; ++i) pool.emplace_back(part, i);
        } catch (const std::system_error&) {
            // No more threads: the parts left are read here.
        }
        part(0);
        // Thread k in the pool holds part k + 1. If three threads could be started they have parts
        // 1 to 3, and this thread reads part 0 above and 4 to 7 here.
        for (std::size_t i = 1 + pool.size(); i < kThreads; ++i) part(i);
        // The joins must come before the flag is tested and the buffer returned, as the threads
        // write to both.
        for (auto& t : pool) t.join();
    }
    std::uint8_t more;
    // Asks for one byte just past the expected end. A result of 0 means the file still ends there;
    // a byte means it grew, and an error is treated the same way.
    if (!whole || ::pread(fd, &more, 1, static_cast<off_t>(size)) != 0)
        return copyOf(readFile(path));  // changed while read, or unreadable: as a plain read says
    return out;
}

// Writes beside the target and renames, so a failed write never leaves half a file behind.
void writeFile(const fs::path& path, const Bytes& data) {
    // The temporary name sits in the target's own folder, so the rename stays within one file
    // system. The process id keeps two runs of the tool that write the same target from sharing
    // it.
    fs::path tmp = path;
    tmp += ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw ToolError("cannot write " + path.string() + ": " + std::strerror(errno));
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // Closing pushes out the buffered bytes and can itself fail, so the stream is tested after
        // it and not after the write.
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(tmp, ignored);
            throw ToolError("cannot write " + path.string());
        }
    }
    std::error_code ec;
    // On POSIX systems the rename replaces an existing target in one step, so a reader sees the
    // old file or the new one.
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        // The removal has its own error code, so that ec still holds the rename's reason for the
        // message below.
        fs::remove(tmp, ignored);
        throw ToolError("cannot write " + path.string() + ": " + ec.message());
    }
}

// The link in /proc names the running binary whatever the working folder or PATH. Without it,
// argv[0] is taken relative to the current folder.
fs::path executablePath(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return self;
    return fs::absolute(argv0, ec);
}

// The settings file of an assets folder given by `origin`. The folder is the game's assets folder (the
// one holding data/), as for skybeat; a folder given in the tool's old meaning (assets/data itself)
// still works, with a warning.
fs::path settingsInAssets(const fs::path& assets, const char* origin) {
    std::error_code ec;
    // The current meaning is tried first, so a folder that fits both meanings gives the file under
    // its data/ folder and no warning.
    const fs::path settings = Content::contentSettingsPath(assets / "data");
    if (fs::is_regular_file(settings, ec)) return settings;
    const fs::path old = Content::contentSettingsPath(assets);
    if (fs::is_regular_file(old, ec)) {
        std::cerr << "skybeat-content: warning: " << origin << " names the assets folder (the one holding data/); "
                  << assets.string() << " is its data/ folder, so " << old.string() << " is used\n";
        return old;
    }
    throw ToolError("no " + std::string(Content::kContentSettingsFile) + " in the data folder " + assets.string() +
                    " (given by " + origin + "; looked for " + settings.string() +
                    "); pass the game's assets folder or --settings FILE");
}

// --settings, then --data-dir, then SKYBEAT_DATA_DIR, then the first assets/data above the executable.
fs::path findSettingsFile(const std::string& settingsOpt, const std::string& dataDirOpt, const char* argv0) {
    // A named settings file is returned without a look at the disk, unlike the folders below,
    // which are tested for it.
    if (!settingsOpt.empty()) return settingsOpt;
    if (!dataDirOpt.empty()) return settingsInAssets(dataDirOpt, "--data-dir");
    // A variable that is set but empty counts as unset, and the search goes on from the
    // executable.
    if (const char* env = std::getenv("SKYBEAT_DATA_DIR"); env != nullptr && *env != '\0')
        return settingsInAssets(env, "SKYBEAT_DATA_DIR");
    const fs::path exe = executablePath(argv0);
    // For a tool at /a/b/tool this tries /a/b, then /a, then /, and the nearest folder with the
    // settings file wins.
    for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        const fs::path candidate = Content::contentSettingsPath(dir / "assets" / "data");
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
        // The parent of the root is the root itself, so without this stop the loop would not end.
        // The empty test in the loop covers a relative path.
        if (dir == dir.root_path()) break;
    }
    throw ToolError("cannot find assets/data/" + std::string(Content::kContentSettingsFile) + " above " +
                    exe.parent_path().string() + "; pass --data-dir DIR or --settings FILE");
}

// Names inside a MIDI file are bytes in no known encoding; a byte that is not UTF-8 is printed as
// U+FFFD rather than stopping the dump.
std::string jsonText(const nlohmann::json& doc, int indent = -1) {
    // An indent of -1 keeps the text on one line, which the table rows of the text dump rely on.
    // The false leaves valid non-ASCII text as it is instead of writing escapes.
    return doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json parameterJson(const Parameter& p) {
    return std::visit(
        [](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            // A parameter without a value becomes null, so it keeps its place in the array.
            if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
            else return v;
        },
        p);
}

std::string parameterText(const Parameter& p) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // Byte values go through to_string, which prints a number where a stream would print a
            // character. Strings go through JSON, whose quotes and escapes keep a tab or line
            // break in a name from breaking the columns.
            if constexpr (std::is_same_v<T, std::monostate>) return "-";
            else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint32_t>) return std::to_string(v);
            else if constexpr (std::is_same_v<T, double>) return jsonText(nlohmann::json(v));
            else if constexpr (std::is_same_v<T, std::string>) return jsonText(nlohmann::json(v));
            else return jsonText(nlohmann::json(v));
        },
        p);
}

// The meta event is looked at first, then the channel event. An event with neither is shown as
// SysEx, so the order of the two tests matters.
std::string eventKind(const BinaryContentEvent& e) {
    if (e.midiMetaEvent != Synth::BinaryContent::MidiMetaEvent::None) return toString(e.midiMetaEvent);
    if (e.midiChannelEvent == Synth::BinaryContent::MidiChannelEvent::None) return "SysEx";
    return toString(e.midiChannelEvent);
}

// A missing text is written as null, so the key is there for each track.
nlohmann::json optionalText(const std::optional<std::string>& s) {
    return s ? nlohmann::json(*s) : nlohmann::json(nullptr);
}

// Prints the parsed file as one JSON document or as tab-separated tables. The JSON form is built
// whole in memory before it is printed, while the text form is written event by event.
void dump(const BinaryContentFile& file, bool json) {
    const auto& h = file.MidiHeader();
    if (json) {
        nlohmann::json doc;
        doc["header"] = {{"MidiFormat", h.MidiFormat},
                         {"TimeFormat", h.TimeFormat},
                         {"deltaTicksPerQuarterNote", h.deltaTicksPerQuarterNote},
                         {"trackCount", file.tracks.size()}};
        doc["tracks"] = nlohmann::json::array();
        for (const auto& t : file.tracks) {
            nlohmann::json tj = {{"notesPlayed", t.notesPlayed},   {"totalTime", t.totalTime},
                                 {"programs", t.programs},         {"drumPrograms", t.drumPrograms},
                                 {"trackName", optionalText(t.trackName)}, {"lyricText", optionalText(t.lyricText)},
                                 {"markerText", optionalText(t.markerText)}};
            // A reference into tj, so the loop fills the array in place. It is not used after tj
            // is moved into the document.
            auto& events = tj["events"] = nlohmann::json::array();
            for (const auto& e : t.midiEvents) {
                nlohmann::json params = nlohmann::json::array();
                for (const auto& p : file.Parameters(e)) params.push_back(parameterJson(p));
                events.push_back({{"deltaTime", e.deltaTime},
                                  {"deltaTimeFromStart", e.deltaTimeFromStart},
                                  {"kind", eventKind(e)},
                                  {"channel", e.channel},
                                  {"parameter1", e.parameter1},
                                  {"parameter2", e.parameter2},
                                  {"Parameters", params}});
            }
            // Moved, as a copy would duplicate the track's whole event array.
            doc["tracks"].push_back(std::move(tj));
        }
        std::cout << jsonText(doc, 1) << '\n';
        return;
    }
    std::cout << "format " << h.MidiFormat << ", " << file.tracks.size() << " tracks, "
              << h.deltaTicksPerQuarterNote << (h.TimeFormat ? " (frames per second)" : " ticks per quarter note")
              << '\n';
    for (std::size_t i = 0; i < file.tracks.size(); ++i) {
        const auto& t = file.tracks[i];
        std::cout << "track " << i << ": " << t.midiEvents.size() << " events, " << t.notesPlayed
                  << " note-ons, " << t.totalTime << " ticks, programs " << jsonText(nlohmann::json(t.programs))
                  << ", drum programs " << jsonText(nlohmann::json(t.drumPrograms));
        if (t.trackName) std::cout << ", name " << jsonText(nlohmann::json(*t.trackName));
        if (t.lyricText) std::cout << ", lyric " << jsonText(nlohmann::json(*t.lyricText));
        if (t.markerText) std::cout << ", marker " << jsonText(nlohmann::json(*t.markerText));
        std::cout << "\n  delta\ttick\tkind\tchannel\tp1\tp2\tParameters\n";
        for (const auto& e : t.midiEvents) {
            // The casts to int make byte-sized fields print as numbers and not as characters.
            std::cout << "  " << e.deltaTime << '\t' << e.deltaTimeFromStart << '\t' << eventKind(e) << '\t'
                      << int(e.channel) << '\t' << int(e.parameter1) << '\t' << int(e.parameter2) << '\t';
            const auto params = file.Parameters(e);
            for (std::size_t j = 0; j < params.size(); ++j) std::cout << (j ? " " : "") << parameterText(params[j]);
            std::cout << '\n';
        }
    }
}

// The JSON form carries isSlash and isShake, which the text columns leave out. With no notes the
// JSON is an empty array and the text is the heading alone.
void printNotes(const Data::NoteList& notes, bool json) {
    if (json) {
        nlohmann::json arr = nlohmann::json::array();
        for (const auto& n : notes)
            arr.push_back({{"timeAppear", n.timeAppear}, {"nodeID", n.nodeID}, {"duration", n.duration},
                           {"stringIndex", n.stringIndex}, {"noteOrder", n.noteOrder}, {"type", n.type},
                           {"isSlash", n.isSlash}, {"isShake", n.isShake}});
        std::cout << jsonText(arr, 1) << '\n';
        return;
    }
    std::cout << "noteOrder\tnodeID\tstringIndex\ttimeAppear\tduration\ttype\n";
    for (const auto& n : notes)
        std::cout << n.noteOrder << '\t' << n.nodeID << '\t' << n.stringIndex << '\t'
                  << Data::formatBeatTime(n.timeAppear) << '\t' << Data::formatBeatTime(n.duration) << '\t' << n.type
                  << '\n';
}

// A file cut short still parses (the missing bytes read as zeros) and gives a fraction of its notes,
// so the tool refuses it unless told to use what is there. Bytes that are no MIDI at all are left to
// the step that needs them to say so.
void checkWhole(std::span<const std::uint8_t> midi, const std::string& name, bool lenient) {
    // Only the chunk headers tell whether a chunk runs past the end; a whole file needs no full read.
    if (!BinaryContentFile::claimsPastEnd(midi)) return;
    // The header check above says that something is off but not what, so the file is parsed in
    // full here to collect the reasons.
    std::vector<std::string> why;
    try {
        why = BinaryContentFile(midi).truncation;
    } catch (const std::exception&) {
        // Returning without a word leaves the message to the caller's own parse of the same bytes.
        return;
    }
    if (why.empty()) return;
    // The strict case reports the first reason, as an error is one line; the lenient case prints a
    // warning for each reason and lets the caller go on.
    if (!lenient) throw ToolError(name + " is not whole: " + why.front() + " (pass --lenient to use what is there)");
    for (const auto& w : why) std::cerr << "skybeat-content: warning: " << name << " is not whole: " << w << '\n';
}

Data::Difficulty difficultyOption(const std::string& name) {
    auto d = Data::parseDifficulty(name);
    if (!d) throw ToolError("unknown difficulty \"" + name + "\" (SuperEasy, Easy, Normal, Advanced, SuperHard or 0-4)");
    return *d;
}

}  // namespace

// Parses the command line, then runs the chosen subcommand inside one try block that turns
// failures into a line on stderr. The exit code is 0 on success, 1 when a command fails and 2 when
// the command line is wrong.
int main(int argc, char** argv) {
    // A dump runs to millions of lines: let std::cout buffer them (std::cerr still flushes it first).
    std::ios::sync_with_stdio(false);
    CLI::App app{"Decrypt, encrypt and inspect Skybeat song content files"};
    // Exactly one subcommand must be given, which lets the subcommands below share the same
    // variables for their arguments.
    app.require_subcommand(1);
    // Lets the tool's own options follow the subcommand, as in "dump FILE --lenient"; otherwise
    // they would have to stand before it.
    app.fallthrough();
    std::string settingsFile, dataDir;
    app.add_option("--settings", settingsFile, "content settings file (default: <assets>/data/content_settings.json)");
    app.add_option("--data-dir", dataDir, "the game's assets folder, as for skybeat (default: $SKYBEAT_DATA_DIR, else the assets/ above the executable)");

    // The default difficulty matters to beats alone, since notes requires the option.
    std::string in, out, difficultyName = "Easy";
    bool plain = false, json = false, verbose = false, lenient = false;
    app.add_flag("--lenient", lenient, "use a file that is cut short (warn instead of failing)");

    auto* decryptCmd = app.add_subcommand("decrypt", "decrypt a content file into a MIDI file");
    decryptCmd->add_option("IN", in, "content file")->required();
    decryptCmd->add_option("OUT", out, "MIDI file to write")->required();
    auto* encryptCmd = app.add_subcommand("encrypt", "encrypt a MIDI file into a content file");
    encryptCmd->add_option("IN", in, "MIDI file")->required();
    encryptCmd->add_option("OUT", out, "content file to write")->required();
    auto* dumpCmd = app.add_subcommand("dump", "print the header, tracks and events");
    dumpCmd->add_option("FILE", in, "content file (MIDI file with --plain)")->required();
    dumpCmd->add_flag("--plain", plain, "FILE is an unencrypted MIDI file");
    dumpCmd->add_flag("--json", json, "print JSON");
    auto* notesCmd = app.add_subcommand("notes", "print the notes of one difficulty");
    notesCmd->add_option("FILE", in, "content file (MIDI file with --plain)")->required();
    notesCmd->add_option("--difficulty", difficultyName, "SuperEasy, Easy, Normal, Advanced, SuperHard or 0-4")->required();
    notesCmd->add_flag("--plain", plain, "FILE is an unencrypted MIDI file");
    notesCmd->add_flag("--json", json, "print JSON");
    auto* beatsCmd = app.add_subcommand("beats", "print the beat string (Easy notes, as the loading-screen tool builds it)");
    beatsCmd->add_option("FILE", in, "content file (MIDI file with --plain)")->required();
    beatsCmd->add_option("--difficulty", difficultyName, "difficulty (default Easy)");
    beatsCmd->add_flag("--plain", plain, "FILE is an unencrypted MIDI file");
    beatsCmd->add_flag("--verbose", verbose, "also print the tool's log lines on stderr");
    const AnalyzeCommand& analyze = addAnalyzeCommand(app);

    try {
        // CLI11 signals a help request by an exception derived from ParseError, so the two help
        // handlers must stand before the general one or --help would end as an error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "skybeat-content: " << e.what() << " (see --help)\n";
        return 2;
    }

    // An App converts to true when it was given on the command line. Analysis is handled before
    // the key is set up, so it needs no settings file.
    if (*analyze.command) return runAnalyzeCommand(analyze);
    try {
        std::optional<Content::ContentKey> cachedKey;
        // Finds and loads the settings on first use and keeps the key. Commands with --plain do
        // not call it, so they work without a settings file.
        auto key = [&]() -> const Content::ContentKey& {
            if (!cachedKey)
                cachedKey = Content::ContentKey::fromSettings(
                    Content::loadContentSettings(findSettingsFile(settingsFile, dataDir, argv[0])));
            return *cachedKey;
        };
        // Plaintext MIDI bytes of FILE, checked to be whole.
        auto midiBytes = [&]() {
            Bytes data = readFile(in);
            // With --plain the bytes are moved on without a copy and the key is not asked for. The
            // decrypt command has no such flag, so it takes the decrypting branch.
            Bytes midi = plain ? std::move(data) : Content::CryptoHelper::decrypt(data, key());
            checkWhole(midi, in, lenient);
            return midi;
        };

        if (*decryptCmd) {
            const Bytes midi = midiBytes();
            writeFile(out, midi);
        } else if (*encryptCmd) {
            const Bytes data = readFile(in);
            // Checked before the key is derived or a file written, so a MIDI file that was cut
            // short is not encrypted unless --lenient is given.
            checkWhole(data, in, lenient);
            writeFile(out, Content::CryptoHelper::encrypt(data, key()));
        } else if (*dumpCmd) {
            const Bytes data = midiBytes();
            dump(BinaryContentFile(data), json);
        } else if (*notesCmd) {
            // Read before the file, so a misspelt difficulty fails at once and without loading
            // settings.
            const auto difficulty = difficultyOption(difficultyName);
            const Bytes data = midiBytes();
            if (data.empty()) throw ToolError("MIDI file is empty");
            BinaryContentFile file(data);
            printNotes(Data::ContentNoteGenerator::generate(file, static_cast<std::int32_t>(difficulty)), json);
        } else if (*beatsCmd) {
            const auto difficulty = static_cast<std::int32_t>(difficultyOption(difficultyName));
            std::string lastError;
            ContentLog log = [&](LogLevel level, std::string_view line) {
                // Keeps the latest error line even without --verbose being printed, because the
                // builder returns an empty result without a reason.
                if (level == LogLevel::Error) lastError = std::string(line);
                if (verbose)
                    std::cerr << (level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "info: ")
                              << line << '\n';
            };
            if (verbose) {
                Bytes data = readFile(in);
                // The log lines want the whole note list; this is the loading-screen tool's own path.
                if (!plain) checkWhole(Content::CryptoHelper::decrypt(data, key()), in, lenient);
                else checkWhole(data, in, lenient);
                // For an encrypted file the builder is given the original bytes and the key, so
                // the copy decrypted above served the check alone.
                const auto beats = plain ? Data::buildBeatStringFromMidi(data, log, difficulty)
                                         : Data::buildBeatString(data, key(), log, difficulty);
                if (!beats) throw ToolError(lastError.empty() ? "no notes were generated" : lastError);
                std::cout << *beats << '\n';
            } else {
                // The same string, streamed: one copy of the file, only the band's note events kept,
                // and the text written as it is made. The key is derived while the file is read.
                std::future<Content::ContentKey> keyFuture;
                // The other thread fills cachedKey, so nothing else here may call key() until
                // get() has returned. get() also passes on a settings error, and if the file read
                // throws first, the future's destructor waits for the thread.
                if (!plain) keyFuture = std::async(std::launch::async, [&] { return key(); });
                FileBytes data = readLargeFile(in);
                std::span<std::uint8_t> bytes(data.data.get(), data.size);
                // Decrypts in place: input and output are the same buffer. The returned length
                // then shortens the span to the plaintext, while data.size stays the size of the
                // whole storage.
                if (!plain) bytes = bytes.first(Content::CryptoHelper::decrypt(bytes, keyFuture.get(), bytes.data()));
                checkWhole(bytes, in, lenient);
                if (bytes.empty()) throw ToolError("Error:MIDI file is empty");
                // The scan has to come before the text is written, as writeBeatString gets the
                // whole storage as its buffer and bytes must not be read as MIDI after that.
                const Data::NoteScan scan(bytes, difficulty);
                try {
                    // The text is made where the file's bytes were.
                    Data::writeBeatString(
                        scan,
                        [](std::string_view piece) {
                            // Written with a length, as a piece need not end in a zero byte.
                            // Pieces go out as they come, so a failure part way can follow some
                            // text already printed.
                            std::cout.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                        },
                        {data.data.get(), data.size});
                } catch (const Data::NoteGenerationError& e) {
                    // Turned into a ToolError so that the message is printed as it stands, without
                    // the file name the last handler adds.
                    throw ToolError(std::string("Error:") + e.what());
                }
                std::cout << '\n';
            }
        }
        // Flushed before the test, since a failed write may not show while the text is still in
        // the buffer.
        std::cout.flush();
        if (!std::cout) throw ToolError("cannot write to standard output");
    } catch (const ToolError& e) {
        std::cerr << "skybeat-content: " << e.what() << '\n';
        return 1;
    } catch (const Content::SettingsError& e) {
        std::cerr << "skybeat-content: " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        // Takes what the two handlers above let through and puts the input's name in front, as
        // these errors come from code that was handed bytes or a stream and not the command line.
        std::cerr << "skybeat-content: " << (in.empty() ? "" : in + ": ") << describeError(e) << '\n';
        return 1;
    }
    return 0;
}
