/*
 * Sends one HTTP request through WinHTTP and returns the status, headers and body, or an error
 * text. roundTrip is the entry point: with no time-out it calls exchange directly; otherwise it
 * runs exchange on a detached thread and waits on a TimedExchange until the deadline. exchange
 * opens connect and request handles under the one session handle, sends, reads the head, hands it
 * to onHead, then streams the body either to onBody or into the response. A Watchdog also bounds
 * each exchange from inside by closing the request handle when its limit passes, and finish()
 * tells exchange whether that handle is still its own to close.
 */
#include <windows.h>
#include <winhttp.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/http.h"
#include "platform/url.h"
#include "platform/wide_win.h"

namespace zen {
namespace {

// Builds the error text for a failed step; step "WinHttpConnect" with code 5 gives "WinHTTP
// WinHttpConnect failed: error 5".
std::string winError(const char* step, DWORD code) {
    return std::string("WinHTTP ") + step + " failed: error " + std::to_string(code);
}

// Closing the request handle from another thread makes a blocked WinHTTP call
// return, which is how the overall time-out of a round trip is enforced.
class Watchdog {
public:
    // With a zero or negative limit no thread is started, so fired_ stays false and finish()
    // returns false at once. The thread captures this, so finish() has to run before the Watchdog
    // is destroyed, because destroying a joinable std::thread calls std::terminate.
    Watchdog(HINTERNET request, std::chrono::milliseconds limit) : request_(request) {
        if (limit.count() <= 0) return;
        thread_ = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(m_);
            // wait_for with a predicate returns false only when the limit ran out with done_ still
            // false. The handle is closed while m_ is held, so fired() and finish() see fired_ and
            // the closing together.
            if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
                fired_ = true;
                WinHttpCloseHandle(request_);
            }
        });
    }
    // Returns true when the watchdog already closed the request handle.
    bool finish() {
        {
            // done_ is set under the lock so the waiting thread cannot miss it between checking
            // the predicate and going to sleep.
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        // After the join no other thread touches request_, so the caller may close it when fired_
        // is false.
        if (thread_.joinable()) thread_.join();
        return fired_;
    }
    // Called while the watchdog may still be running, to tell a time-out apart from an ordinary
    // WinHTTP failure.
    bool fired() {
        std::lock_guard<std::mutex> lock(m_);
        return fired_;
    }

private:
    HINTERNET request_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    bool fired_ = false;
    std::thread thread_;
};

// Turns WinHTTP's CRLF header block into name/value pairs. It skips the status line and any line
// without a colon, and trims spaces and tabs only after the colon. For "HTTP/1.1 200 OK\r\nA:
// b\r\n\r\n", pos starts at 15 and the line "A:  b" gives ("A", "b"). The empty line has no colon,
// and the loop stops when pos + 2 reaches the size of 26.
HttpHeaders parseRawHeaders(const std::wstring& raw) {
    HttpHeaders out;
    const std::string text = win::narrow(raw);
    std::size_t pos = text.find("\r\n");  // skip the status line
    while (pos != std::string::npos && pos + 2 < text.size()) {
        const std::size_t start = pos + 2;
        const std::size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (auto colon = line.find(':'); colon != std::string::npos) {
            std::size_t v = colon + 1;
            while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
            out.emplace_back(line.substr(0, colon), line.substr(v));
        }
        // When the last line has no CRLF, end is npos and the loop ends after that line.
        pos = end;
    }
    return out;
}

// What a timed round trip shares with the thread that runs the blocking
// WinHTTP calls. Once the caller gave up (abandoned), its callbacks are never
// called again, so the caller may return while the thread finishes on its own.
struct TimedExchange {
    std::mutex m;
    std::condition_variable cv;
    // Set by the worker thread once exchange has returned; it is what the waiting caller's
    // predicate checks.
    bool done = false;
    bool abandoned = false;
    HttpResult result;
    // Body chunks gathered when the caller gave no onBody; they are moved into the response only
    // after a timely finish.
    std::string collected;
    // The caller's own callbacks, called only while m is held and only while abandoned is false.
    std::function<void(int, const HttpHeaders&)> onHead;
    std::function<bool(std::string_view)> onBody;
};

