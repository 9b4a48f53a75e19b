#pragma once
// Process-wide game state. Set once at static initialisation, then only by the writers named beside
// each field; it outlives scene loads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Util {
    // Both receive the song's name when a song is started from the song list; nothing reads them.
    static inline std::optional<std::string> song_id_trial;
    static inline std::optional<std::string> song_name_trial;
    static inline std::int32_t rdActiveObject = 0;      // next tilted-pole variant
    static inline std::int32_t countShowInterstitial = 0;
    static inline float timeShowInterstitial = 0;       // game time of the last first touch, continue or interstitial
    static inline std::int32_t sceneLoad = 2;           // scene the loading screen loads next
    static inline bool checkEnableSync = false;         // hand-sync mode
    static inline std::int32_t checkLeft = 0;           // lane of the next placed obstacle variant
    static inline std::int32_t checkLeftDrop = 0;       // lane of the next dropping object
    static inline std::int32_t countSkin = 5;
    static inline std::int32_t currency = 0;
    static inline std::int32_t Original_Coin = 100;
    static inline std::int32_t VideoAds_Coin = 100;
    // One slot per letter of the current word, 1 while that letter is on show; empty when unset.
    static inline std::vector<std::int32_t> itemCharShow;
    static inline std::optional<std::string> dataNotification;
    static inline bool showShopCharacter = false;

    // Back to the values of a fresh process (for tests of whole runs).
    static void resetForTests();
};
