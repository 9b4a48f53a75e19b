// The MIDI reader and note generator on any bytes: a parsed file or a clean error.
#include <cstddef>
#include <cstdint>

#include "game/content/note_generation.h"

using namespace Belvoric;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        Synth::BinaryContent::BinaryContentFile file(bytes);
        for (const auto& track : file.tracks)
            for (const auto& e : track.midiEvents) (void)file.Parameters(e);
        for (int d = 0; d < 5; ++d) {
            try {
                (void)Data::ContentNoteGenerator::generate(file, d);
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
