#pragma once
// Everything the game remembers between launches, one accessor per key so the key texts live here.
// Every call reads or writes the store at once (no cache). Absent keys read 0, 0.0 or "".
// Per-id keys append the id in plain decimal (or the word unchanged) with no separator.
// Counters (coins, wins, upgrade levels, letters, words) change in one store step, so two games on one
// user folder never lose an increment, and they saturate instead of wrapping past 2^31 - 1.
#include <cstdint>
#include <string>
#include <string_view>

#include "game/core/enums.h"

class PlayerPrefsController {
public:
    // Coins; a negative value is stored as 0.
    static std::int32_t Currency();
    static void Currency(std::int32_t value);
    // Adds coins (negative spends) in one store step, never below 0 nor past 2^31 - 1; the new balance.
    static std::int32_t addCurrency(std::int32_t coins);
    static std::int32_t Skin();  // number of unlocked characters
    static void Skin(std::int32_t value);
    static std::int32_t SkinSelect();
    static void SkinSelect(std::int32_t value);
    // Moves on with every SkinSelect(value) call and with a change of the preference store, so a
    // reader of the selection each frame can skip the store while it holds.
    static std::uint64_t SkinSelectVersion();
    static std::int32_t MusicPlay();  // catalog index of the chosen song
    static void MusicPlay(std::int32_t value);
    static std::int32_t Level();  // obstacle level
    static void Level(std::int32_t value);
    // Songs won. An even count raises Level by 1; past 9 Level cycles back to 5.
    static std::int32_t numberMusicComplete();
    static void numberMusicComplete(std::int32_t value);
    // One more song won, with its Level raise, in one store transaction; the new count.
    static std::int32_t addMusicComplete();

    static std::int32_t getItemUpgrade(std::int32_t idItem);
    static void setItemUpgrade(std::int32_t idItem);  // +1, never past 4

    static bool checkSkinShopNotify(std::int32_t id);  // presence only
    static void setSkinShopNotify(std::int32_t id);
    static void deleteSkinShopNotify(std::int32_t id);

    static void setScoreMusic(std::int32_t idmusic, std::int32_t score);  // only when higher
    static std::int32_t getHigScoreMusic(std::int32_t idmusic);
    static void setRankMusic(std::int32_t idmusic, std::int32_t rank);  // only when higher
    static std::int32_t getRankMusic(std::int32_t idmusic);
    static void setLikeMusic(std::int32_t idmusic, std::int32_t like);
    static bool getLikeMusic(std::int32_t idmusic);
    static void setTypeMusic(std::int32_t idmusic, TypeSong typeSong);  // stores the member name
    static std::string getTypeMusic(std::int32_t idmusic);
    static void setPlaySyncHand(std::int32_t idmusic, std::int32_t value);
    static bool getPlaySyncHand(std::int32_t idmusic);

    static float getVolumeMusic();
    static void getVolumeMusic(float value);
    static float getVolumeSound();
    static void getVolumeSound(float value);

    static bool firtApp();  // first launch not yet completed
    static void setFirtApp(std::int32_t vl);

    static std::int32_t _index_word();
    static void _index_word(std::int32_t value);
    static std::int32_t _next_index_word();  // +1, the new index
    static std::string _word();
    static void _word(std::string_view value);
    static std::string _wordEat();
    static void _wordEat(std::string_view value);
    static void _appendWordEat(char letter);
    static void _SetIndexChar(std::string_view word);  // +1
    static std::int32_t _GetIndexChar(std::string_view word);
    static void _SetFullWord(std::string_view word);
    static std::int32_t _GetFullWord(std::string_view word);
    static std::int32_t _getEnableWord();  // completed words
    static void _SetActiveItem(std::int32_t id);
    static std::int32_t _GetActiveItem(std::int32_t id);

    static std::int32_t dayDailyBonus();
    static void dayDailyBonus(std::int32_t value);
    static std::int32_t dayDaily();
    static void dayDaily(std::int32_t value);
    static std::int32_t showCoinDailyBonus();
    static void showCoinDailyBonus(std::int32_t value);
    static std::int32_t SkinUnLockDaily();
    static void SkinUnLockDaily(std::int32_t value);
};

// Keys that screens use directly, kept beside the accessors so the whole persistent state is in one place.
namespace PrefKeys {
inline constexpr std::string_view option = "option";
inline constexpr std::string_view optionmap = "optionmap";
inline constexpr std::string_view timereal = "timereal";
inline constexpr std::string_view show_tutorial_free = "show_tutorial_free";
inline constexpr std::string_view num_accumulate = "num_accumulate";
inline constexpr std::string_view setVolume = "setVolume";
inline constexpr std::string_view dateBonus = "dateBonus";
inline constexpr std::string_view Day = "Day";  // + date key
}  // namespace PrefKeys
