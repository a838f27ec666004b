/*
 * Host versions of the socket helpers: the listening socket gets SO_REUSEADDR before bind, and
 * error codes are read as errno values through strerror.
 */
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/socket_options.h"

namespace zen {

std::string prepareListeningSocket(std::uintptr_t nativeSocket) {
    int on = 1;
    if (setsockopt(static_cast<int>(nativeSocket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
        return std::string("setsockopt SO_REUSEADDR failed: ") + std::strerror(errno);
    }
    return "";
}

std::string socketErrorText(int code) { return std::strerror(code); }

}  // namespace zen
