/*
 * Looks values up in one JSON tree by dotted key and converts them to the type the caller asks
 * for. The factories log unreadable or malformed input and return an empty object, so the getters
 * need no separate failure state. A getter reaches its value through find(): null gives the
 * fallback silently, while a value of the wrong type or range is reported by mismatch() first.
 * set() walks the same kind of path but creates what is missing.
 */
#include "engine/base/settings.h"

#include <fstream>
#include <limits>
#include <sstream>

#include "engine/base/data_folders.h"
#include "engine/base/log.h"

namespace sb {

Settings::Settings(nlohmann::json root) : root_(std::move(root)) {
    // Lookups and set() start from an object, so any other JSON value is swapped for an empty one.
    if (!root_.is_object()) root_ = nlohmann::json::object();
}

Settings Settings::fromText(std::string_view text, std::string_view origin) {
    Settings s;
    s.origin_ = std::string(origin);
    // With exceptions off, a syntax error comes back as a discarded value rather than a throw.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        log::error("Settings " + s.origin_ + " are not valid JSON; using defaults");
        return s;
    }
    if (!parsed.is_object()) {
        log::error("Settings " + s.origin_ + " are not a JSON object; using defaults");
        return s;
    }
    s.root_ = std::move(parsed);
    return s;
}

Settings Settings::fromFile(const std::filesystem::path& path) {
    auto text = readFileText(path);
    if (!text) {
        log::error("Settings file " + path.string() + " cannot be read; using defaults");
        Settings s;
        s.origin_ = path.string();
        return s;
    }
    return fromText(*text, path.string());
}

// Takes one dotted part per turn: for "local.load_seconds" it finds "local", strips six
// characters, then finds "load_seconds" and, with no dot left, returns that node. A number or text
// in mid-path gives null, as a missing key does. The pointer aims into root_, so it must not be
// kept across a set().
const nlohmann::json* Settings::find(std::string_view key) const {
    const nlohmann::json* node = &root_;
    while (true) {
        size_t dot = key.find('.');
        std::string part(key.substr(0, dot));
        if (!node->is_object()) return nullptr;
        auto it = node->find(part);
        if (it == node->end()) return nullptr;
        node = &*it;
        if (dot == std::string_view::npos) return node;
        key.remove_prefix(dot + 1);
    }
}

void Settings::mismatch(std::string_view key, const char* wanted) const {
    log::warning("Setting " + std::string(key) + (origin_.empty() ? "" : " in " + origin_) + " is not " + wanted +
                 "; using the default");
}

bool Settings::has(std::string_view key) const { return find(key) != nullptr; }

bool Settings::getBool(std::string_view key, bool fallback) const {
    const auto* v = find(key);
    if (!v) return fallback;
    if (!v->is_boolean()) {
        mismatch(key, "a boolean");
        return fallback;
    }
    return v->get<bool>();
}

std::int64_t Settings::getInt64(std::string_view key, std::int64_t fallback) const {
    const auto* v = find(key);
    if (!v) return fallback;
    // is_number_integer() is true for unsigned values too, so this test comes first; a value above
    // the int64 range drops to the mismatch instead of wrapping negative.
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
    } else if (v->is_number_integer()) {
        return v->get<std::int64_t>();
    }
    mismatch(key, "a whole number");
    return fallback;
}

int Settings::getInt(std::string_view key, int fallback) const {
    const auto* v = find(key);
    if (!v) return fallback;
    // 3.0 is refused because it parses as a float. 3000000000 is an integer but exceeds
    // 2147483647, so it gives the fallback with a warning.
    if (v->is_number_integer()) {
        // Unsigned values above the int64 range fail the range check below as well.
        bool fits = v->is_number_unsigned()
                        ? v->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                        : (v->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                           v->get<std::int64_t>() <= std::numeric_limits<int>::max());
        if (fits) return static_cast<int>(v->get<std::int64_t>());
    }
    mismatch(key, "a 32-bit whole number");
    return fallback;
}

double Settings::getDouble(std::string_view key, double fallback) const {
    const auto* v = find(key);
    if (!v) return fallback;
    if (!v->is_number()) {
        mismatch(key, "a number");
        return fallback;
    }
    return v->get<double>();
}

float Settings::getFloat(std::string_view key, float fallback) const {
    return static_cast<float>(getDouble(key, fallback));
}

std::string Settings::getString(std::string_view key, std::string_view fallback) const {
    const auto* v = find(key);
    if (!v) return std::string(fallback);
    if (!v->is_string()) {
        mismatch(key, "a text");
        return std::string(fallback);
    }
    return v->get<std::string>();
}

void Settings::set(std::string_view key, nlohmann::json value) {
    nlohmann::json* node = &root_;
    while (true) {
        size_t dot = key.find('.');
        std::string part(key.substr(0, dot));
        if (dot == std::string_view::npos) {
            (*node)[part] = std::move(value);
            return;
        }
        // operator[] adds a missing member as null, and any non-object is then replaced: setting
        // "a.b" to 1 over {"a": 5} discards the 5 and leaves {"a": {"b": 1}}.
        nlohmann::json& child = (*node)[part];
        if (!child.is_object()) child = nlohmann::json::object();
        node = &child;
        key.remove_prefix(dot + 1);
    }
}

}  // namespace sb
