#pragma once
// What the two note readers (a parsed file, a note scan) share.
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <vector>

#include "game/content/note_generation.h"

namespace Belvoric::Data::detail {

// The band of each key.
extern const std::array<std::int8_t, 256> kBand;

// Throws NoteGenerationError for a zero division.
float secondsPerTickOf(std::uint32_t mpqn, std::int32_t division);

std::bitset<256> bandKeys(std::int32_t difficulty);

// A note from the ticks of its note-on and of the note-off that closes it.
inline NoteData makeNote(std::uint8_t key, std::uint64_t start, std::uint64_t end, float secondsPerTick,
                         std::int32_t order) {
    const std::uint64_t ticks = end >= start ? end - start : 0;
    NoteData note;
    // Ticks stay below 2^48, so the signed conversion rounds as the unsigned one would.
    note.timeAppear = static_cast<float>(static_cast<std::int64_t>(start)) * secondsPerTick;
    note.nodeID = key;
    const float length = static_cast<float>(static_cast<std::int64_t>(ticks)) * secondsPerTick;
    // A mask, as the compiler turns a select of the length into a branch.
    const std::uint32_t longNote = 0u - std::uint32_t{ticks > ContentNoteGenerator::kShortNoteTicks};
    note.duration = std::bit_cast<float>(std::bit_cast<std::uint32_t>(length) & longNote);
    note.stringIndex = key % 12;
    note.noteOrder = order;
    note.type = static_cast<std::int32_t>(note.duration > 0);  // Multi, else Single
    return note;
}

// Open notes per key kept in the readers' tables; deeper ones spill into a vector (rarely any).
constexpr std::uint32_t kOpenSlots = 8;

// A note event of a key whose table slots are all open (`depth` >= kOpenSlots): a note-on goes to the
// spill; a note-off closes the newest open note, from the spill or the table's top slot (`table`, the
// key's kOpenSlots), and gives its start. False for a note-on.
inline bool deepNoteEvent(std::uint32_t& depth, const std::uint64_t* table, std::vector<std::uint64_t>& spill,
                          std::uint64_t tick, bool on, std::uint64_t& start) {
    if (on) {
        spill.push_back(tick);
        ++depth;
        return false;
    }
    if (depth > kOpenSlots) {
        start = spill.back();
        spill.pop_back();
    } else {
        start = table[kOpenSlots - 1];
    }
    --depth;
    return true;
}

}  // namespace Belvoric::Data::detail
