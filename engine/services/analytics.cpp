/*
 * Turns named events into one-line JSON and keeps them in memory in the order they were logged.
 * Both services stamp an event from their clock as it arrives; the file service then serializes
 * the stored copy and appends it to its log. When the file cannot be opened or a write fails,
 * events still collect in memory. The process-wide service is held by a ServiceSlot, which is
 * given a memory service as its fallback.
 */
#include "engine/services/analytics.h"

#include <chrono>
#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "engine/base/data_folders.h"
#include "engine/base/log.h"
#include "engine/services/json_text.h"
#include "engine/services/service_slot.h"

namespace sb {

// The start moment is copied into the lambda, so each returned clock counts from its own creation.
// Setting the system time does not disturb it, since the steady clock does not jump.
std::function<double()> secondsSinceNow() {
    auto start = std::chrono::steady_clock::now();
    return [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
}

std::string analyticsJsonLine(const AnalyticsEvent& event) {
    // ordered_json keeps "event", "params", "t" in the documented order.
    nlohmann::ordered_json params = nlohmann::ordered_json::array();
    for (const auto& p : event.params) {
        nlohmann::ordered_json item;
        item["name"] = p.name;
        // get_if gives null for a type the variant does not hold, so the last branch is left with
        // the double. The integer 3 becomes "type": "int", "value": 3.
        if (const auto* s = std::get_if<std::string>(&p.value)) {
            item["type"] = "string";
            item["value"] = *s;
        } else if (const auto* i = std::get_if<std::int64_t>(&p.value)) {
            item["type"] = "int";
            item["value"] = *i;
        } else {
            item["type"] = "double";
            item["value"] = std::get<double>(p.value);
        }
        params.push_back(std::move(item));
    }
    nlohmann::ordered_json line;
    line["event"] = event.name;
    line["params"] = std::move(params);
    line["t"] = event.t;
    return jsonText(line);
}

MemoryAnalytics::MemoryAnalytics(std::function<double()> clock)
    : clock_(clock ? std::move(clock) : secondsSinceNow()) {}

void MemoryAnalytics::logEvent(std::string_view name, std::vector<AnalyticsParam> params) {
    events_.push_back({std::string(name), std::move(params), clock_()});
}

FileAnalytics::FileAnalytics(std::filesystem::path file, std::function<double()> clock)
    : file_(file.empty() ? writableDir() / "analytics.jsonl" : std::move(file)),
      clock_(clock ? std::move(clock) : secondsSinceNow()) {
    // Append mode creates a missing file and leaves the lines of earlier runs in place.
    out_ = std::fopen(file_.c_str(), "ab");
    if (!out_)
        log::error("Analytics log " + file_.string() + " cannot be opened (" + std::strerror(errno) +
                   "); events are kept in memory only");
}

FileAnalytics::~FileAnalytics() {
    if (out_) std::fclose(out_);
}

void FileAnalytics::logEvent(std::string_view name, std::vector<AnalyticsParam> params) {
    events_.push_back({std::string(name), std::move(params), clock_()});
    if (!out_) return;
    std::string line = analyticsJsonLine(events_.back());
    line += '\n';
    // The flush runs only after a complete write; a short write and a failed flush count alike as
    // failures.
    bool good = std::fwrite(line.data(), 1, line.size(), out_) == line.size() && std::fflush(out_) == 0;
    // The flag is not set back, so a full disk gives one error line per service while later events
    // are still tried.
    if (!good && !reportedWriteError_) {
        reportedWriteError_ = true;
        log::error("Analytics log " + file_.string() + " cannot be written (" + std::strerror(errno) + ")");
    }
}

AnalyticsService& analytics() {
    return ServiceSlot<AnalyticsService>::get([] { return std::make_unique<MemoryAnalytics>(); });
}

std::unique_ptr<AnalyticsService> installAnalytics(std::unique_ptr<AnalyticsService> service) {
    return ServiceSlot<AnalyticsService>::install(std::move(service));
}

}  // namespace sb
