#pragma once
#include <optional>
#include <string>

#include "localapi/local_request.h"

namespace zen {

// Every route of the local web API and its "/api" twin.
RouteTable defaultRoutes();

// The clean form of a URL path: one slash between elements, "." and ".."
// resolved, a trailing slash kept.
std::string cleanUrlPath(const std::string& path);

// Percent-decodes a path; nullopt when an escape is malformed.
std::optional<std::string> decodeUrlPath(std::string_view raw);

// Exact-path dispatch; an unclean path gets a 301 to its clean form (query
// kept); anything unlisted, trailing slashes included, goes to "/".
void route(Agent& agent, const RouteTable& routes, const LocalRequest& request, LocalReply& reply);

}  // namespace zen
