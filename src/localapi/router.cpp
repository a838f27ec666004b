/*
 * Builds the route table and dispatches requests. defaultRoutes registers each endpoint both bare
 * and under "/api", with "/" going to health. route first redirects a path that is not in clean
 * form to its clean form, keeping the query, then looks the path up exactly, falling back to the
 * "/" entry. decodeUrlPath turns percent escapes into bytes and rejects broken ones.
 */
#include "localapi/router.h"

#include "core/path_text.h"
#include "localapi/download.h"
#include "localapi/handlers.h"

namespace zen {
namespace {

// Routes whose features arrive in later versions of the agent answer plainly
// instead of falling through to the health reply.
void handleNotBuilt(Agent&, const LocalRequest&, LocalReply& reply) {
    // 501 tells callers the route exists but has no handler yet.
    replyError(reply, 501, "Not available in this version of the agent");
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

RouteTable defaultRoutes() {
    const std::pair<const char*, LocalHandler> routes[] = {
        {"/health", handleHealth},
        {"/download", handleDownload},
        {"/batch-download", handleBatchDownload},
        {"/open-folder", handleOpenFolder},
        {"/latest-replay", handleLatestReplay},
        {"/map-sync/status", handleNotBuilt},
        {"/map-sync/start", handleNotBuilt},
        {"/map-sync/items", handleNotBuilt},
        {"/test-error", handleTestError},
    };
    RouteTable table;
    table["/"] = handleHealth;
    for (const auto& [path, handler] : routes) {
        table[path] = handler;
        // Example: "/health" is reachable as both "/health" and "/api/health".
        table[std::string("/api") + path] = handler;
    }
    return table;
}

std::string cleanUrlPath(const std::string& path) {
    // An empty path becomes "/" and a path without a leading slash is rooted first.
    if (path.empty()) return "/";
    const std::string rooted = path[0] == '/' ? path : "/" + path;
    std::string cleaned = pathtext::clean(rooted, '/');
    // A trailing slash is put back after cleaning, so "/download/" stays distinct from "/download"
    // and is not redirected.
    if (rooted.back() == '/' && cleaned != "/") cleaned += '/';
    return cleaned;
}

std::optional<std::string> decodeUrlPath(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            out += raw[i];
            continue;
        }
        // A "%" needs two characters after it: "%4" at the end fails, "%41" gives "A".
        if (i + 2 >= raw.size()) return std::nullopt;
        const int hi = hexValue(raw[i + 1]);
        const int lo = hexValue(raw[i + 2]);
        // Non-hex digits such as "%zz" reject the whole path.
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

void route(Agent& agent, const RouteTable& routes, const LocalRequest& request, LocalReply& reply) {
    const std::string clean = cleanUrlPath(request.path);
    // Any difference from the clean form gets a 301 with an empty body instead of a handler.
    if (clean != request.path) {
        reply.status = 301;
        reply.set("Location", request.query.empty() ? clean : clean + "?" + request.query);
        reply.body.clear();
        return;
    }
    auto it = routes.find(request.path);
    // Unknown paths are answered by the "/" handler.
    if (it == routes.end()) it = routes.find("/");
    it->second(agent, request, reply);
}

}  // namespace zen
