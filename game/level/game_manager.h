#pragma once
// The gameplay scene's level builder and run driver.
// When started it picks the level's look, reads the chosen song from the catalog, turns its beat string
// into the level plan (LevelPlanner) and places the plan end to end along +z from the pool: every plain
// platform as long as the run to the next beat, a star on each beat platform, the win platform last,
// and decorations ahead of the runner. In hand-sync mode it switches on the song's hand-built map
// instead. The run flow (start, fail, continue, win) drives the same component.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/routine/routine.h"
#include "game/core/component_singleton.h"
#include "game/core/song.h"
#include "game/level/level_planner.h"

class ControlPlayer;
class GetInfoAnimation;
namespace sb {
struct Material;
struct Texture;
struct Sprite;
class SpriteRenderer;
class HeightFog;
}  // namespace sb

// One placed piece, as the placement put it (for the plan command and tests).
struct PlacedPiece {
    std::int32_t slot = 0;        // index in listDetailPlatform
    std::int32_t idPlatform = 0;
    float z = 0;                  // start z
    float length = 0;             // to its end marker
    std::optional<float> starX;   // x of its beat star, if it got one
};

// The look of a level (1 to 3): what ChangeOption applies.
struct LevelLook {
    const char* log = nullptr;  // the log line, or null
    sb::Color fog;
    sb::Color ground;
};

class GameManager : public ComponentSingleton<GameManager>, public LevelPlanner {
public:
    static constexpr const char* kTypeName = "GameManager";

    // ---- run start and beat list ----
    std::vector<sb::Ref<sb::GameObject>> mangAnimation;  // piece templates by id
    Song song;
    std::string beat;
    bool genTimeLength = false;  // section play
    float timeLength = 0;        // run length, seconds of audio
    std::int32_t idBeat = 0;     // next beat in arrayBeatFilter
    bool spawnStar = false;
    sb::Ref<sb::Transform> posPlayer;  // the runner's root
    sb::Ref<sb::GameObject> mapManager;
    sb::Ref<sb::GameObject> Ground;
    std::int32_t rdMap = 0;
    std::int32_t optionMap = 0;
    std::string beatStrong;
    std::vector<float> listBeatStrong;
    // The three looks.
    sb::AssetRef<sb::Material> matAll;     // shared material of the level pieces
    sb::AssetRef<sb::Material> matPlayer;  // material of the default runner skin
    std::vector<sb::AssetRef<sb::Texture>> textureOption;  // level texture per look
    std::vector<sb::AssetRef<sb::Texture>> texturePlayer;  // runner texture per look
    sb::Ref<sb::SpriteRenderer> materialGround;            // the ground tint
    sb::Ref<sb::SpriteRenderer> bg1, bg2, bg3;             // background layers
    std::vector<sb::AssetRef<sb::Sprite>> sprBg;           // background per look
    sb::Ref<sb::HeightFog> heightFog;

    // ---- platform layout ----
    sb::Ref<sb::GameObject> star;         // template
    sb::Ref<sb::GameObject> platformWin;  // template
    std::vector<sb::Ref<sb::GameObject>> mangTrangTri;  // decoration templates
    float posDecoration = 0;       // z of the next decoration
    std::int32_t indexTrangtriOld = -1;
    sb::Vec3 tempPos{0};           // placement cursor
    std::int32_t count_lefrigh = 0;  // star counter of the lateral pattern
    float timeDebug = 0;
    std::vector<sb::Ref<sb::GameObject>> listPlatformCurrent;
    sb::Ref<sb::Transform> Player;   // the runner's animated model
    sb::Ref<sb::GameObject> vongtron;
    std::int32_t idNextBit = 0;
    bool chekWin = false;
    std::int32_t demPlatformHien = 10;
    std::int32_t demPlatformAn = 0;
    std::vector<sb::Ref<sb::GameObject>> ghostPlayer = std::vector<sb::Ref<sb::GameObject>>(5);