class WinHttpTransport final : public HttpTransport, public std::enable_shared_from_this<WinHttpTransport> {
public:
    WinHttpTransport() {
        // No agent string here: the caller's User-Agent header is the only one sent.
        session_ = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0);
    }
    ~WinHttpTransport() override {
        if (session_) WinHttpCloseHandle(session_);
    }

    // WinHTTP's own time-outs and closing a handle from another thread do not
    // reliably end a blocked call everywhere (seen under Wine), so the blocking
    // exchange runs on a thread of its own and the caller waits with a deadline.
    HttpResult roundTrip(const HttpRequest& request) override {
        // Without a time-out the exchange runs on the caller's thread and the caller's callbacks
        // are called directly.
        if (request.timeout.count() <= 0) return exchange(request);
        auto shared = std::make_shared<TimedExchange>();
        shared->onHead = request.onHead;
        shared->onBody = request.onBody;
        // The inner request copies everything but the callbacks, which become wrappers over the
        // shared state. Because inner.onBody is always set, exchange never fills response.body
        // itself on this path.
        HttpRequest inner;
        inner.method = request.method;
        inner.url = request.url;
        inner.headers = request.headers;
        inner.body = request.body;
        inner.timeout = request.timeout;
        inner.onHead = [shared](int status, const HttpHeaders& headers) {
            std::lock_guard<std::mutex> lock(shared->m);
            if (!shared->abandoned && shared->onHead) shared->onHead(status, headers);
        };
        // Returning false once abandoned ends exchange's read loop at the next chunk.
        inner.onBody = [shared](std::string_view chunk) {
            std::lock_guard<std::mutex> lock(shared->m);
            if (shared->abandoned) return false;
            if (shared->onBody) return shared->onBody(chunk);
            shared->collected.append(chunk);
            return true;
        };
        // The thread holds the transport through shared_from_this, so the session handle stays
        // open until the exchange ends even if the caller drops its pointer. This needs the
        // transport to be owned by a shared_ptr, as makeSystemHttpTransport arranges. The thread
        // also holds shared, which outlives both sides.
        std::thread([self = shared_from_this(), shared, inner = std::move(inner)] {
            HttpResult r = self->exchange(inner);
            std::lock_guard<std::mutex> lock(shared->m);
            shared->result = std::move(r);
            shared->done = true;
            shared->cv.notify_all();
        }).detach();

        std::unique_lock<std::mutex> lock(shared->m);
        // Callbacks run while holding shared->m. If the deadline passes during one, wait_for
        // returns only after that callback ends, and abandoned is set before any later callback
        // can start.
        if (!shared->cv.wait_for(lock, request.timeout, [&] { return shared->done; })) {
            shared->abandoned = true;
            return HttpResult{std::nullopt, "timed out"};
        }
        HttpResult result = std::move(shared->result);
        // The collected body is attached only when the caller gave no onBody, matching what
        // exchange does without a time-out.
        if (result.response && !shared->onBody) result.response->body = std::move(shared->collected);
        return result;
    }

