/*
 * Builds one level in a world of its own and prints what the level builder made of it.
 * runPlanCommand() checks the request, prepares the catalog, the stored choices and a sound
 * object, instantiates the level configuration and then the builder, and steps the world so that
 * the builder does its work. The finished GameManager then goes to the text or the JSON printer,
 * which only read it. Order matters throughout: the song choice, level, seed and overrides must be
 * in place before the step that builds the level.
 */
#include "game/level/plan_command.h"

#include "game/frontend/song_import.h"

#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/assets/assets.h"
#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/base/random.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/scr_pool.h"
#include "game/core/util.h"
#include "game/frontend/sound_manager.h"
#include "game/level/beat_list.h"
#include "game/level/game_manager.h"
#include "game/level/remote_sync_animation.h"
#include "game/run/run_setup.h"

namespace {

// The level's configuration (pieces, obstacle levels, song times), then the level builder, in the
// order the gameplay scene holds them.
constexpr const char* kLevelConfig = "prefabs/level_config.json";
constexpr const char* kLevelBuilder = "prefabs/level_builder.json";

// Restores the process-wide state the level builder writes (hand-sync flag, letter slots, pool).
struct GlobalsGuard {
    // The copies are taken when the guard is constructed, so it has to be declared before anything
    // changes these values. Its destructor then covers the error returns as well as the normal
    // one.
    bool sync = Util::checkEnableSync;
    std::vector<std::int32_t> letters = Util::itemCharShow;
    ~GlobalsGuard() {
        Util::checkEnableSync = sync;
        Util::itemCharShow = letters;
        // The guard is declared before the world scope and so is destroyed after it: this flush
        // comes once that scope has ended.
        SCR_Pool::Flush();
    }
};

// Seven significant digits hide the float's rounding tail: 0.3f prints as 0.3, where nine digits
// would give 0.300000012.
std::string number(float v) {
    std::ostringstream s;
    s << std::setprecision(7) << v;
    return s.str();
}

void list(std::ostream& out, const char* name, const std::vector<float>& v) {
    out << name << " (" << v.size() << "):";
    for (float x : v) out << ' ' << number(x);
    out << '\n';
}

void printText(std::ostream& out, const GameManager& gm, int level, std::optional<std::uint64_t> seed) {
    const Song& s = gm.song;
    out << "song " << s.Id_Song << " \"" << s.Name_Song << "\"";
    if (gm.genTimeLength) out << ", section " << s.Time_Start << " s to " << s.Time_End << " s";
    else out << ", whole clip " << number(gm.timeLength) << " s";
    out << ", level " << level;
    if (gm.idPlatformTest != 0) out << ", piece " << gm.idPlatformTest;
    out << ", min gap " << number(gm.minDistanceBeat) << " s";
    if (seed) out << ", seed " << *seed;
    out << '\n';
    list(out, "arrayBeat", gm.arrayBeat);
    list(out, "arrayBeatFilter", gm.arrayBeatFilter);
    list(out, "distanceBeat", gm.distanceBeat);
    out << "listDetailPlatform (" << gm.listDetailPlatform.size() << "):\n";
    out << "  slot idPlatform isAction isSpawn timeRun timePre timeNext isBeat timeBeatSync\n";
    for (std::size_t k = 0; k < gm.listDetailPlatform.size(); ++k) {
        const auto& d = gm.listDetailPlatform[k];
        out << "  " << k << ' ' << d.idPlatform << ' ' << d.isAction << ' ' << d.isSpawn << ' ' << number(d.timeRun) << ' '
            << number(d.timePre) << ' ' << number(d.timeNext) << ' ' << d.isBeat << ' ';
        // A slot without a list prints "-" and one with an empty list prints "[]", so the two
        // cases stay distinct.
        if (!d.timeBeatSync) {
            out << '-';
        } else {
            out << '[';
            for (std::size_t i = 0; i < d.timeBeatSync->size(); ++i) out << (i ? " " : "") << number((*d.timeBeatSync)[i]);
            out << ']';
        }
        out << '\n';
    }
    out << "placed (" << gm.placedPieces.size() << "):\n";
    out << "  slot idPlatform z length starX\n";
    for (const auto& p : gm.placedPieces)
        out << "  " << p.slot << ' ' << p.idPlatform << ' ' << number(p.z) << ' ' << number(p.length) << ' '
            << (p.starX ? number(*p.starX) : std::string("-")) << '\n';
    out << "winZ: " << (gm.winZ ? number(*gm.winZ) : std::string("-")) << '\n';
}

// The plan's JSON, written as it is walked: a 20-minute song's document holds tens of thousands of
// values, and building it as a tree first cost more than the placement it describes. The text is
// the one nlohmann's dump(2) gives (keys in order, two-space indent), scalars written by its own
// serializer.
class JsonWriter {
public:
    // The serializer appends to the same string as out_, so scalars and the punctuation written
    // here land in call order; the string must outlive the writer. The replace handler turns
    // invalid UTF-8, say in a song name, into a replacement character, where the library's default
    // would throw. The serializer sits in the library's internal detail namespace, so a library
    // upgrade may change it.
    explicit JsonWriter(std::string& out)
        : out_(out), scalars_(nlohmann::detail::output_adapter<char>(out), ' ', nlohmann::json::error_handler_t::replace) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // Keys must come in the order a sorted map dumps them, and be plain names (written unescaped).
    JsonWriter& key(const char* k) {
        item();
        out_ += '"';
        out_ += k;
        out_ += "\": ";
        keyed_ = true;
        return *this;
    }
    // A float is widened to the library's double, so 0.3f appears here as 0.30000001192092896
    // although the text output shows 0.3. A non-finite number is written as null.
    void value(const nlohmann::json& v) {
        item();
        scalars_.dump(v, false, false, 0);
    }
    void floats(const std::vector<float>& v) {
        beginArray();
        for (float x : v) value(x);
        endArray();
    }

private:
    // Before a value or key: the comma after the last member, the new line and the indent.
    void item() {
        // key() has already written the comma and the indent, so the item that follows it only
        // clears the flag. A container opened as a keyed value passes through here too, which
        // keeps its bracket on the key's line.
        if (keyed_) {
            keyed_ = false;
            return;
        }
        // With no container open nothing is written, so the document starts directly with its
        // brace. Inside two open containers, a second member gets a comma, a new line and four
        // spaces.
        if (!first_.empty()) {
            if (!first_.back()) out_ += ',';
            first_.back() = false;
            out_ += '\n';
            out_.append(2 * first_.size(), ' ');
        }
    }
    void open(char c) {
        item();
        out_ += c;
        // Pushed only after item() has run, because the bracket itself is a member of the parent
        // and must use the parent's comma and indent.
        first_.push_back(true);
    }
    void close(char c) {
        const bool empty = first_.back();
        // Popped before the indent is computed, so the closing bracket lines up with the line that
        // opened it: closing at depth two indents by two spaces. An empty container skips the new
        // line and stays "[]" or "{}".
        first_.pop_back();
        if (!empty) {
            out_ += '\n';
            out_.append(2 * first_.size(), ' ');
        }
        out_ += c;
    }

