/*
 * Opens raw IPv4 TCP sockets on the loopback address for tests: a client connection that reports
 * failure as -1, and a listener that binds, learns its real port and closes its socket when the
 * holder is destroyed.
 */
#include "support/sockets.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zen::testing {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port is narrowed to 16 bits and, like the loopback address, converted to network byte
    // order.
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

}  // namespace

int connectLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

SilentPortHolder::SilentPortHolder(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on));
    sockaddr_in addr = loopback(port);
    // If bind or listen fails, port_ stays 0, so listening() reports false.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd_, 8) != 0) return;
    socklen_t len = sizeof(addr);
    // Reading the bound address back turns a requested port 0 into the port the kernel picked.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

SilentPortHolder::~SilentPortHolder() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace zen::testing
