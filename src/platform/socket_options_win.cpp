#include <winsock2.h>

#include "platform/socket_options.h"

namespace zen {

std::string prepareListeningSocket(std::uintptr_t nativeSocket) {
    BOOL on = TRUE;
    if (setsockopt(static_cast<SOCKET>(nativeSocket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                   sizeof(on)) != 0) {
        return "setsockopt SO_EXCLUSIVEADDRUSE failed: error " + std::to_string(WSAGetLastError());
    }
    return "";
}

}  // namespace zen