    std::string& out_;
    nlohmann::detail::serializer<nlohmann::json> scalars_;
    std::vector<bool> first_;  // per open container: nothing written in it yet
    bool keyed_ = false;       // a key was written: its value follows on the same line
};

void printJson(std::ostream& out, const GameManager& gm, int level, std::optional<std::uint64_t> seed) {
    const Song& s = gm.song;
    std::string text;
    // A rough size guess to save regrowing the string; a wrong guess costs time or memory but does
    // not change the output.
    text.reserve(256 * (gm.listDetailPlatform.size() + gm.placedPieces.size()) + 64 * gm.arrayBeat.size());
    JsonWriter w(text);
    w.beginObject();
    w.key("arrayBeat").floats(gm.arrayBeat);
    w.key("arrayBeatFilter").floats(gm.arrayBeatFilter);
    w.key("distanceBeat").floats(gm.distanceBeat);
    w.key("level").value(level);
    w.key("listDetailPlatform").beginArray();
    for (const auto& d : gm.listDetailPlatform) {
        w.beginObject();
        w.key("idPlatform").value(d.idPlatform);
        w.key("isAction").value(d.isAction);
        w.key("isBeat").value(d.isBeat);
        w.key("isSpawn").value(d.isSpawn);
        if (d.timeBeatSync) w.key("timeBeatSync").floats(*d.timeBeatSync);
        else w.key("timeBeatSync").value(nullptr);
        w.key("timeNext").value(d.timeNext);
        w.key("timePre").value(d.timePre);
        w.key("timeRun").value(d.timeRun);
        w.endObject();
    }
    w.endArray();
    w.key("minDistanceBeat").value(gm.minDistanceBeat);
    // This key is left out when no piece is forced, while seed, starX and winZ stay present as
    // null when they have no value. It sorts before "placed", so its place here matters.
    if (gm.idPlatformTest != 0) w.key("piece").value(gm.idPlatformTest);
    w.key("placed").beginArray();
    for (const auto& p : gm.placedPieces) {
        w.beginObject();
        w.key("idPlatform").value(p.idPlatform);
        w.key("length").value(p.length);
        w.key("slot").value(p.slot);
        if (p.starX) w.key("starX").value(*p.starX);
        else w.key("starX").value(nullptr);
        w.key("z").value(p.z);
        w.endObject();
    }
    w.endArray();
    w.key("seed").value(seed ? nlohmann::json(*seed) : nlohmann::json(nullptr));
    w.key("song").beginObject();
    // Sorting is by byte, so the capitalised names come before timeLength.
    w.key("Enable_Time").value(s.Enable_Time);
    w.key("Id_Song").value(s.Id_Song);
    w.key("Name_Song").value(s.Name_Song);
    w.key("Time_End").value(s.Time_End);
    w.key("Time_Start").value(s.Time_Start);
    w.key("timeLength").value(gm.timeLength);
    w.endObject();
    if (gm.winZ) w.key("winZ").value(*gm.winZ);
    else w.key("winZ").value(nullptr);
    w.endObject();
    text += '\n';
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

// Checks that need only the request come first, before any process-wide state is touched. The song
// index and the piece id can be checked only later, once the catalog and the piece templates are
// loaded.
int runPlanCommand(const PlanRequest& request, std::ostream& out, std::ostream& err) {
    if (!request.song && !request.beats) {
        err << "plan: give --song N or --beats TEXT\n";
        return 2;
    }
    if (request.level < 0) {
        err << "plan: --level must be 0 or more, not " << request.level << '\n';
        return 2;
    }
    if (request.piece < 0) {
        err << "plan: --piece must be a level piece id, not " << request.piece << '\n';
        return 2;
    }
    // Written as a negated "valid" test so that NaN is refused too: it fails the comparison with
    // 0, where a plain "less than 0" test would let it through.
    if (request.minGap && !(*request.minGap >= 0 && std::isfinite(*request.minGap))) {
        err << "plan: --min-gap must be 0 or more seconds\n";
        return 2;
    }
    if (request.beats) {
        const auto parsed = parseBeatString(*request.beats);
        if (!parsed.ok()) {
            err << "plan: --beats: " << parsed.error << '\n';
            return 2;
        }
    }

    registerRunComponents();
    // These scopes end in reverse order, so the guard declared first is the last to go and
    // restores the globals after the log capture, the world and the preferences have ended.
    GlobalsGuard globals;
    sb::log::Capture quiet;  // the builder's own progress lines are not the command's output
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    SCR_Pool::Flush();

    std::shared_ptr<DataSong> catalog;
    try {
        catalog = loadCatalogWithImports();
    } catch (const std::exception& e) {
        err << "plan: song catalog: " << e.what() << '\n';
        return 1;
    }
    // Without a song number the index is one past the end, which is where the push_back below puts
    // the new song: with 5 songs in the catalog it becomes song 5. That is why the range check
    // applies only to a number that was given.
    int index = request.song.value_or(static_cast<int>(catalog->songs.size()));
    if (request.song && (index < 0 || index >= static_cast<int>(catalog->songs.size()))) {
        err << "plan: unknown song " << index << " (the catalog has songs 0 to " << catalog->songs.size() - 1 << ")\n";
        return 2;
    }
    if (request.beats) {
        if (!request.song) {
            Song s;
            s.Id_Song = index;
            s.Name_Song = "beats";
            catalog->songs.push_back(s);
        }
        // Taken after the push_back, which may move the vector's elements and would leave an
        // earlier reference dangling.
        Song& s = catalog->songs[static_cast<std::size_t>(index)];
        s.Time_Beat = *request.beats;
        const auto beats = parseBeatString(s.Time_Beat).beats;
        // An empty list counts as a last beat at 0, giving a silent clip of 2 s; a last beat at 10
        // s gives 12 s.
        const float last = beats.empty() ? 0.f : beats.back();
        // A beat string of its own gets a silent clip running just past its last beat.
        if (!request.song) s.Audio_Song = sb::AudioClip::makeSilent(std::max(1.0, static_cast<double>(last) + 2.0), "beats");
    }

    PlayerPrefsController::MusicPlay(index);
    PlayerPrefsController::Level(request.level);
    // Seeded before the prefabs are made, so that the builder's random draws follow from the given
    // seed.
    if (request.seed) sb::random().seed(*request.seed);

    sb::GameObject& soundObject = world->create("SoundManager");
    // Kept inactive while it is wired, so that its components find the audio source and the
    // catalog already set when it is switched on.
    soundObject.setActive(false);
    auto& music = soundObject.addComponent<sb::AudioSource>();
    music.setPlayOnAwake(false);
    auto& sound = soundObject.addComponent<SoundManager>();
    sound.music = &music;
    sound.dataSong.ptr = catalog;
    soundObject.setActive(true);
    world->step(1.0 / 60);
    // Cleared after the sound object's step and before the builder exists, so a value written
    // during that step does not reach the builder. The guard puts the caller's value back at the
    // end.
    Util::checkEnableSync = false;  // the plan of the normal mode, whatever the song
    if (Song* s = sound.song(index)) {
        if (auto clip = sound.clipOf(*s)) music.setClip(clip);
    }

    GameManager* gm = nullptr;
    try {
        world->instantiate(sb::Assets::prefab(kLevelConfig));
        world->instantiate(sb::Assets::prefab(kLevelBuilder));
        gm = GameManager::Instance();
        if (!gm) throw sb::AssetError(std::string(kLevelBuilder) + " has no GameManager");
        // The overrides go in between instantiation and the step: the builder exists by then but
        // the step has not yet run it. Set any later, they would miss the plan.
        if (request.minGap) gm->minDistanceBeat = *request.minGap;
        if (request.piece != 0) {
            // An id must lie within the template list and its entry must be filled, since the list
            // may have empty entries. Piece 0 skips this check because it means that no piece is
            // forced.
            const RemoteSyncAnimation* pieces = RemoteSyncAnimation::instance.get();
            if (!pieces || request.piece >= static_cast<int>(pieces->ListAnim.size()) ||
                !pieces->ListAnim[static_cast<std::size_t>(request.piece)]) {
                err << "plan: --piece: no level piece has id " << request.piece << '\n';
                return 2;
            }
        }
        gm->idPlatformTest = request.piece;
        world->step(1.0 / 60);
    } catch (const std::exception& e) {
        err << "plan: " << e.what() << '\n';
        return 1;
    }
    // The builder can report a level it could not make through this string instead of an
    // exception, so it is read after the step and before anything is printed.
    if (!gm->levelError.empty()) {
        err << "plan: " << gm->levelError << '\n';
        return 2;
    }
    if (request.exitAfter) world->leaveMemoryToExit();
    // Runs only for a level that was built without error, and while the world that owns the
    // builder is still alive; the reference must not be kept after the command returns.
    if (request.inspect) request.inspect(*gm);
    if (request.json) printJson(out, *gm, request.level, request.seed);
    else printText(out, *gm, request.level, request.seed);
    return 0;
}
