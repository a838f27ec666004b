/*
 * Constructs the agent context and keeps its default HTTP transport behind a mutex, so it can be
 * read and replaced from any thread.
 */
#include "core/agent.h"

#include "localapi/server.h"
#include "platform/files.h"

namespace zen {

Agent::Agent(BuildSettings b, Platform p, std::shared_ptr<HttpTransport> t, int portNumber)
    : build(std::move(b)), os(p), port(portNumber), transport_(std::move(t)) {}

// Stopping the clock first wakes tasks sleeping on it, so waitIdle can return without waiting out
// their delays.
Agent::~Agent() {
    clock->stopAll();
    localServer.reset();
    tasks.waitIdle();
}

std::shared_ptr<HttpTransport> Agent::transport() const {
    std::lock_guard<std::mutex> lock(transportLock_);
    return transport_;
}

void Agent::setTransport(std::shared_ptr<HttpTransport> t) {
    std::lock_guard<std::mutex> lock(transportLock_);
    transport_ = std::move(t);
}

}  // namespace zen
