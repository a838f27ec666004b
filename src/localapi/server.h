#pragma once
#include <memory>
#include <string>

#include "localapi/local_request.h"

namespace zen {

class Agent;

// The loopback HTTP server: a thread per connection (handlers may block), a
// 5-second limit on reading a request's header, keep-alive, and the origin
// gate in front of the routes.
class LocalServer {
public:
    // Binds 127.0.0.1:port synchronously; on failure returns nullptr and the error.
    static std::unique_ptr<LocalServer> start(Agent& agent, RouteTable routes, int port, std::string& error);
    // Stops accepting, ends open connections and waits for their threads.
    ~LocalServer();
    int port() const;

    struct Impl;

private:
    explicit LocalServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Binds 127.0.0.1:agent.port and serves the agent's routes in the background.
// Returns the bind error's text, or an empty text when serving.
std::string startHTTPServer(Agent& agent);

}  // namespace zen
