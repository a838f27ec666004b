/*
 * Guards every local API request, then hands it to the router. localAccess refuses with 403 a Host
 * that is not loopback with the bound port, and an Origin that isAllowedOrigin rejects or a
 * missing Origin on a non-"none" Sec-Fetch-Site. Accepted requests get CORS headers echoing the
 * origin; OPTIONS ends with 204, other methods reach route. Any exception is reported and turned
 * into a 500.
 */
#include "localapi/local_access.h"

#include "core/agent.h"
#include "core/error_report.h"
#include "localapi/router.h"
#include "platform/url.h"

namespace zen {
namespace {

bool endsWithIgnoreCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && equalsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

bool isAllowedOrigin(std::string_view origin, std::string_view websiteDomain) {
    if (origin.empty()) return true;
    // These prefixes are compared byte for byte, so any port is accepted but the scheme and name
    // must be lower case.
    if (origin.starts_with("http://localhost:") || origin.starts_with("http://127.0.0.1:")) return true;
    const auto url = parseHttpUrl(origin);
    if (!url || websiteDomain.empty()) return false;
    // The host must equal the domain or end in "." plus it. Example with "example.com":
    // "maps.example.com" passes, "badexample.com" fails because the character before the suffix is
    // not a dot.
    return equalsIgnoreCase(url->host, websiteDomain) ||
           (url->host.size() > websiteDomain.size() && endsWithIgnoreCase(url->host, websiteDomain) &&
            url->host[url->host.size() - websiteDomain.size() - 1] == '.');
}

bool isAllowedHost(std::string_view host, int port) {
    const std::string suffix = ":" + std::to_string(port);
    return equalsIgnoreCase(host, "127.0.0.1" + suffix) || equalsIgnoreCase(host, "localhost" + suffix);
}

void localAccess(Agent& agent, const RouteTable& routes, int boundPort, const LocalRequest& request, LocalReply& reply) {
    try {
        // A request with no Host header skips this check.
        if (auto host = headerValue(request.headers, "Host"); host && !isAllowedHost(*host, boundPort)) {
            replyPlainText(reply, 403, "Host is not allowed\n");
            return;
        }
        const std::string origin = request.header("Origin");
        // Browsers send no Origin on navigations and <img>/<script> loads, but they
        // always send Sec-Fetch-Site; "none" is the user typing the address.
        const auto fetchSite = headerValue(request.headers, "Sec-Fetch-Site");
        const bool crossSiteWithoutOrigin = origin.empty() && fetchSite && *fetchSite != "none";
        if (crossSiteWithoutOrigin || !isAllowedOrigin(origin, agent.build.websiteDomain)) {
            replyPlainText(reply, 403, "Website origin is not allowed\n");
            return;
        }
        if (!origin.empty()) {
            // The echoed origin is one the gate accepted; Vary keeps caches from reusing the reply
            // for another origin.
            reply.set("Access-Control-Allow-Origin", origin);
            reply.set("Vary", "Origin");
        }
        reply.set("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
        reply.set("Access-Control-Allow-Headers", "Content-Type, Accept, X-Requested-With");
        reply.set("Access-Control-Allow-Private-Network", "true");
        reply.set("Cache-Control", "no-store");
        // A preflight gets the CORS headers and an empty 204 and never reaches a handler.
        if (request.method == "OPTIONS") {
            reply.status = 204;
            reply.body.clear();
            return;
        }
        route(agent, routes, request, reply);
    } catch (...) {
        reportPanic(agent, "httpHandler:" + request.path, describeCurrentException());
        replyError(reply, 500, "Internal Server Error");
    }
}

}  // namespace zen
