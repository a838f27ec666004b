#pragma once
#include <string>

namespace zen {

class Agent;

// Binds 127.0.0.1:agent.port synchronously and serves in the background.
// Returns the bind error's text, or an empty text when serving.
std::string startHTTPServer(Agent& agent);

}  // namespace zen
