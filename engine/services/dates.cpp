/*
 * Supplies the local calendar time from the system clock or from one fixed moment, with a strict
 * parser for that moment's text. dates() gives the ServiceSlot a factory that reads SKYBEAT_NOW
 * and builds the fixed service when the text parses. The parser checks the shape, then the ranges,
 * then the calendar, and fills a tm only after that, so a bad text gives no partial result.
 */
#include "engine/services/dates.h"

#include <cstdio>
#include <cstdlib>

#include "engine/base/log.h"
#include "engine/services/service_slot.h"

namespace sb {

std::tm SystemDateService::now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

std::optional<std::tm> parseLocalDateTime(std::string_view text) {
    // Reads exactly n decimal digits; signs and spaces are refused, and the bounds are tested
    // before the text is touched.
    auto digits = [&](std::size_t at, std::size_t n, int& out) {
        if (at + n > text.size()) return false;
        out = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0;
    // The length test has to come before text[4] and text[7] are indexed; the short-circuit order
    // guarantees it.
    if (!digits(0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(5, 2, mo) || text[7] != '-' ||
        !digits(8, 2, d))
        return std::nullopt;
    if (text.size() != 10) {
        if (text.size() != 19 || text[10] != 'T' || !digits(11, 2, h) || text[13] != ':' || !digits(14, 2, mi) ||
            text[16] != ':' || !digits(17, 2, s))
            return std::nullopt;
    }
    if (y < 1900 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year through the 400 rule, but 1900 is not, so 1900-02-29 fails as 29 > 28 +
    // 0.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0)) return std::nullopt;
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // Weekday and day of the year from the date alone (noon UTC avoids any daylight-saving edge).
    std::tm noon = t;
    noon.tm_hour = 12;
    noon.tm_min = noon.tm_sec = 0;
    const std::time_t at = timegm(&noon);
    std::tm filled{};
    gmtime_r(&at, &filled);
    t.tm_wday = filled.tm_wday;
    t.tm_yday = filled.tm_yday;
    // A negative value leaves daylight saving undecided, so a later mktime works it out itself.
    t.tm_isdst = -1;
    return t;
}

std::string isoDate(const std::tm& t) {
    char buf[32];
    // tm_year counts from 1900 and tm_mon from 0: 125, 1 and 3 print as 2025-02-03.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

DateService& dates() {
    return ServiceSlot<DateService>::get([]() -> std::unique_ptr<DateService> {
        if (const char* v = std::getenv("SKYBEAT_NOW"); v && *v) {
            if (auto t = parseLocalDateTime(v)) return std::make_unique<FixedDateService>(*t);
            log::error(std::string("SKYBEAT_NOW is not a time of the form YYYY-MM-DDTHH:MM:SS: '") + v +
                       "'; the system clock is used");
        }
        return std::make_unique<SystemDateService>();
    });
}

std::unique_ptr<DateService> installDates(std::unique_ptr<DateService> service) {
    return ServiceSlot<DateService>::install(std::move(service));
}

}  // namespace sb
