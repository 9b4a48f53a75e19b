#pragma once
// Typed errors of the content reader. Messages never carry the passphrase, the salt
// or any key material.
#include <exception>
#include <stdexcept>
#include <string>

namespace Belvoric {

// Base of every error the content reader raises.
class ContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The message of an error followed by the messages of the errors it wraps, joined by ": ".
std::string describeError(const std::exception& error);

}  // namespace Belvoric

namespace Belvoric::Content {

// The content settings file is missing, unreadable or malformed.
class SettingsError : public ContentError {
public:
    using ContentError::ContentError;
};

// A content file that does not decrypt: not a whole number of blocks, or bad padding
// (what a wrong passphrase or salt gives). Also raised when the cipher itself fails.
class DecryptError : public ContentError {
public:
    using ContentError::ContentError;
};

}  // namespace Belvoric::Content

namespace Belvoric::Synth::BinaryContent {

enum class MidiFailure {
    NotMidi,           // "Not a valid midi file!"
    InvalidTrack,      // "Invalid track!"
    InvalidVarInt,     // "Invalid Var Int"
    ReadPastEnd,       // a read past the end of the data or of a track's data
    NegativeLength,    // a negative track count or chunk length
    DataBeforeStatus,  // a data byte in the status position before any status byte
    TruncatedTrack,    // a chunk claims far more bytes than the file holds
    TooLarge,          // input beyond what the reader's 32-bit offsets address
};

// The first failure inside a parse.
class MidiReadError : public ContentError {
public:
    MidiReadError(MidiFailure kind, const std::string& message) : ContentError(message), kind_(kind) {}
    MidiFailure kind() const { return kind_; }
private:
    MidiFailure kind_;
};

// What the constructor of a parsed file raises: "Midi Failed to Load!" wrapping the first failure.
class MidiLoadError : public ContentError {
public:
    explicit MidiLoadError(const MidiReadError& inner)
        : ContentError("Midi Failed to Load!"), inner_(inner) {}
    const MidiReadError& inner() const { return inner_; }
private:
    MidiReadError inner_;
};

}  // namespace Belvoric::Synth::BinaryContent

namespace Belvoric::Data {

// Note generation cannot go on with this file (for instance a zero division).
class NoteGenerationError : public ContentError {
public:
    using ContentError::ContentError;
};

}  // namespace Belvoric::Data
