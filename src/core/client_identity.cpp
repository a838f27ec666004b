/*
 * Every outgoing request gets the agent's User-Agent, stamped on a copy of the request before the
 * wrapped transport sends it.
 */
#include "core/client_identity.h"

#include "core/agent.h"

namespace zen {

HttpResult AgentTransport::roundTrip(const HttpRequest& request) {
    HttpRequest copy = request;
    setHeader(copy.headers, "User-Agent", "ZenmaraAgent/" + version_);
    return base_->roundTrip(copy);
}

void installClientIdentity(Agent& agent) {
    agent.setTransport(std::make_shared<AgentTransport>(agent.transport(), agentVersion));
}

}  // namespace zen
