#pragma once
// Checks of the command line that CLI11's own checks cannot make: values read in full, the song
// against the catalog, files that must be readable or writable. Each failure is one line for stderr.
#include <cstdint>
#include <optional>
#include <string>

#include "app/skybeat/modes.h"

// A song number: decimal digits only (no sign, no exponent, no spaces). nullopt otherwise.
std::optional<int> parseSongNumber(const std::string& text);
// A seed: exactly the unsigned 64-bit range, decimal digits only.
std::optional<std::uint64_t> parseSeed(const std::string& text);

// An assets folder given in its old skybeat-content meaning (assets/data) is taken as its parent,
// with a warning on stderr; other folders are returned unchanged.
std::string assetsFolderFrom(const std::string& given, const char* origin);

// After the data folders are set: the song against the catalog (when the mode plays or plans one),
// --input and --record. Empty when all is well, else the line to print.
std::string checkRunArguments(const Options& o);
