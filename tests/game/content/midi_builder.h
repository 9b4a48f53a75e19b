/*
 * Builds MIDI files as byte vectors: hex() turns readable digits into bytes, and smf() wraps track
 * data in chunks behind a header. Numbers are written high byte first, as MIDI requires. Nothing
 * is validated, so tests can also build broken files.
 */
#pragma once
// Small helpers to write MIDI bytes by hand in tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace content_test {

using Bytes = std::vector<std::uint8_t>;

// Skips characters that are not hex digits, even between the two halves of a byte, and drops an
// unpaired last digit: "4D 5" gives just 4D.
inline Bytes hex(std::string_view text) {
    Bytes out;
    int hi = -1;
    for (char c : text) {
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}

inline void put32(Bytes& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

inline Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    Bytes out{'M', 'T', 'h', 'd'};
    put32(out, 6);
    for (std::uint16_t v : {format, tracks, division}) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// A track chunk; claimedLength overrides the length field.
inline Bytes track(const Bytes& data, long long claimedLength = -1) {
    Bytes out{'M', 'T', 'r', 'k'};
    // A negative claimedLength means the real size.
    put32(out, static_cast<std::uint32_t>(claimedLength < 0 ? static_cast<long long>(data.size()) : claimedLength));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes smf(std::uint16_t format, std::uint16_t division, std::initializer_list<Bytes> tracks) {
    // The track count follows the list, and no end-of-track event is added.
    Bytes out = header(format, static_cast<std::uint16_t>(tracks.size()), division);
    for (const Bytes& t : tracks) {
        Bytes chunk = track(t);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// Argument lookup does not search this namespace for a std::vector, so callers outside need the
// using-directive.
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace content_test
