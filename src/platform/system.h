#pragma once
#include <ctime>
#include <string>

namespace zen {

unsigned long currentProcessId();

// Local broken-down time of a moment (thread-safe).
std::tm localTime(std::time_t t);

// Readable frames of the calling thread, one per line.
std::string captureStackTrace();

// Ends the process at once with the given status. Static destructors do not
// run, so detached workers never race them; callers flush what matters first.
[[noreturn]] void exitProcessNow(int status);

}  // namespace zen