    // ---- run flow ----
    sb::Ref<sb::GameObject> platform;  // the platform of the last checkpoint passed
    sb::Vec3 posContinue{0};
    sb::Ref<ControlPlayer> controlPlayer;
    sb::Ref<sb::Component> unlockSkin;  // the character unlock component (its operation "checkUnlock")
    float timeFail = 0;
    sb::AssetRef<sb::Material> Mat_Player;
    std::vector<sb::AssetRef<sb::Texture>> Matplayer;
    std::int32_t idMaterial = 0;
    std::int32_t countStar = 0;
    sb::Ref<sb::Transform> parentBeat;

    // What the placement did, in order (not a field of the scene).
    std::vector<PlacedPiece> placedPieces;
    std::optional<float> winZ;
    // Why no level was built, when none was (a bad beat string, an unknown song, no beat kept).
    std::string levelError;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& ops) override;
    void start() override;
    void update() override;

    // Preparation, in the order `start` runs it.
    void prepareLevel();
    void ChangeOptionMap();
    void ChangeOption(std::int32_t option);
    static std::optional<LevelLook> lookOf(std::int32_t option);
    void GetListBeat();
    void GetListBeatSyncTay();
    void GetBeatStrong();
    void SpawnAllPlatform();
    void SpawnDecoration();
    void SpawnFollowBeat();

    // Run flow.
    void StartGame();
    void Continue();
    void ResetPlatform();
    void setInfoContinue(sb::GameObject& platform, const sb::Vec3& posContinue, float timeMusic);
    void EndGame(bool isWin);
    void delayWin();
    // One frame of the run driver (update() calls it after placement work).
    void runFrame();
    // Seconds the music waits after the runner starts, by song id.
    static float musicDelay(std::int32_t idSong);
    // Where the run is on the song's timeline: the music position, and while the music waits to start
    // (after the first touch or a continue from the start) the section start minus the wait left.
    // Checkpoints record it, so a continue can reproduce the start, delay included.
    float runMusicTime() const;
    // Editor-bound run helpers that no code calls.
    void Replay();
    float DeltaTimeFail();
    void ChangeTexturePlayer();
    void TurnOnStar();

    // Editor-bound placement helpers that no code calls.
    void SpawnPlatformFollowBeat(bool random);
    void ChangeDistancePlatform(float time);
    void SpawnplatformAnim();
    void Optimize(bool isStart);
    void ghostSpawn();

    // Where the first gap is measured from: the section start when the music starts there.
    static float beatOrigin(const Song& s);
    // The clip length the letter pieces are spread over.
    float letterMusicLength() const;
    // The star x for the next beat platform (advances count_lefrigh); nullopt keeps the cursor's x.
    std::optional<float> nextStarX();
    // Timing of a piece id from mangAnimation; nullopt when no template has it.
    std::optional<PieceTiming> pieceTiming(std::int32_t id) const;
    PlanContext planContext() const;
    float runnerSpeed() const;

private:
    GetInfoAnimation* infoOf(sb::GameObject& piece) const;
    sb::GameObject* placePiece(std::int32_t id);
    void stretchPlain(sb::GameObject& piece, float length);
    static void activateFinish(sb::GameObject& piece);
    sb::Routine ghostRoutine();
    sb::Routine startMusicAfter(float seconds, bool resume);
    // Starts the music after `seconds` (at once for 0): a fresh play of the song, or a resume.
    void scheduleMusic(float seconds, bool resume);
    void cancelMusicStart();
    void playMusic(bool resume);
    ControlPlayer* runner() const;
    float musicTime() const;

    sb::RoutineId musicStart_ = 0;  // the wait before the music starts, while it runs
    bool musicPending_ = false;
    bool musicStarted_ = false;     // the song was played in this run (a continue resumes it)
    double musicDueAt_ = 0;         // game time the waiting music starts at
};
