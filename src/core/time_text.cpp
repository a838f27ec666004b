/*
 * Formats a system_clock time as local-time text in three layouts. Each layout cuts the time to
 * whole seconds and reads the calendar fields through localTime. The RFC 3339 form also needs the
 * zone offset, which it gets by turning the local fields back into seconds with daysFromCivil and
 * subtracting the true instant.
 */
#include "core/time_text.h"

#include <cstdio>
#include <cstdlib>

#include "platform/system.h"

namespace zen {
namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // January and February move to the end of the previous year so the leap day falls last. E.g.
    // 1970-01-01 gives y=1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 =
    // 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// This floors rather than truncates, so an instant half a second before the epoch maps to -1, not
// 0.
std::time_t floorSeconds(SystemTime t) {
    return static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count());
}

}  // namespace

std::string logTimeText(SystemTime t) {
    const std::time_t secs = floorSeconds(t);
    // Before the epoch the remainder is negative, e.g. -1 ms gives -1, which the format below
    // turns into 999.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    const std::tm tm = localTime(secs);
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return buf;
}

std::string localDateTimeText(SystemTime t) {
    const std::tm tm = localTime(floorSeconds(t));
    char buf[40];
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string rfc3339LocalText(SystemTime t) {
    const std::time_t secs = floorSeconds(t);
    const std::tm tm = localTime(secs);
    // The zone offset is the local wall clock read as if it were UTC, minus the real moment.
    const long long localAsUtc = daysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                               static_cast<unsigned>(tm.tm_mday)) * 86400 +
                                 tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    // E.g. a local 09:00 at 00:00 UTC gives +32400 s, printed +09:00, and -19800 s prints -05:30.
    const long long offset = localAsUtc - static_cast<long long>(secs);
    char buf[96];
    if (offset == 0) {
        std::snprintf(buf, sizeof(buf), "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    } else {
        const long long a = std::llabs(offset);
        std::snprintf(buf, sizeof(buf), "%04d-%02d-%02dT%02d:%02d:%02d%c%02lld:%02lld", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+', a / 3600,
                      (a % 3600) / 60);
    }
    return buf;
}

}  // namespace zen
