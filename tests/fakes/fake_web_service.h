#pragma once
// A small HTTP server on 127.0.0.1 for tests: it records every request and
// answers as the test scripted, path by path. Stands in for the web service,
// the game client and map hosts.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zen::fakes {

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;    // without the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<std::string> header(const std::string& name) const;
};

struct ScriptedReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds delay{0};       // before the status line
    std::chrono::milliseconds chunkDelay{0};  // between body chunks of chunkSize bytes
    std::size_t chunkSize = 0;                // 0: the body in one write
    std::optional<std::size_t> cutAfter;      // announce the whole length, close after this many bytes
};

using Script = std::function<ScriptedReply(const RecordedRequest&)>;

class FakeWebService {
public:
    explicit FakeWebService(std::uint16_t port = 0);
    ~FakeWebService();
    FakeWebService(const FakeWebService&) = delete;
    FakeWebService& operator=(const FakeWebService&) = delete;

    std::uint16_t port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Paths without a script get 404 "not scripted".
    void on(const std::string& path, Script script);
    void on(const std::string& path, ScriptedReply reply);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    // Waits until `count` requests to the path have been recorded.
    bool waitFor(const std::string& path, std::size_t count, std::chrono::milliseconds limit) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
};

}  // namespace zen::fakes
