#pragma once
// The origin gate in front of every request of the local web API.
#include <string>
#include <string_view>

#include "localapi/local_request.h"

namespace zen {

// The website (websiteDomain and its subdomains, http or https, any port),
// http://localhost:PORT and http://127.0.0.1:PORT, and callers without an Origin.
bool isAllowedOrigin(std::string_view origin, std::string_view websiteDomain);

// Only the loopback names with our own port: a page whose host name was
// re-pointed to 127.0.0.1 (DNS rebinding) sends its own name here.
bool isAllowedHost(std::string_view host, int port);

// Runs the gate, then the router; every fault inside becomes a report and a 500.
void localAccess(Agent& agent, const RouteTable& routes, int boundPort, const LocalRequest& request, LocalReply& reply);

}  // namespace zen
