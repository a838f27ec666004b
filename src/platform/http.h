#pragma once
// One HTTP round trip (the transport) and the client on top of it.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zen {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Header names compare without regard to case.
std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name);
void setHeader(HttpHeaders& headers, std::string_view name, std::string value);

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    // Limit for this round trip, connection to last body byte; zero means none.
    std::chrono::milliseconds timeout{0};
    // Called once when the status line and headers have arrived, before any body bytes.
    std::function<void(int status, const HttpHeaders& headers)> onHead;
    // Streams the body; return false to stop reading (not an error: the response
    // stands, its body is closed). Without it the body is collected into HttpResponse::body.
    std::function<bool(std::string_view chunk)> onBody;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    std::string body;  // only when the request had no onBody
    std::string url;   // the address that gave this response (after redirects)
};

struct HttpResult {
    std::optional<HttpResponse> response;
    std::string error;  // set when no response arrived or the body broke off
    bool ok() const { return response.has_value() && error.empty(); }
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Exactly one exchange: redirects are not followed here. Thread-safe.
    virtual HttpResult roundTrip(const HttpRequest& request) = 0;
};

// WinHTTP on Windows, libcurl on the host. Only http and https URLs.
std::shared_ptr<HttpTransport> makeSystemHttpTransport();

// Overall time-out per request (zero: none), at most 10 redirects, http and
// https only, redirects included.
class HttpClient {
public:
    HttpClient(std::shared_ptr<HttpTransport> transport, std::chrono::milliseconds timeout)
        : transport_(std::move(transport)), timeout_(timeout) {}

    HttpResult send(HttpRequest request) const;

    static constexpr int kMaxRedirects = 10;

private:
    std::shared_ptr<HttpTransport> transport_;
    std::chrono::milliseconds timeout_;
};

}  // namespace zen
