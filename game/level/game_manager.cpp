/*
 * Builds the level for the chosen song and lays it out along z. At start the song's beat string is
 * parsed, thinned by a minimum gap, turned into gaps between landings and planned into slots, and
 * each spawned slot becomes a pooled piece; in hand-sync mode a ready map is switched on and only
 * the beats are read. The steps pass their results through members, so their order matters:
 * templates and song come first, then the beat lists, the plan and the placement. tempPos is the
 * shared placement cursor, moved on to the end marker of each piece laid. A failed beat step
 * leaves its reason in levelError, which stops the beat-built path before any piece is placed.
 */
#include "game/level/game_manager.h"
#include "game/level/map_manager.h"

#include <cmath>
#include <ctime>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/height_fog.h"
#include "engine/render/material.h"
#include "engine/render/sprite_renderer.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/base/random.h"
#include "engine/time/clock.h"
#include "engine/services/dates.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/scr_pool.h"
#include "game/core/util.h"
#include "game/frontend/sound_manager.h"
#include "game/level/get_info_animation.h"
#include "game/level/level_config.h"
#include "game/level/remote_sync_animation.h"
#include "game/player/control_player.h"
#include "game/run/run_stats.h"
#include "game/services/send_event_analytics.h"

namespace {

// std::to_string writes six decimals, so 0.3 arrives as "0.300000" and leaves as "0.3", and 2 goes
// from "2.000000" through "2." to "2". Zeros before the point survive because the loop stops at
// the point, so 100 stays "100".
std::string toText(float v) {
    std::string s = std::to_string(v);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

// Registers members under the names the scene uses. song, placedPieces, winZ and levelError are
// not registered: they are worked out during a build and do not come from scene data.
void GameManager::reflect(sb::Fields& f) {
    // Level plan inputs and results.
    f.field("minDistanceBeat", minDistanceBeat);
    f.field("arrayBeat", arrayBeat);
    f.field("arrayBeatFilter", arrayBeatFilter);
    f.field("distanceBeat", distanceBeat);
    f.field("listDetailPlatform", listDetailPlatform);
    f.field("listIdPlatform", listIdPlatform);
    f.field("idPlatformTest", idPlatformTest);
    f.field("idPlatformNextCuaso", idPlatformNextCuaso);
    f.field("checkAutoIdNextCuaSo", checkAutoIdNextCuaSo);
    f.field("idPlatformNextTvan", idPlatformNextTvan);
    f.field("checkAutoIdNext", checkAutoIdNext);
    f.field("idPlatformDatbiet", idPlatformDatbiet);
    f.field("_wordItem", _wordItem);
    f.field("_isItemChar", _isItemChar);
    f.field("idPlatformItemChar", idPlatformItemChar);
    f.field("showItemChar", showItemChar);
    // Run start.
    f.field("mangAnimation", mangAnimation);
    f.field("beat", beat);
    f.field("genTimeLength", genTimeLength);
    f.field("timeLength", timeLength);
    f.field("idBeat", idBeat);
    f.field("spawnStar", spawnStar);
    f.field("posPlayer", posPlayer);
    f.field("mapManager", mapManager);
    f.field("Ground", Ground);
    f.field("rdMap", rdMap);
    f.field("optionMap", optionMap);
    f.field("beatStrong", beatStrong);
    f.field("listBeatStrong", listBeatStrong);
    f.field("matAll", matAll);
    f.field("matPlayer", matPlayer);
    f.field("textureOption", textureOption);
    f.field("texturePlayer", texturePlayer);
    f.field("materialGround", materialGround);
    f.field("bg1", bg1);
    f.field("bg2", bg2);
    f.field("bg3", bg3);
    f.field("sprBg", sprBg);
    f.field("heightFog", heightFog);
    // Layout.
    f.field("star", star);
    f.field("platformWin", platformWin);
    f.field("mangTrangTri", mangTrangTri);
    f.field("posDecoration", posDecoration);
    f.field("indexTrangtriOld", indexTrangtriOld);
    f.field("tempPos", tempPos);
    f.field("count_lefrigh", count_lefrigh);
    f.field("timeDebug", timeDebug);
    f.field("listPlatformCurrent", listPlatformCurrent);
    f.field("Player", Player);
    f.field("vongtron", vongtron);
    f.field("idNextBit", idNextBit);
    f.field("chekWin", chekWin);
    f.field("demPlatformHien", demPlatformHien);
    f.field("demPlatformAn", demPlatformAn);
    f.field("ghostPlayer", ghostPlayer);
    // Run flow.
    f.field("platform", platform);
    f.field("posContinue", posContinue);
    f.field("controlPlayer", controlPlayer);
    f.field("unlockSkin", unlockSkin);
    f.field("timeFail", timeFail);
    f.field("Mat_Player", Mat_Player);
    f.field("Matplayer", Matplayer);
    f.field("idMaterial", idMaterial);
    f.field("countStar", countStar);
    f.field("parentBeat", parentBeat);
}

// Operations with a bool parameter are registered with an int, where 0 is false and any other
// value true, so EndGame with 0 is a loss. The lambdas capture this and must not be called once
// the component is gone.
void GameManager::operations(sb::Operations& ops) {
    ops.add("SpawnAllPlatform", [this] { SpawnAllPlatform(); });
    ops.add("SpawnDecoration", [this] { SpawnDecoration(); });
    ops.add("SpawnFollowBeat", [this] { SpawnFollowBeat(); });
    ops.add("GetBeatStrong", [this] { GetBeatStrong(); });
    ops.add("ChangeOptionMap", [this] { ChangeOptionMap(); });
    ops.addInt("ChangeOption", [this](int o) { ChangeOption(o); });
    ops.addInt("SpawnPlatformFollowBeat", [this](int r) { SpawnPlatformFollowBeat(r != 0); });
    ops.addFloat("ChangeDistancePlatform", [this](float t) { ChangeDistancePlatform(t); });
    ops.add("SpawnplatformAnim", [this] { SpawnplatformAnim(); });
    ops.addInt("Optimize", [this](int s) { Optimize(s != 0); });
    ops.add("ghostSpawn", [this] { ghostSpawn(); });
    ops.add("StartGame", [this] { StartGame(); });
    ops.add("Continue", [this] { Continue(); });
    ops.add("ResetPlatform", [this] { ResetPlatform(); });
    ops.addInt("EndGame", [this](int win) { EndGame(win != 0); });
    ops.add("delayWin", [this] { delayWin(); });
    ops.add("Replay", [this] { Replay(); });
    ops.add("DeltaTimeFail", [this] { DeltaTimeFail(); });
    ops.add("ChangeTexturePlayer", [this] { ChangeTexturePlayer(); });
    ops.add("TurnOnStar", [this] { TurnOnStar(); });
}

void GameManager::start() { prepareLevel(); }

void GameManager::update() { runFrame(); }

// ---------------------------------------------------------------- preparation

float GameManager::beatOrigin(const Song& s) { return s.Enable_Time == 1 ? static_cast<float>(s.Time_Start) : 0.f; }

// Runs the build once, from the look to the placed level. An unknown song, or a beat string that
// gives no beats, returns early with levelError set, and then the event at the end is not sent
// either.
void GameManager::prepareLevel() {
    sb::world().clock().setTimeScale(1);
    // The look advances before the song is checked, so the counters step even when no level gets
    // built.
    ChangeOptionMap();

    // Piece ids are indices into this list. Both pieceTiming, used while planning, and placePiece
    // read it, so it has to be filled before GetListBeat runs.
    mangAnimation.clear();
    if (RemoteSyncAnimation::instance) mangAnimation = RemoteSyncAnimation::instance->ListAnim;
    else sb::log::error("GameManager: no RemoteSyncAnimation in the scene; only plain platforms can be planned");

    const std::int32_t index = PlayerPrefsController::MusicPlay();
    SoundManager* sound = SoundManager::Instance();
    Song* chosen = sound ? sound->song(index) : nullptr;
    if (!chosen) {
        levelError = "no song " + std::to_string(index) + " in the catalog";
        sb::log::error("GameManager: " + levelError + "; no level is built");
        return;
    }
    // A copy, so the clip assigned below changes this run's song and not the catalog entry.
    song = *chosen;
    beat = song.Time_Beat;
    // Any nonzero Enable_Time turns section play on, while beatOrigin measures from Time_Start
    // only for the value 1. timeLength is the end position in the clip, not the length of the
    // section: a section from 30 to 90 gives 90.
    if (song.Enable_Time != 0) {
        genTimeLength = true;
        timeLength = static_cast<float>(song.Time_End);
    } else {
        genTimeLength = false;
        auto clip = sound->clipOf(*chosen);
        song.Audio_Song = clip;
        timeLength = clip ? static_cast<float>(clip->length()) : 0.f;
    }

    SCR_Pool::Flush();
    idBeat = 0;

    sb::Rigidbody* body = posPlayer ? posPlayer->gameObject().getComponent<sb::Rigidbody>() : nullptr;
    if (Util::checkEnableSync) {
        // Hand-sync mode plays a hand-built map; without one the run would have no level at all.
        const MapManager* maps = mapManager ? mapManager->getComponent<MapManager>() : nullptr;
        if (!maps || !maps->hasMap(song.Id_Song)) {
            sb::log::warning("GameManager: song " + std::to_string(song.Id_Song) +
                             " has no hand-built map; playing the beat-built level");
            // Clears the shared flag and not a local copy, so the branch below and every later
            // reader of it agree on the beat-built level.
            Util::checkEnableSync = false;
        }
    }
    if (Util::checkEnableSync) {
        spawnStar = true;
        if (posPlayer) posPlayer->setPosition({0, 2.4f, 0.2f});
        if (body) body->isKinematic = false;
        // The body falls under gravity now: its feet stand on the map's roofs.
        if (sb::Transform* feet = posPlayer ? posPlayer->find("Feet") : nullptr) feet->gameObject().setActive(true);
        if (mapManager) mapManager->setActive(true);
        if (Ground) Ground->setActive(true);
        PlayerPrefsController::setPlaySyncHand(index, 1);
        // This mode only collects the beats. Nothing is filtered by gap, planned or placed, since
        // the map already holds the pieces.
        GetListBeatSyncTay();
    } else {
        if (Ground) Ground->setActive(false);
        spawnStar = false;
        if (posPlayer) posPlayer->setPosition({0, 0, 0});
        // A kinematic body is not pulled down by gravity, which matters here because Ground is
        // switched off and the runner starts at height 0.
        if (body) body->isKinematic = true;
        GetListBeat();
        if (!levelError.empty()) return;  // a bad beat string stops the preparation here
        SpawnAllPlatform();
        // Two decorations are laid up front, 8 units apart. From posDecoration 0 they land at z 0
        // and 8 and the next is due at 16; SpawnFollowBeat adds it once the runner reaches 16 - 16
        // = 0, which keeps that lead through the run.
        SpawnDecoration();
        SpawnDecoration();
    }

    // Seconds field of the wall clock (not game time: the event measures the player's wait).
    const std::tm local = sb::dates().now();
    const auto args = SendEventAnalytics::of(song);
    SendEventAnalytics::SendEvent_SongAp(args.SongId, args.SongName, args.SongType, args.Level, args.Unlock, "Songlist",
                                         local.tm_sec - sb::preferences().getInt("timereal"));
}

// Options outside 1 to 3 have no look, and ChangeOption then does nothing. The first colour is the
// fog and the second the ground; option 3 carries no log line.
std::optional<LevelLook> GameManager::lookOf(std::int32_t option) {
    switch (option) {
        case 1: return LevelLook{"option 1", sb::Color::fromBytes(126, 207, 255), sb::Color::fromBytes(255, 202, 167)};
        case 2: return LevelLook{"option 2", sb::Color::fromBytes(255, 202, 167), sb::Color::fromBytes(255, 202, 167)};
        case 3: return LevelLook{nullptr, sb::Color::fromBytes(176, 189, 255), sb::Color::fromBytes(176, 189, 255)};
        default: return std::nullopt;
    }
}

// Steps two stored counters that wrap separately: option through 1 to 3 and map through 0 to 4.
// The first run uses 2 and 0, the next ones 3 and 1, 1 and 2, 2 and 3, 3 and 4, then 1 and 0, so a
// pair comes back after 15 runs. A stored value out of range is kept as it is, and an option out
// of range leaves the look unchanged.
void GameManager::ChangeOptionMap() {
    auto& prefs = sb::preferences();
    // One step of both counters, read and written as one transaction: another game on the same
    // folder cannot step between the read and the write (a step lost), and the two land together.
    int option = 2, map = 0;
    prefs.transaction([&] {
        if (!prefs.hasKey("option")) {
            option = 2;
            map = 0;
        } else {
            option = prefs.getInt("option");
            if (option >= 1 && option <= 3) option = option == 3 ? 1 : option + 1;
            map = prefs.getInt("optionmap");
            if (map >= 0 && map <= 4) map = map == 4 ? 0 : map + 1;
        }
        return prefs.setInt("option", option) && prefs.setInt("optionmap", map);
    });
    // A store that cannot be written still gives this run its next look.
    ChangeOption(option);
    rdMap = map;
    optionMap = rdMap;
}

// Applies a look part by part. A missing target, or a texture or sprite missing for this option,
// leaves that part as it was and does not stop the others.
void GameManager::ChangeOption(std::int32_t option) {
    const auto look = lookOf(option);
    if (!look) return;
    if (look->log) sb::log::info(look->log);
    // Options count from 1 and the lists from 0. The subtraction cannot wrap, because lookOf has
    // already turned away everything below 1.
    const auto n = static_cast<std::size_t>(option - 1);
    if (matAll && n < textureOption.size() && textureOption[n]) matAll->mainTexture = textureOption[n];
    // Only skin 0 takes its texture from the look; a chosen skin keeps its own.
    if (PlayerPrefsController::SkinSelect() == 0 && matPlayer && n < texturePlayer.size() && texturePlayer[n])
        matPlayer->mainTexture = texturePlayer[n];
    if (heightFog) heightFog->color = look->fog;
    if (materialGround) {
        materialGround->gameObject().setActive(true);
        materialGround->color = look->ground;
    }
    if (n < sprBg.size() && sprBg[n])
        for (auto* bg : {bg1.get(), bg2.get(), bg3.get()})
            if (bg) bg->sprite = sprBg[n];
}

// ---------------------------------------------------------------- beat list and plan

void GameManager::GetListBeat() {
    // prepareLevel tells success from failure by this string alone, so an error left from an
    // earlier call must go before the first check.
    levelError.clear();
    BeatSection section;
    section.on = genTimeLength;
    section.start = static_cast<float>(song.Time_Start);
    section.end = static_cast<float>(song.Time_End);
    std::string error;
    if (!parseBeats(beat, section, &error)) {
        levelError = "song " + std::to_string(song.Id_Song) + ": " + error;
        sb::log::error("GameManager: " + levelError + "; no level is built");
        return;
    }
    // The filter measures the first beat from origin, but the gaps also count the music delay.
    // With origin 0, a delay of 1 s and kept beats at 2 and 3.5 s, the gaps are measured from -1
    // and come out as 3 and 1.5.
    const float origin = beatOrigin(song);
    // With a minimum gap of 0.5 and origin 0, the beats 0.3, 0.6, 0.9 and 1.2 leave 0.6 and 1.2:
    // the distance counts from the last kept beat, not from the last one read.
    arrayBeatFilter = filterBeatGaps(arrayBeat, minDistanceBeat, origin);

    // An index outside the word list means a level without letter items. Otherwise the show flags
    // start at zero, one for each byte of the word, and this is settled before the plan is made.
    const std::int32_t wordIndex = PlayerPrefsController::_index_word();
    if (wordIndex >= 0 && wordIndex < static_cast<std::int32_t>(_wordItem.size())) {
        _isItemChar = true;
        const std::string& word = _wordItem[static_cast<std::size_t>(wordIndex)];
        PlayerPrefsController::_word(word);
        Util::itemCharShow.assign(word.size(), 0);
    } else {
        _isItemChar = false;
    }

    if (arrayBeatFilter.empty()) {
        levelError = "song " + std::to_string(song.Id_Song) + ": no beat is at least " + toText(minDistanceBeat) +
                     " s after the previous one";
        sb::log::error("GameManager: " + levelError + "; no level is built");
        return;
    }
    // The runner starts at the first touch and the music follows after the song's start delay, so the
    // first platform also covers that delay; otherwise every landing would come that much early.
    distanceBeat = beatGaps(arrayBeatFilter, origin - musicDelay(song.Id_Song));
    // Comes last because planning needs the gaps; SpawnAllPlatform then lays out the resulting
    // slots.
    planLevel(planContext());
}

// Gathers what the planner needs from the scene, so that planning itself does not have to look
// anything up. Without a LevelConfig the two config members keep their defaults.
PlanContext GameManager::planContext() const {
    PlanContext ctx;
    // The configuration publishes itself when it starts; the level builder may start first.
    LevelConfig* config = LevelConfig::instance.get();
    if (!config) {
        const auto all = sb::world().findComponents<LevelConfig>(true);
        if (!all.empty()) config = all.front();
    }
    if (config) {
        // The config's own start may not have run yet, so its data is parsed here on demand.
        config->ensureParsed();
        ctx.config = config;
        ctx.configComponentEnabled = config->enabled();
    }
    ctx.level = PlayerPrefsController::Level();
    // The callback holds this, so the context must not be kept beyond the life of the manager.
    ctx.timing = [this](std::int32_t id) { return pieceTiming(id); };
    ctx.totalMusic = letterMusicLength();
    return ctx;
}

float GameManager::letterMusicLength() const {
    // The player's clip is the chosen song's when the song list previewed it; when it holds another
    // clip (or none), the song's own length keeps the letter pieces at their fractions of this song.
    SoundManager* sound = SoundManager::Instance();
    if (sound && sound->music && sound->music->clip() && song.Audio_Song &&
        sound->music->clip().ptr == song.Audio_Song)
        return sound->TotalMusic();
    if (song.Audio_Song) return static_cast<float>(song.Audio_Song->length());
    // Reached when this run's song has no clip, which can happen in section play because
    // prepareLevel resolves one only outside it. Without a SoundManager the length is 0.
    return sound ? sound->TotalMusic() : 0.f;
}

GetInfoAnimation* GameManager::infoOf(sb::GameObject& piece) const { return RemoteSyncAnimation::infoOf(&piece); }

// Keeps two cases apart: nullopt means that no template has this id, while a default PieceTiming
// means the template exists but carries no timing component.
std::optional<PieceTiming> GameManager::pieceTiming(std::int32_t id) const {
    if (id < 0 || id >= static_cast<std::int32_t>(mangAnimation.size())) return std::nullopt;
    const sb::GameObject* piece = mangAnimation[static_cast<std::size_t>(id)].get();
    if (!piece) return std::nullopt;
    const GetInfoAnimation* info = RemoteSyncAnimation::infoOf(piece);
    if (!info) return PieceTiming{};
    return PieceTiming{info->timeAnim, info->timeBeat};
}

void GameManager::GetListBeatSyncTay() {
    BeatSection section;
    section.on = genTimeLength;
    section.start = static_cast<float>(song.Time_Start);
    section.end = static_cast<float>(song.Time_End);
    // With the section off, "1#2#2#3#4" gives 1 and 2: the first 2 equals its neighbour and is
    // dropped, the second is kept, and the last two fields are never taken.
    auto r = parseBeatStringSyncTay(beat, section);
    if (!r.ok()) {
        levelError = "song " + std::to_string(song.Id_Song) + ": " + r.error;
        sb::log::error("GameManager: " + levelError);
        return;
    }
    // Appends to what is already there, so a repeated call adds the beats again. On a parse error
    // the list stays untouched.
    arrayBeat.insert(arrayBeat.end(), r.beats.begin(), r.beats.end());
}

// Reads the strong beats without a section filter, so they cover the whole clip. An error is only
// logged; levelError stays as it was and the level build is not affected.
void GameManager::GetBeatStrong() {
    auto r = parseBeatString(beatStrong);
    if (!r.ok()) {
        sb::log::error("GameManager: beatStrong: " + r.error);
        return;
    }
    listBeatStrong.insert(listBeatStrong.end(), r.beats.begin(), r.beats.end());
}

// ---------------------------------------------------------------- placement

float GameManager::runnerSpeed() const {
    // Speed turns seconds into length along z. Without a player it is 1, so a plain piece is as
    // many units long as it lasts seconds.
    ControlPlayer* player = ControlPlayer::Instance();
    return player ? player->speed : 1.f;
}

// Repeats every 20 stars. The counter is raised before the tests, so stars 1 to 4 get x 0, 5 to 9
// get -0.15, 10 to 14 get 0 and 15 to 19 get 0.15; the 20th resets the counter and keeps the
// cursor's own x.
std::optional<float> GameManager::nextStarX() {
    const std::int32_t n = ++count_lefrigh;
    if (n >= 20) {
        count_lefrigh = 0;
        return std::nullopt;
    }
    if (n <= 4) return 0.f;
    if (n <= 9) return -0.15f;
    if (n <= 14) return 0.f;
    return 0.15f;
}

// Puts a pooled piece at the cursor but does not move the cursor: the caller has to set tempPos
// from the end marker once the piece has its final length. An id without a template returns null,
// with nothing placed.
sb::GameObject* GameManager::placePiece(std::int32_t id) {
    if (id < 0 || id >= static_cast<std::int32_t>(mangAnimation.size()) || !mangAnimation[static_cast<std::size_t>(id)]) {
        sb::log::error("GameManager: no level piece template for id " + std::to_string(id));
        return nullptr;
    }
    sb::GameObject* go = SCR_Pool::GetFreeObject(mangAnimation[static_cast<std::size_t>(id)].get());
    listPlatformCurrent.emplace_back(go);
    // Optimize walks the children of this transform by index, so pieces have to be direct children
    // of it.
    go->transform().setParent(&transform());
    go->transform().setPosition(tempPos);
    return go;
}

// Expects child 0 to be the end marker and child 1 the body. At speed 5 a run of 0.6 s puts the
// marker at 3 and scales the body to 3. Both are set outright, so a reused piece keeps nothing of
// its former length.
void GameManager::stretchPlain(sb::GameObject& piece, float length) {
    auto& t = piece.transform();
    if (t.childCount() < 2) {
        sb::log::error("GameManager: plain piece '" + piece.name + "' needs an end marker and a body");
        return;
    }
    t.child(0).setLocalPosition({0, 0, length});
    t.child(1).setLocalScale({0.8f, 1, length});
}

// The finish marker is looked for as the first child of the end marker. A piece without one still
// stands and only draws a warning.
void GameManager::activateFinish(sb::GameObject& piece) {
    auto& t = piece.transform();
    if (t.childCount() > 0 && t.child(0).childCount() > 0) t.child(0).child(0).gameObject().setActive(true);
    else sb::log::warning("GameManager: piece '" + piece.name + "' has no finish marker");
}

// Lays the plan end to end. placedPieces and winZ start afresh, but tempPos, timeDebug and
// listPlatformCurrent carry on, so a second call would continue behind the first level.
void GameManager::SpawnAllPlatform() {
    const float speed = runnerSpeed();
    placedPieces.clear();
    winZ.reset();
    for (std::size_t i = 0; i < listDetailPlatform.size(); ++i) {
        const DetailPlatformBeat& slot = listDetailPlatform[i];
        // A skipped slot leaves the cursor alone, so the next piece closes up to the previous one.
        // The recorded slot number still counts it.
        if (!slot.isSpawn) continue;
        sb::GameObject* go = placePiece(slot.idPlatform);
        if (!go) continue;
        runstats::countPiece(slot.idPlatform);
        PlacedPiece placed;
        placed.slot = static_cast<std::int32_t>(i);
        placed.idPlatform = slot.idPlatform;
        placed.z = tempPos.z;
        timeDebug += slot.timeRun;
        GetInfoAnimation* info = infoOf(*go);
        // A zero leaves the value the piece already has.
        if (slot.timeBeatSync && info) info->timeBeatSync = slot.timeBeatSync;
        // Only plain pieces are stretched to the planned time. An action piece keeps the length
        // that its own end marker gives it.
        if (!slot.isAction) {
            stretchPlain(*go, speed * slot.timeRun);
            // Slot 0 never gets a star, even when it is a beat.
            if (i > 0 && slot.isBeat) {
                if (info) info->timeAnim = slot.timeRun;
                if (star) {
                    sb::GameObject* s = SCR_Pool::GetFreeObject(star.get());
                    // The cursor still stands at the start of this piece, so the star marks the
                    // landing and not the end. Moving the cursor first would shift each star one
                    // piece ahead.
                    sb::Vec3 at = tempPos;
                    if (auto x = nextStarX()) at.x = *x;
                    s->transform().setPosition(at);
                    s->transform().setParent(&go->transform());
                    placed.starX = at.x;
                }
            } else if (info) {
                // A pooled piece may still hold the time of an earlier use, so it is cleared where
                // there is no beat.
                info->timeAnim = 0;
            }
        }
        // Has to follow the stretching, which moves the marker. Without a marker the cursor stays
        // put, the recorded length is 0 and the next piece starts at the same place.
        if (go->transform().childCount() > 0) tempPos = go->transform().child(0).position();
        else sb::log::error("GameManager: piece '" + go->name + "' has no end marker");
        placed.length = tempPos.z - placed.z;
        placedPieces.push_back(placed);
    }
    // The win platform starts where the last piece ends. It does not move the cursor and is not
    // listed in placedPieces; winZ holds its position.
    if (platformWin) {
        sb::GameObject* win = SCR_Pool::GetFreeObject(platformWin.get());
        win->transform().setParent(&transform());
        win->transform().setPosition(tempPos);
        activateFinish(*win);
        winZ = tempPos.z;
    } else {
        sb::log::error("GameManager: no win platform template; the level has no end");
    }
    sb::log::info("Total Time: " + toText(timeDebug));
}

void GameManager::SpawnDecoration() {
    const int n = static_cast<int>(mangTrangTri.size());
    if (n == 0) return;
    int index = sb::random().range(0, n);
    // Draws again until the template differs from the last one. With a single template this would
    // never end, hence the check for two.
    if (n >= 2)
        while (index == indexTrangtriOld) index = sb::random().range(0, n);
    indexTrangtriOld = index;
    const sb::GameObject* deco = mangTrangTri[static_cast<std::size_t>(index)].get();
    // An empty entry places nothing and does not advance posDecoration, so the same spot is still
    // open for the next call.
    if (!deco) return;
    sb::GameObject* go = SCR_Pool::GetFreeObject(deco);
    const sb::GameObject* cam = sb::world().findWithTag("MainCamera");
    go->transform().setPosition({0, cam ? cam->transform().position().y : 0.f, posDecoration});
    posDecoration += 8;
}

float GameManager::musicTime() const {
    SoundManager* sound = SoundManager::Instance();
    return sound ? sound->TimeMusic() : 0.f;
}

void GameManager::SpawnFollowBeat() {
    // The size is made signed before the subtraction, so an empty list gives -1 and returns here.
    // With 10 beats the index stops at 9 and the last beat triggers nothing.
    if (idBeat >= static_cast<std::int32_t>(arrayBeatFilter.size()) - 1) return;
    // A beat counts as reached up to 0.02 s early, and each call passes at most one beat.
    if (arrayBeatFilter[static_cast<std::size_t>(idBeat)] - musicTime() <= 0.02f) {
        ++idBeat;
        if (Player && Player->position().z >= posDecoration - 16) SpawnDecoration();
    }
}

// ---------------------------------------------------------------- editor-bound helpers

void GameManager::ChangeDistancePlatform(float time) {
    // Lays one plain piece for the given seconds and uses up one gap. When that was the last gap,
    // the same piece becomes the finish and chekWin stops further spawning.
    sb::GameObject* go = placePiece(0);
    if (!go) return;
    stretchPlain(*go, runnerSpeed() * time);
    if (GetInfoAnimation* info = infoOf(*go)) info->timeAnim = time;
    if (go->transform().childCount() > 0) tempPos = go->transform().child(0).position();
    ++idNextBit;
    if (idNextBit >= static_cast<std::int32_t>(distanceBeat.size())) {
        chekWin = true;
        activateFinish(*go);
    }
}

// Lays action piece 1 or 2 and fills the rest of the gap it ends in with a plain piece. With an
// animation of 1.2 s and gaps of 0.5, 0.5 and 0.6, the first two are used up, 0.2 remains and the
// plain piece lasts 0.4.
void GameManager::SpawnplatformAnim() {
    const std::int32_t n = static_cast<std::int32_t>(distanceBeat.size());
    if (chekWin || idNextBit >= n) return;
    sb::GameObject* go = placePiece(sb::random().range(1, 3));
    if (!go) return;
    if (go->transform().childCount() > 0) tempPos = go->transform().child(0).position();
    const GetInfoAnimation* info = infoOf(*go);
    float a = info ? info->timeAnim : 0.f;
    // An animation that fits leaves the remainder to a plain piece; an exact fit still places one,
    // of length 0, because that call is what moves idNextBit on.
    if (a <= distanceBeat[static_cast<std::size_t>(idNextBit)]) {
        ChangeDistancePlatform(distanceBeat[static_cast<std::size_t>(idNextBit)] - a);
        return;
    }
    while (a > distanceBeat[static_cast<std::size_t>(idNextBit)]) {
        a -= distanceBeat[static_cast<std::size_t>(idNextBit)];
        ++idNextBit;
        // The gaps ran out while the animation was still going, so no plain piece follows and the
        // action piece itself carries the finish.
        if (idNextBit >= n) {
            chekWin = true;
            activateFinish(*go);
            return;
        }
    }
    ChangeDistancePlatform(distanceBeat[static_cast<std::size_t>(idNextBit)] - a);
}

void GameManager::SpawnPlatformFollowBeat(bool random) {
    // The plain branch below indexes distanceBeat directly, so the end has to be caught here and
    // not only in SpawnplatformAnim.
    if (chekWin || idNextBit >= static_cast<std::int32_t>(distanceBeat.size())) return;
    if (random && sb::random().range(0, 2) == 0) SpawnplatformAnim();
    else ChangeDistancePlatform(distanceBeat[static_cast<std::size_t>(idNextBit)]);
}

// Keeps a moving window of active pieces. The start call hides every child from demPlatformHien
// on, 10 by default; each later call shows at most one more ahead and hides at most one behind. It
// relies on the children standing in the order they were placed.
void GameManager::Optimize(bool isStart) {
    auto& t = transform();
    if (isStart) {
        for (int k = demPlatformHien; k < t.childCount(); ++k) t.child(k).gameObject().setActive(false);
        return;
    }
    if (demPlatformHien < t.childCount()) {
        t.child(demPlatformHien).gameObject().setActive(true);
        ++demPlatformHien;
    }
    // A piece goes only when the runner is more than 6 units past its start: one at z 20 is hidden
    // beyond z 26.
    if (Player && demPlatformAn < t.childCount() && Player->position().z > t.child(demPlatformAn).position().z + 6) {
        t.child(demPlatformAn).gameObject().setActive(false);
        ++demPlatformAn;
    }
}

// Leaves up to five copies of the runner behind, 0.03 s apart, each starting at the runner's
// current animation state and position. Player is tested on every round because it may disappear
// during a wait.
sb::Routine GameManager::ghostRoutine() {
    for (std::size_t i = 0; i < 5 && i < ghostPlayer.size(); ++i) {
        if (ghostPlayer[i] && Player) {
            sb::GameObject* ghost = SCR_Pool::GetFreeObject(ghostPlayer[i].get());
            sb::Animator* source = Player->gameObject().getComponentInChildren<sb::Animator>();
            sb::Animator* copy = ghost->getComponentInChildren<sb::Animator>();
            if (source && copy) {
                const auto state = source->currentState(0);
                if (state.valid) copy->play(state.name, 0, state.normalizedTime);
            }
            ghost->transform().setPosition(Player->position());
        }
        // Waits after an empty entry too, so the later ghosts keep their timing.
        co_await sb::WaitForSeconds{0.03};
    }
}

void GameManager::ghostSpawn() { sb::startRoutine(*this, ghostRoutine()); }
