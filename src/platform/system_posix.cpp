/*
 * POSIX versions of the process helpers: getpid, reentrant localtime_r, a boost stack trace and an
 * immediate _Exit after flushing stdio.
 */
#include <unistd.h>

#include <boost/stacktrace.hpp>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/system.h"

namespace zen {

unsigned long currentProcessId() { return static_cast<unsigned long>(getpid()); }

std::tm localTime(std::time_t t) {
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

std::string captureStackTrace() {
    std::ostringstream os;
    // Skips this function's own frame and keeps at most 64 frames.
    os << boost::stacktrace::stacktrace(1, 64);
    return os.str();
}

void exitProcessNow(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace zen
