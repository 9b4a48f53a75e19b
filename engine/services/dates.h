#pragma once
// The local date and time, for everything the game reads of "now" outside gameplay time (the daily
// bonus's calendar day, the menu's wait measurements). The system clock by default; SKYBEAT_NOW =
// "YYYY-MM-DDTHH:MM:SS" fixes it (a value that does not read as such a time is refused with an error
// and the system clock is used), and tests install a fixed one.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sb {

class DateService {
public:
    virtual ~DateService() = default;
    // Local calendar time; tm_wday and tm_yday are filled.
    virtual std::tm now() = 0;
};

class SystemDateService final : public DateService {
public:
    std::tm now() override;
};

// Always the same moment.
class FixedDateService final : public DateService {
public:
    explicit FixedDateService(std::tm t) : t_(t) {}
    std::tm now() override { return t_; }
    void set(std::tm t) { t_ = t; }

private:
    std::tm t_;
};

// "YYYY-MM-DDTHH:MM:SS" (or just "YYYY-MM-DD") as a local time with the weekday filled; nullopt for
// anything else, including dates that do not exist (2025-02-30).
std::optional<std::tm> parseLocalDateTime(std::string_view text);
// "YYYY-MM-DD".
std::string isoDate(const std::tm& t);

// The process-wide service: SKYBEAT_NOW's fixed time when set and valid, else the system clock.
DateService& dates();
std::unique_ptr<DateService> installDates(std::unique_ptr<DateService> service);

}  // namespace sb
