// The MIDI reader and note generator on any bytes: a parsed file or a clean error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/content/note_generation.h"

using namespace Belvoric;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        Synth::BinaryContent::BinaryContentFile file(bytes);
        for (const auto& track : file.tracks)
            for (const auto& e : track.midiEvents) (void)file.Parameters(e);
        for (int d = 0; d < 5; ++d) {
            // The note scan, walked whole or in parts by tick, gives the parsed file's notes.
            Data::NoteScan scan(bytes, d);
            try {
                const Data::NoteList notes = Data::ContentNoteGenerator::generate(file, d);
                if (scan.notes() != notes) __builtin_trap();
                scan.setParts(1 + size % 5);
                if (scan.notes() != notes) __builtin_trap();
                std::string beats;
                Data::writeBeatString(scan, [&](std::string_view piece) { beats += piece; });
                if (beats != Data::joinBeatString(notes)) __builtin_trap();
            } catch (const Data::NoteGenerationError&) {
            }
        }
        (void)file.getAllMidiEventsofType(Synth::BinaryContent::MidiChannelEvent::Note_On,
                                          Synth::BinaryContent::MidiMetaEvent::None, false);
    } catch (const Synth::BinaryContent::MidiLoadError&) {
    }
    try {
        (void)Data::buildBeatStringFromMidi(bytes);
    } catch (const Synth::BinaryContent::MidiLoadError&) {
    }
    return 0;
}
