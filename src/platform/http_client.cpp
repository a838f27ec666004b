/*
 * Follows redirects on top of a single-exchange transport. Each hop wraps the caller's head and
 * body callbacks so that a redirect's own head and body never reach the caller, narrows the
 * transport time-out to what is left of one overall deadline, and rewrites method and body as the
 * status code requires. The header helpers compare names without regard to case, so setHeader
 * replaces every spelling of a name.
 */
#include <algorithm>
#include <cctype>

#include "platform/http.h"
#include "platform/url.h"

namespace zen {
namespace {

// Lengths must match before the comparison, so "Content-type" equals "content-TYPE" but not
// "Content-Types".
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void removeHeader(HttpHeaders& headers, std::string_view name) {
    headers.erase(std::remove_if(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); }),
                  headers.end());
}

}  // namespace

std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [k, v] : headers) {
        if (sameName(k, name)) return v;
    }
    return std::nullopt;
}

void setHeader(HttpHeaders& headers, std::string_view name, std::string value) {
    // Every case variant is removed first, so one entry remains for the name.
    removeHeader(headers, name);
    headers.emplace_back(std::string(name), std::move(value));
}

HttpResult HttpClient::send(HttpRequest request) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout_;
    // Moved out once, since each hop installs its own wrappers in request and calls these from
    // within them.
    const auto userBody = std::move(request.onBody);
    const auto userHead = std::move(request.onHead);

    for (int hop = 0;; ++hop) {
        if (!isHttpScheme(request.url)) {
            return HttpResult{std::nullopt, "unsupported URL (only http and https): " + request.url};
        }
        if (timeout_.count() > 0) {
            // Each hop gets only the remainder: with 5000 ms overall and 1200 ms spent, the next
            // hop is limited to 3800 ms.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return HttpResult{std::nullopt, "request timed out after " + std::to_string(timeout_.count()) + " ms"};
            request.timeout = left;
        }

        // A redirect's own body is never shown to the caller.
        int hopStatus = 0;
        bool hopHasLocation = false;
        HttpResponse collected;
        // These capture locals of this hop by reference and are used only during the roundTrip
        // call below.
        request.onHead = [&](int status, const HttpHeaders& headers) {
            hopStatus = status;
            hopHasLocation = headerValue(headers, "Location").has_value();
            if (userHead && !(isRedirect(status) && hopHasLocation)) userHead(status, headers);
        };
        request.onBody = [&](std::string_view chunk) -> bool {
            // The redirect's body is read and discarded so the exchange completes normally.
            if (isRedirect(hopStatus) && hopHasLocation) return true;
            if (userBody) return userBody(chunk);
            collected.body.append(chunk);
            return true;
        };

        HttpResult result = transport_->roundTrip(request);
        if (!result.response) {
            // A transport error that happens at or past the deadline is reported as the overall
            // time-out, keeping the transport's text in parentheses.
            if (timeout_.count() > 0 && Clock::now() >= deadline) {
                result.error = "request timed out after " + std::to_string(timeout_.count()) + " ms (" + result.error + ")";
            }
            return result;
        }
        HttpResponse& resp = *result.response;
        // A transport that leaves url empty gets the address this hop asked for.
        if (resp.url.empty()) resp.url = request.url;
        const auto location = headerValue(resp.headers, "Location");
        if (!isRedirect(resp.status) || !location) {
            // The transport sees the wrapper callback, so the collected text is moved in here when
            // the caller gave no onBody.
            if (!userBody) resp.body = std::move(collected.body);
            if (!result.error.empty() && timeout_.count() > 0 && Clock::now() >= deadline) {
                result.error = "request timed out after " + std::to_string(timeout_.count()) + " ms (" + result.error + ")";
            }
            return result;
        }
        // hop 0 is the first request, so redirects are followed on hops 0 to 9; a redirect
        // received on hop 10 (the eleventh) ends the send.
        if (hop >= kMaxRedirects) {
            return HttpResult{std::nullopt, "stopped after " + std::to_string(kMaxRedirects) + " redirects"};
        }
        // Location may be relative, so it is resolved against the address that returned it.
        const std::string next = resolveReference(request.url, *location);
        if (!isHttpScheme(next)) {
            return HttpResult{std::nullopt, "redirect to an unsupported URL (only http and https): " + next};
        }
        // 307/308 repeat the request as it was. 301/302/303 drop the body; 301/302
        // turn a POST into a GET (as browsers do) and 303 turns anything but HEAD into one.
        if (resp.status != 307 && resp.status != 308) {
            // PUT and 303 becomes GET, HEAD and 303 stays HEAD, POST and 301 becomes GET, PUT and
            // 301 stays PUT; in each of these the body and its headers are dropped.
            const bool toGet = resp.status == 303 ? request.method != "HEAD" : request.method == "POST";
            if (toGet) request.method = "GET";
            request.body.clear();
            removeHeader(request.headers, "Content-Type");
            removeHeader(request.headers, "Content-Length");
        }
        request.url = next;
    }
}

}  // namespace zen