private:
    // Runs one blocking round trip. Handles are opened connect first, then request, and closed in
    // reverse. result.response is set only once the head was read, so a failure while reading the
    // body returns both the partial response and an error.
    HttpResult exchange(const HttpRequest& request) {
        const auto url = parseHttpUrl(request.url);
        if (!url) return HttpResult{std::nullopt, "unsupported URL (only http and https): " + request.url};
        // The session failed in the constructor, whose error code was not kept, hence 0.
        if (!session_) return HttpResult{std::nullopt, winError("WinHttpOpen", 0)};

        HINTERNET connect = WinHttpConnect(session_, win::wide(url->host).c_str(),
                                           static_cast<INTERNET_PORT>(url->port), 0);
        if (!connect) return HttpResult{std::nullopt, winError("WinHttpConnect", GetLastError())};

        const DWORD flags = url->scheme == "https" ? WINHTTP_FLAG_SECURE : 0;
        // WINHTTP_FLAG_ESCAPE_DISABLE sends pathAndQuery as given instead of letting WinHTTP
        // escape it.
        HINTERNET req = WinHttpOpenRequest(connect, win::wide(request.method).c_str(),
                                           win::wide(url->pathAndQuery).c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, flags | WINHTTP_FLAG_ESCAPE_DISABLE);
        if (!req) {
            const DWORD e = GetLastError();
            WinHttpCloseHandle(connect);
            return HttpResult{std::nullopt, winError("WinHttpOpenRequest", e)};
        }

        // Redirects, cookies and authentication are left to the caller: a 3xx response comes back
        // as it is.
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(req, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
        DWORD disable = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
        WinHttpSetOption(req, WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof(disable));
        // ms is 0 when no time-out was asked for; otherwise the same limit is applied to
        // resolving, connecting, sending and receiving.
        const int ms = request.timeout.count() > 0 ? static_cast<int>(request.timeout.count()) : 0;
        WinHttpSetTimeouts(req, ms, ms, ms, ms);
        if (ms > 0) {
            // Waiting for the status line has a limit of its own (90 s by default).
            DWORD responseMs = static_cast<DWORD>(ms);
            WinHttpSetOption(req, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof(responseMs));
        }

        std::wstring headerBlock;
        // Each header becomes "name: value\r\n"; the length -1 passed below tells WinHTTP that the
        // block ends at its terminating null.
        for (const auto& [k, v] : request.headers) headerBlock += win::wide(k + ": " + v + "\r\n");

        // Built after the options are set, so its limit covers sending the request and reading the
        // response.
        Watchdog watchdog(req, request.timeout);
        HttpResult result;
        HttpResponse response;
        bool headDelivered = false;
        auto fail = [&](const char* step) {
            // The error code is read before fired() takes a lock. A call ended by the watchdog
            // closing the handle is reported as "timed out".
            const DWORD e = GetLastError();
            result.error = watchdog.fired() ? std::string("timed out") : winError(step, e);
        };

        // The body is passed both as the optional data and as the total length, so all of it goes
        // out in this one call.
        const BOOL sent = WinHttpSendRequest(
            req, headerBlock.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headerBlock.c_str(),
            headerBlock.empty() ? 0 : static_cast<DWORD>(-1L),
            request.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(request.body.data()),
            static_cast<DWORD>(request.body.size()), static_cast<DWORD>(request.body.size()), 0);
        if (!sent) {
            fail("WinHttpSendRequest");
        } else if (!WinHttpReceiveResponse(req, nullptr)) {
            fail("WinHttpReceiveResponse");
        } else {
            DWORD status = 0;
            DWORD size = sizeof(status);
            // If the status cannot be read, status stays 0.
            WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                                &status, &size, WINHTTP_NO_HEADER_INDEX);
            response.status = static_cast<int>(status);
            DWORD rawSize = 0;
            // The first call passes no buffer, to learn the size in bytes. The second fills
            // rawSize / sizeof(wchar_t) wide characters, and on success rawSize holds the length
            // without the terminating null.
            WinHttpQueryHeaders(req, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &rawSize,
                                WINHTTP_NO_HEADER_INDEX);
            if (rawSize > 0) {
                std::wstring raw(rawSize / sizeof(wchar_t), L'\0');
                if (WinHttpQueryHeaders(req, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(),
                                        &rawSize, WINHTTP_NO_HEADER_INDEX)) {
                    raw.resize(rawSize / sizeof(wchar_t));
                    response.headers = parseRawHeaders(raw);
                }
            }
            // From here on a response is returned even if reading the body fails.
            headDelivered = true;
            if (request.onHead) request.onHead(response.status, response.headers);

            // A HEAD response has no body, so reading is skipped.
            bool stop = request.method == "HEAD";
            std::string buf(64 * 1024, '\0');
            while (!stop) {
                DWORD got = 0;
                if (!WinHttpReadData(req, buf.data(), static_cast<DWORD>(buf.size()), &got)) {
                    fail("WinHttpReadData");
                    break;
                }
                // got == 0 means the body is complete.
                if (got == 0) break;
                const std::string_view chunk(buf.data(), got);
                if (request.onBody) {
                    // The consumer returning false ends reading without setting an error.
                    if (!request.onBody(chunk)) stop = true;
                } else {
                    response.body.append(chunk);
                }
            }
        }

        // When the watchdog fired it has already closed req, so req is closed here only otherwise.
        // finish() has joined the watchdog thread before this close.
        if (!watchdog.finish()) WinHttpCloseHandle(req);
        WinHttpCloseHandle(connect);
        if (headDelivered) {
            response.url = request.url;
            result.response = std::move(response);
        }
        return result;
    }

    HINTERNET session_ = nullptr;
};

}  // namespace

std::shared_ptr<HttpTransport> makeSystemHttpTransport() { return std::make_shared<WinHttpTransport>(); }

}  // namespace zen
