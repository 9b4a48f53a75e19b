#pragma once
// Analytics: named events, each with an ordered list of named, typed parameters.
//
// FileAnalytics appends every event at once as one JSON line to a file (by default
// "analytics.jsonl" in the writable folder):
//   {"event": name, "params": [{"name": ..., "type": "string"|"int"|"double", "value": ...}, ...], "t": s}
// where t is seconds since the service started, from its clock (the real-time clock by default; a
// headless run passes the engine clock so the log is reproducible). Each line is flushed when logged.
// Texts that are not valid UTF-8 are written with U+FFFD in place of the bad bytes; a NaN or infinite
// double is written as null. It also keeps every event in memory for a run summary (`events()`).
// If the file cannot be opened the events are kept in memory only, with one error line.
// MemoryAnalytics only keeps the list; it is the process-wide default until another is installed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sb {

struct AnalyticsParam {
    std::string name;
    std::variant<std::string, std::int64_t, double> value;

    static AnalyticsParam text(std::string name, std::string value) { return {std::move(name), std::move(value)}; }
    static AnalyticsParam integer(std::string name, std::int64_t value) { return {std::move(name), value}; }
    static AnalyticsParam real(std::string name, double value) { return {std::move(name), value}; }
    bool operator==(const AnalyticsParam&) const = default;
};

struct AnalyticsEvent {
    std::string name;
    std::vector<AnalyticsParam> params;
    double t = 0.0;  // seconds since the service started
};

// One event as the JSON line written to the log (without the newline).
std::string analyticsJsonLine(const AnalyticsEvent& event);

class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;
    virtual void logEvent(std::string_view name, std::vector<AnalyticsParam> params) = 0;
    virtual const std::vector<AnalyticsEvent>& events() const = 0;
};

class MemoryAnalytics final : public AnalyticsService {
public:
    explicit MemoryAnalytics(std::function<double()> clock = {});
    void logEvent(std::string_view name, std::vector<AnalyticsParam> params) override;
    const std::vector<AnalyticsEvent>& events() const override { return events_; }
    void clear() { events_.clear(); }

private:
    std::function<double()> clock_;
    std::vector<AnalyticsEvent> events_;
};

class FileAnalytics final : public AnalyticsService {
public:
    // An empty `file` means "analytics.jsonl" in the writable folder.
    explicit FileAnalytics(std::filesystem::path file = {}, std::function<double()> clock = {});
    ~FileAnalytics() override;
    FileAnalytics(const FileAnalytics&) = delete;
    FileAnalytics& operator=(const FileAnalytics&) = delete;

    void logEvent(std::string_view name, std::vector<AnalyticsParam> params) override;
    const std::vector<AnalyticsEvent>& events() const override { return events_; }
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::function<double()> clock_;
    std::FILE* out_ = nullptr;
    bool reportedWriteError_ = false;
    std::vector<AnalyticsEvent> events_;
};

// A clock of seconds since the call, from the steady real-time clock.
std::function<double()> secondsSinceNow();

AnalyticsService& analytics();
std::unique_ptr<AnalyticsService> installAnalytics(std::unique_ptr<AnalyticsService> service);

}  // namespace sb
