#pragma once
// The engine's log: single text lines at three levels. Lines go to stderr by default;
// tests install a capture sink to assert on the exact texts the game logs.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sb::log {

enum class Level { Info, Warning, Error };

using Sink = std::function<void(Level, std::string_view)>;

void info(std::string_view line);
void warning(std::string_view line);
void error(std::string_view line);
void write(Level level, std::string_view line);

// Replaces the sink; returns the previous one. An empty sink restores stderr.
Sink setSink(Sink sink);
// Lines below this level are dropped (default Info; SKYBEAT_LOG=warning|error raises it).
void setMinLevel(Level level);

const char* levelName(Level level);

// Captures every line while alive (also still forwards nothing to stderr). For tests.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    struct Line { Level level; std::string text; };
    const std::vector<Line>& lines() const { return lines_; }
    bool contains(std::string_view text) const;
    bool containsAt(Level level, std::string_view text) const;
    void clear() { lines_.clear(); }
private:
    std::vector<Line> lines_;
    Sink previous_;
};

}  // namespace sb::log
