#pragma once
// The content reader has no engine: it hands its log lines to whoever calls it.
#include <functional>
#include <string_view>

namespace Belvoric {

enum class LogLevel { Info, Warning, Error };

// May be empty: the lines are then dropped.
using ContentLog = std::function<void(LogLevel, std::string_view)>;

inline void emit(const ContentLog& log, LogLevel level, std::string_view line) {
    if (log) log(level, line);
}

}  // namespace Belvoric
