#pragma once
#include <memory>
#include <string>

#include "platform/http.h"

namespace zen {

class Agent;

// Wraps a transport and stamps "ZenmaraAgent/<version>" on every request,
// replacing whatever User-Agent the caller set. The caller's request is untouched.
class AgentTransport final : public HttpTransport {
public:
    AgentTransport(std::shared_ptr<HttpTransport> base, std::string version)
        : base_(std::move(base)), version_(std::move(version)) {}

    HttpResult roundTrip(const HttpRequest& request) override;

private:
    std::shared_ptr<HttpTransport> base_;
    std::string version_;
};

// Replaces the agent's default transport with an AgentTransport around it.
void installClientIdentity(Agent& agent);

}  // namespace zen
