/*
 * Flattens an exception into one line of text by following two kinds of wrapping: the error stored
 * inside a MidiLoadError, and standard nested exceptions, through recursion.
 */
#include "game/content/content_error.h"

namespace Belvoric {

std::string describeError(const std::exception& error) {
    std::string text = error.what();
    if (const auto* load = dynamic_cast<const Synth::BinaryContent::MidiLoadError*>(&error))
        text += std::string(": ") + load->inner().what();
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& inner) {
        text += ": " + describeError(inner);
    } catch (...) {
    }
    return text;
}

}  // namespace Belvoric
