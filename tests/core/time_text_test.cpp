/*
 * Checks the three local-time formatters against one fixed instant under three POSIX TZ zones.
 * Each case sets the zone with setenv and tzset before formatting, and the zone is cleared at the
 * end so later tests see the default.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/time_text.h"

namespace zen {
namespace {

// 2026-12-15 04:05:06.789 UTC
const SystemTime kMoment = std::chrono::system_clock::from_time_t(1797307506) + std::chrono::milliseconds(789);

TEST(TimeText, FormatsLocalTimeInEachZone) {
    struct Case {
        const char* zone;
        const char* logText;
        const char* dateTime;
        const char* rfc3339;
    } cases[] = {
        {"UTC0", "04:05:06.789", "2026-12-15 04:05:06", "2026-12-15T04:05:06Z"},
        {"KST-9", "13:05:06.789", "2026-12-15 13:05:06", "2026-12-15T13:05:06+09:00"},
        {"NST3:30", "00:35:06.789", "2026-12-15 00:35:06", "2026-12-15T00:35:06-03:30"},
    };
    for (const auto& c : cases) {
        // POSIX TZ offsets count west as positive. KST-9 is UTC+9, so 04:05 becomes 13:05, and
        // NST3:30 is UTC−3:30, so 04:05 becomes 00:35.
        setenv("TZ", c.zone, 1);
        tzset();
        EXPECT_EQ(logTimeText(kMoment), c.logText) << c.zone;
        EXPECT_EQ(localDateTimeText(kMoment), c.dateTime) << c.zone;
        EXPECT_EQ(rfc3339LocalText(kMoment), c.rfc3339) << c.zone;
    }
    unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace zen
