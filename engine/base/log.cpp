/*
 * Log lines all pass through write(), which hands them to the installed sink, or to stderr when
 * there is none. The sink and the minimum level are function-local statics created on first use,
 * so code running before main can log too. Capture installs itself as the sink and puts the
 * previous one back when destroyed, so nested captures must end in reverse order of creation.
 */
#include "engine/base/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sb::log {
namespace {

Level initialMinLevel() {
    const char* env = std::getenv("SKYBEAT_LOG");
    if (env && std::strcmp(env, "warning") == 0) return Level::Warning;
    if (env && std::strcmp(env, "error") == 0) return Level::Error;
    return Level::Info;
}

Sink& sink() {
    static Sink s;
    return s;
}
Level& minLevel() {
    static Level l = initialMinLevel();
    return l;
}

}  // namespace

const char* levelName(Level level) {
    switch (level) {
        case Level::Info: return "info";
        case Level::Warning: return "warning";
        case Level::Error: return "error";
    }
    return "?";
}

void write(Level level, std::string_view line) {
    // An installed sink gets the line before the level check, so a Capture sees info lines even
    // under SKYBEAT_LOG=error.
    if (sink()) {
        sink()(level, line);
        return;
    }
    if (level < minLevel()) return;
    // The precision bounds the read, since a string_view need not end in a NUL.
    std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(line.size()), line.data());
}

void info(std::string_view line) { write(Level::Info, line); }
void warning(std::string_view line) { write(Level::Warning, line); }
void error(std::string_view line) { write(Level::Error, line); }

Sink setSink(Sink s) {
    Sink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

void setMinLevel(Level level) { minLevel() = level; }

Capture::Capture() {
    previous_ = setSink([this](Level level, std::string_view text) { lines_.push_back({level, std::string(text)}); });
}
Capture::~Capture() { setSink(std::move(previous_)); }

bool Capture::contains(std::string_view text) const {
    for (const auto& l : lines_)
        if (l.text.find(text) != std::string::npos) return true;
    return false;
}
bool Capture::containsAt(Level level, std::string_view text) const {
    for (const auto& l : lines_)
        if (l.level == level && l.text.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace sb::log
