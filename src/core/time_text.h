#pragma once
#include <chrono>
#include <string>

namespace zen {

using SystemTime = std::chrono::system_clock::time_point;

// "HH:MM:SS.mmm", local time, milliseconds cut off (the run log).
std::string logTimeText(SystemTime t);
// "YYYY-MM-DD HH:MM:SS", local time.
std::string localDateTimeText(SystemTime t);
// RFC 3339 with whole seconds and the local zone offset, e.g. 2026-12-15T13:05:00+09:00.
std::string rfc3339LocalText(SystemTime t);

}  // namespace zen
