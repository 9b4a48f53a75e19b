/*
 * Turns a '#'-separated string of beat times into numbers and thins them out by spacing. Both
 * parsers split, trim and convert each field, and one bad field fails the whole string with an
 * error and no beats. filterBeatGaps then drops beats that come too close, and beatGaps turns the
 * kept times into intervals; both should get the same `from`.
 */
#include "game/level/beat_list.h"

#include <charconv>
#include <cmath>

namespace {

std::string_view trim(std::string_view s) {
    const char* ws = " \t\r\n";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Empty fields are kept: "1#2#" gives three, the last one empty, and an empty string gives one.
// The parsers therefore report a trailing '#' as an error.
std::vector<std::string_view> splitFields(std::string_view beat) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    while (true) {
        const auto at = beat.find('#', from);
        if (at == std::string_view::npos) {
            out.push_back(beat.substr(from));
            return out;
        }
        out.push_back(beat.substr(from, at - from));
        from = at + 1;
    }
}

// Only plain decimals: from_chars alone would also take "inf" and "nan".
std::optional<float> parseNumber(std::string_view field) {
    if (field.empty()) return std::nullopt;
    for (char c : field)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    // from_chars does not accept a leading plus sign, so it is removed first.
    if (field.front() == '+') field.remove_prefix(1);
    float v = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    // The end check rejects leftovers such as the "-2" in "1.5-2", and ec catches values too large
    // for a float.
    if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string fieldError(std::size_t index, std::string_view text) {
    std::string msg = "beat string: field " + std::to_string(index + 1);
    if (text.empty()) return msg + " is empty";
    if (text.size() > 40) text = text.substr(0, 40);
    return msg + " ('" + std::string(text) + "') is not a number";
}

bool inSection(float t, const BeatSection& s) { return !s.on || (s.start <= t && t <= s.end); }

}  // namespace

BeatParseResult parseBeatString(std::string_view beat, const BeatSection& section) {
    BeatParseResult r;
    const auto fields = splitFields(beat);
    r.beats.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto text = trim(fields[i]);
        const auto v = parseNumber(text);
        if (!v) {
            r.beats.clear();
            r.error = fieldError(i, text);
            return r;
        }
        if (inSection(*v, section)) r.beats.push_back(*v);
    }
    return r;
}

BeatParseResult parseBeatStringSyncTay(std::string_view beat, const BeatSection& section) {
    BeatParseResult r;
    const auto fields = splitFields(beat);
    std::vector<float> values(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto v = parseNumber(trim(fields[i]));
        if (!v) {
            r.error = fieldError(i, trim(fields[i]));
            return r;
        }
        values[i] = *v;
    }
    // With a section on, its inclusive bounds alone decide. Without one, the last two fields are
    // dropped, and so is a field whose text equals the next: "1#1#2#3#4" gives 1 and 2. The
    // comparison is on text, so "1" and "1.0" count as different.
    const std::size_t count = fields.size();
    for (std::size_t j = 0; j < count; ++j) {
        if (section.on) {
            if (inSection(values[j], section)) r.beats.push_back(values[j]);
        } else if (j + 2 < count && trim(fields[j]) != trim(fields[j + 1])) {
            r.beats.push_back(values[j]);
        }
    }
    return r;
}

std::vector<float> filterBeatGaps(const std::vector<float>& beats, float minGap, float from) {
    std::vector<float> out;
    out.reserve(beats.size());
    float last = from;
    for (float t : beats) {
        // The gap is measured from the last kept beat, not the previous one. With minGap 0.5 and
        // from 0, the beats 0.25, 0.5, 0.75, 1.25 leave 0.5 and 1.25.
        if (t - last >= minGap) {
            out.push_back(t);
            last = t;
        }
    }
    return out;
}

std::vector<float> beatGaps(const std::vector<float>& kept, float from) {
    std::vector<float> out;
    if (kept.empty()) return out;
    out.reserve(kept.size());
    // The first gap runs from `from`, so there are as many gaps as beats: 0.5 and 1.25 from 0 give
    // 0.5 and 0.75.
    out.push_back(kept[0] - from);
    for (std::size_t k = 1; k < kept.size(); ++k) out.push_back(kept[k] - kept[k - 1]);
    return out;
}
