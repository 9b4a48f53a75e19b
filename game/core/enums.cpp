/*
 * Maps two enumerations to their member names and back through tables indexed by the numeric
 * value, so the enum order and the table order must stay the same.
 */
#include "game/core/enums.h"

namespace {
constexpr std::string_view kTypeSong[] = {"Default", "Ad", "Currency_Soft", "Currency_Hard", "Progression", "Gift"};
constexpr std::string_view kTypeBonus[] = {"Coin", "UnlockSkin", "UnlockMusic", "Random"};
}  // namespace

std::string_view typeSongName(TypeSong t) {
    const auto i = static_cast<std::size_t>(t);
    // A negative value turns into a huge index here, so the one upper check below rejects it too.
    return i < std::size(kTypeSong) ? kTypeSong[i] : std::string_view{};
}

std::optional<TypeSong> parseTypeSong(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kTypeSong); ++i)
        if (kTypeSong[i] == name) return static_cast<TypeSong>(i);
    return std::nullopt;
}

std::string_view typeBonusName(TypeBonus t) {
    const auto i = static_cast<std::size_t>(t);
    return i < std::size(kTypeBonus) ? kTypeBonus[i] : std::string_view{};
}

std::optional<TypeBonus> parseTypeBonus(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kTypeBonus); ++i)
        if (kTypeBonus[i] == name) return static_cast<TypeBonus>(i);
    return std::nullopt;
}
