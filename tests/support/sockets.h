#pragma once
// Raw loopback sockets for tests that need what an HTTP client will not do.

namespace zen::testing {

// A connected TCP socket to 127.0.0.1:port, or -1.
int connectLoopback(int port);

// Listens on 127.0.0.1:port (0: any free port) with address reuse and never
// answers: a program that holds the agent's port without speaking HTTP.
class SilentPortHolder {
public:
    explicit SilentPortHolder(int port = 0);
    ~SilentPortHolder();
    SilentPortHolder(const SilentPortHolder&) = delete;
    SilentPortHolder& operator=(const SilentPortHolder&) = delete;
    bool listening() const { return port_ > 0; }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace zen::testing
