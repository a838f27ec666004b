/*
 * Implements the transport with one libcurl easy handle per round trip. The header callback
 * collects the response headers into an Exchange, the body callback streams or collects the body,
 * and deliverHead reports the status and headers to onHead exactly once, before the first body
 * byte or, for an empty body, after the transfer. curl's own redirect following is off so
 * HttpClient controls every hop. A caller that stops the body early still gets a successful
 * response.
 */
#include <curl/curl.h>

#include <mutex>

#include "platform/http.h"
#include "platform/url.h"

namespace zen {
namespace {

// Shared through curl's user pointers by both callbacks; it lives on roundTrip's stack for the
// length of curl_easy_perform.
struct Exchange {
    const HttpRequest* request = nullptr;
    HttpResponse response;
    CURL* curl = nullptr;
    bool headDelivered = false;
    bool sinkStopped = false;
};

// The flag keeps this to one call whether the first body chunk or the end of the transfer arrives
// first; the status comes from curl, since status lines are not parsed here.
void deliverHead(Exchange& ex) {
    if (ex.headDelivered) return;
    ex.headDelivered = true;
    long code = 0;
    curl_easy_getinfo(ex.curl, CURLINFO_RESPONSE_CODE, &code);
    ex.response.status = static_cast<int>(code);
    if (ex.request->onHead) ex.request->onHead(ex.response.status, ex.response.headers);
}

size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        ex.response.headers.clear();  // a new status line (after 100 Continue) starts over
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        ex.response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    // The whole length is returned because any other count makes curl abort the transfer.
    return size * count;
}

size_t onBodyData(char* data, size_t size, size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    deliverHead(ex);
    std::string_view chunk(data, size * count);
    if (ex.request->onBody) {
        if (!ex.request->onBody(chunk)) {
            ex.sinkStopped = true;
            // curl then ends with CURLE_WRITE_ERROR, which roundTrip recognises through
            // sinkStopped.
            return 0;  // makes curl stop the transfer
        }
    } else {
        ex.response.body.append(chunk);
    }
    return size * count;
}

class CurlTransport final : public HttpTransport {
public:
    CurlTransport() {
        static std::once_flag once;
        // curl_global_init is done once per process however many transports are made.
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    HttpResult roundTrip(const HttpRequest& request) override {
        // Checked here too because callers other than HttpClient may reach the transport directly.
        if (!isHttpScheme(request.url)) {
            return HttpResult{std::nullopt, "unsupported URL (only http and https): " + request.url};
        }
        CURL* curl = curl_easy_init();
        if (!curl) return HttpResult{std::nullopt, "curl_easy_init failed"};

        Exchange ex;
        ex.request = &request;
        ex.curl = curl;
        char errbuf[CURL_ERROR_SIZE] = {0};

        curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);  // send the path as given, like WinHTTP
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // HttpClient follows redirects itself
        // Timeouts then work without signals, which matters when several threads perform
        // transfers.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);  // fewer, larger writes of a download
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeaderLine);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBodyData);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
        // Loopback peers (the agent itself, the game client) are never proxied.
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        if (request.timeout.count() > 0) {
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
        }

        if (request.method == "GET") {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        } else if (request.method == "HEAD") {
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            // The body is not copied by curl, so request.body must stay unchanged until
            // curl_easy_perform returns, which it does within this call.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }

        curl_slist* headers = nullptr;
        for (const auto& [k, v] : request.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
        // No headers of curl's own beyond what HTTP needs.
        headers = curl_slist_append(headers, "Expect:");
        if (!headerValue(request.headers, "Accept")) headers = curl_slist_append(headers, "Accept:");
        if (!headerValue(request.headers, "User-Agent")) headers = curl_slist_append(headers, "User-Agent:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

        const CURLcode rc = curl_easy_perform(curl);
        HttpResult result;
        // A transfer stopped by the caller's onBody is a normal outcome, so the response is
        // returned with an empty error.
        if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && ex.sinkStopped)) {
            deliverHead(ex);
            ex.response.url = request.url;
            result.response = std::move(ex.response);
        } else {
            // curl's general message is extended with the detail it wrote into errbuf, when it
            // wrote any.
            result.error = std::string(curl_easy_strerror(rc)) + (errbuf[0] ? std::string(": ") + errbuf : "");
            if (ex.headDelivered) {
                // The head arrived but the body broke off: the caller sees both.
                ex.response.url = request.url;
                result.response = std::move(ex.response);
            }
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return result;
    }
};

}  // namespace

std::shared_ptr<HttpTransport> makeSystemHttpTransport() { return std::make_shared<CurlTransport>(); }

}  // namespace zen
