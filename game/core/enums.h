#pragma once
// The game's small enumerations. Values are stored and compared as numbers; `TypeSong` is also stored
// by its member name (the per-song unlock state).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class TypeSong : std::int32_t { Default = 0, Ad = 1, Currency_Soft = 2, Currency_Hard = 3, Progression = 4, Gift = 5 };
enum class Loai : std::int32_t { playgame = 0, listenmusic = 1, listenGamplay = 2, playGamePlay = 3 };
enum class LoaiItem : std::int32_t { TuiSao = 0, NamCham = 1, X2 = 2, ItemChar = 3 };
enum class Control : std::int32_t { holdAndDrag = 0, joystick = 1 };
enum class TypeBonus : std::int32_t { Coin = 0, UnlockSkin = 1, UnlockMusic = 2, Random = 3 };
enum class EventID : std::int32_t { PauseCot = 0, ContinueCot = 1 };

std::string_view typeSongName(TypeSong t);
// Member name to value; nullopt for any other text (the empty text of an unwritten key included).
std::optional<TypeSong> parseTypeSong(std::string_view name);
std::optional<TypeBonus> parseTypeBonus(std::string_view name);
std::string_view typeBonusName(TypeBonus t);
