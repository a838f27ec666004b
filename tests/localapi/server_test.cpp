/*
 * Runs a real LocalServer on a loopback port with the default routes plus a /boom route that
 * throws, and talks to it over HTTP and over raw sockets. Tests cover the request gate on Origin,
 * Host and Sec-Fetch-Site, the order of cross-origin headers, OPTIONS answers, route aliases and
 * the catch-all, redirects to cleaned paths, a handler fault with its error report, a stalled
 * header, keep-alive, and a failed bind. SetUp starts the server and the fixture holds it in a
 * unique_ptr for the test's length.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "core/config.h"
#include "core/json.h"
#include "core/run_log.h"
#include "fakes/fake_web_service.h"
#include "localapi/router.h"
#include "localapi/server.h"
#include "support/fake_platform.h"
#include "support/sockets.h"

namespace zen {
namespace {

using namespace std::chrono_literals;
using testing::TestAgent;

// A real server on a loopback port with the agent's routes, plus one that throws.
class LocalServerTest : public ::testing::Test {
protected:
    fakes::FakeWebService service;
    TestAgent t{service.baseUrl()};
    std::unique_ptr<LocalServer> server;
    std::string base;

    void SetUp() override {
        service.on("/api/agent/error-report", fakes::ScriptedReply{200, {}, "{}"});
        loadConfig(t.agent);
        RouteTable routes = defaultRoutes();
        // /boom sets a header and then throws, so the fault test can see what the server sends in
        // place of the handler's reply.
        routes["/boom"] = [](Agent&, const LocalRequest&, LocalReply& reply) {
            reply.set("X-Partial", "1");
            throw std::out_of_range("vector index 7");
        };
        std::string error;
        // start returns null and fills error on failure; base uses the port the running server
        // reports.
        server = LocalServer::start(t.agent, routes, t.agent.port, error);
        ASSERT_TRUE(server) << error;
        base = "http://127.0.0.1:" + std::to_string(server->port());
    }

    HttpResult send(const std::string& method, const std::string& path, HttpHeaders headers = {}, std::string body = "") {
        HttpRequest req;
        req.method = method;
        req.url = base + path;
        req.headers = std::move(headers);
        req.body = std::move(body);
        // No redirects followed here: the test looks at the 301 itself.
        return makeSystemHttpTransport()->roundTrip(req);
    }
};

// Headers that must be absent from a 403, since a refusal carries no cross-origin grants and no
// cache directive.
const char* kCorsNames[] = {"Access-Control-Allow-Methods", "Access-Control-Allow-Headers",
                            "Access-Control-Allow-Private-Network", "Cache-Control"};

// Refusals answer 403 with a plain-text reason: a bad Host is refused even with an allowed Origin,
// and Sec-Fetch-Site without an Origin admits only none, while with an allowed Origin it makes no
// difference.
TEST_F(LocalServerTest, TheGateAdmitsOrRefusesByOriginHostAndFetchSite) {
    struct Case {
        std::string name;
        HttpHeaders headers;
        int status;
        std::string body;  // for refusals
    } cases[] = {
        {"website", {{"Origin", "https://www.zenmara.com"}}, 200, ""},
        {"local dev page", {{"Origin", "http://localhost:3000"}}, 200, ""},
        {"no origin (second instance)", {}, 200, ""},
        {"user typed the address", {{"Sec-Fetch-Site", "none"}}, 200, ""},
        {"website with fetch metadata", {{"Origin", "https://zenmara.com"}, {"Sec-Fetch-Site", "cross-site"}}, 200, ""},
        {"localhost without port", {{"Origin", "http://localhost"}}, 403, "Website origin is not allowed\n"},
        {"https on loopback", {{"Origin", "https://127.0.0.1:8443"}}, 403, "Website origin is not allowed\n"},
        {"null origin", {{"Origin", "null"}}, 403, "Website origin is not allowed\n"},
        {"look-alike domain", {{"Origin", "https://notzenmara.com"}}, 403, "Website origin is not allowed\n"},
        {"cross-site link", {{"Sec-Fetch-Site", "cross-site"}}, 403, "Website origin is not allowed\n"},
        {"same-site link", {{"Sec-Fetch-Site", "same-site"}}, 403, "Website origin is not allowed\n"},
        {"same-origin link", {{"Sec-Fetch-Site", "same-origin"}}, 403, "Website origin is not allowed\n"},
        {"rebound host name", {{"Host", "attacker.example:" + std::to_string(t.agent.port)}}, 403, "Host is not allowed\n"},
        {"rebound host with allowed origin",
         {{"Host", "attacker.example"}, {"Origin", "https://zenmara.com"}}, 403, "Host is not allowed\n"},
        {"localhost host name", {{"Host", "localhost:" + std::to_string(t.agent.port)}}, 200, ""},
    };
    for (const auto& c : cases) {
        const HttpResult r = send("GET", "/health", c.headers);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
        EXPECT_EQ(r.response->status, c.status) << c.name;
        const auto& h = r.response->headers;
        if (c.status == 403) {
            EXPECT_EQ(r.response->body, c.body) << c.name;
            EXPECT_EQ(headerValue(h, "Content-Type"), "text/plain; charset=utf-8") << c.name;
            EXPECT_EQ(headerValue(h, "X-Content-Type-Options"), "nosniff") << c.name;
            // Every refusal must lack all four names in kCorsNames.
            for (const char* name : kCorsNames) EXPECT_FALSE(headerValue(h, name)) << c.name << " " << name;
            continue;
        }
        // Admitted replies echo the request's Origin and add Vary: Origin only when an Origin was
        // sent; the fixed grants appear either way.
        const std::string origin = headerValue(c.headers, "Origin").value_or("");
        EXPECT_EQ(headerValue(h, "Access-Control-Allow-Origin"), origin.empty() ? std::nullopt : std::optional(origin))
            << c.name;
        EXPECT_EQ(headerValue(h, "Vary"), origin.empty() ? std::nullopt : std::optional<std::string>("Origin")) << c.name;
        EXPECT_EQ(headerValue(h, "Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
        EXPECT_EQ(headerValue(h, "Access-Control-Allow-Headers"), "Content-Type, Accept, X-Requested-With");
        EXPECT_EQ(headerValue(h, "Access-Control-Allow-Private-Network"), "true");
        EXPECT_EQ(headerValue(h, "Cache-Control"), "no-store");
    }
}

TEST_F(LocalServerTest, CrossOriginHeadersComeInTheirOrderBeforeTheHandlersOwn) {
    const HttpResult r = send("GET", "/health", {{"Origin", "https://zenmara.com"}});
    ASSERT_TRUE(r.ok());
    std::vector<std::string> names;
    for (const auto& [k, v] : r.response->headers) names.push_back(k);
    const std::vector<std::string> expected = {"Access-Control-Allow-Origin", "Vary", "Access-Control-Allow-Methods",
                                               "Access-Control-Allow-Headers", "Access-Control-Allow-Private-Network",
                                               "Cache-Control", "Content-Type"};
    ASSERT_GE(names.size(), expected.size());
    // The first seven names must be exactly these, so the gate's headers precede the handler's
    // Content-Type.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7), expected);
}

TEST_F(LocalServerTest, OptionsIsAnsweredByTheGateOnAnyPath) {
    // OPTIONS gets 204 with an empty body on every path, including unknown and throwing routes; no
    // shell call and no report show the handlers never ran.
    for (const char* path : {"/download", "/api/open-folder", "/no/such/route", "/boom"}) {
        const HttpResult r = send("OPTIONS", path, {{"Origin", "http://127.0.0.1:8080"}});
        ASSERT_TRUE(r.ok()) << path;
        EXPECT_EQ(r.response->status, 204) << path;
        EXPECT_EQ(r.response->body, "") << path;
        EXPECT_EQ(headerValue(r.response->headers, "Access-Control-Allow-Origin"), "http://127.0.0.1:8080");
    }
    EXPECT_TRUE(t.shell.recorded().empty());        // /api/open-folder's handler did not run
    EXPECT_TRUE(service.requests().empty());        // nor did /boom's
}

TEST_F(LocalServerTest, RoutesTwinsCatchAllAndCleanPathRedirects) {
    const HttpResult health = send("GET", "/health");
    ASSERT_TRUE(health.ok());
    // The root, /api, unknown paths and trailing-slash variants all answer a POST with the same
    // body as GET /health.
    for (const char* path : {"/", "/api/health", "/health/", "/no/such/route", "/api", "/download/"}) {
        const HttpResult r = send("POST", path, {}, "{\"any\":1}");
        ASSERT_TRUE(r.ok()) << path;
        EXPECT_EQ(r.response->status, 200) << path;
        EXPECT_EQ(r.response->body, health.response->body) << path;
    }
    struct Case {
        std::string target;
        std::string location;
    } redirects[] = {{"//health", "/health"}, {"/api/../health?x=1&y=2", "/health?x=1&y=2"}, {"/./open-folder/", "/open-folder/"}};
    for (const auto& c : redirects) {
        const HttpResult r = send("GET", c.target);
        ASSERT_TRUE(r.ok()) << c.target;
        EXPECT_EQ(r.response->status, 301) << c.target;
        EXPECT_EQ(headerValue(r.response->headers, "Location"), c.location) << c.target;
    }
}

// The thrown exception becomes a 500 that keeps the cross-origin grant, and one PANIC report
// naming the route and the exception text is sent.
TEST_F(LocalServerTest, AHandlerFaultIsReportedAndAnsweredWith500WhileServingGoesOn) {
    const HttpResult r = send("GET", "/boom", {{"Origin", "https://zenmara.com"}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.response->status, 500);
    EXPECT_EQ(r.response->body, "{\"message\":\"Internal Server Error\",\"ok\":false}\n");
    EXPECT_EQ(headerValue(r.response->headers, "Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(headerValue(r.response->headers, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(headerValue(r.response->headers, "Access-Control-Allow-Origin"), "https://zenmara.com");

    ASSERT_TRUE(service.waitFor("/api/agent/error-report", 1, 10s));
    const auto body = parseJsonStrict(service.requestsTo("/api/agent/error-report")[0].body);
    EXPECT_EQ(body["errorType"], "PANIC");
    EXPECT_EQ(body["message"], "Panic in httpHandler:/boom: vector index 7");
    EXPECT_EQ(body["context"]["source"], "httpHandler:/boom");

    // A later request still succeeds, so the fault did not stop the server.
    EXPECT_EQ(send("GET", "/health").response->status, 200);
}

// A client sends part of a header and stalls; another request is served meanwhile, and the stalled
// socket later sees end-of-stream with no reply bytes, 3 to 8 seconds after the read began.
TEST_F(LocalServerTest, AHalfSentHeaderIsDroppedWithoutHoldingUpOthers) {
    const int fd = testing::connectLoopback(server->port());
    ASSERT_GE(fd, 0);
    const std::string half = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    ASSERT_EQ(write(fd, half.data(), half.size()), static_cast<ssize_t>(half.size()));

    // Others are served meanwhile.
    EXPECT_EQ(send("GET", "/health").response->status, 200);

    // The stalled connection is closed by the server after the header limit.
    timeval tv{10, 0};
    // The 10-second receive timeout keeps read from blocking forever; timing out would give -1 and
    // fail the check on n.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    const auto start = std::chrono::steady_clock::now();
    char buf[64];
    const ssize_t n = read(fd, buf, sizeof(buf));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(n, 0);  // orderly close, no reply
    EXPECT_GT(waited, 3s);
    EXPECT_LT(waited, 8s);
    close(fd);
}

TEST_F(LocalServerTest, KeepsAConnectionAliveAcrossRequests) {
    const int fd = testing::connectLoopback(server->port());
    ASSERT_GE(fd, 0);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(t.agent.port) + "\r\n";
    // Two requests in one write, the second asking to close, so reading until end-of-stream
    // collects both replies.
    const std::string two = "GET /health HTTP/1.1\r\n" + host + "\r\nGET /api/health HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
    ASSERT_EQ(write(fd, two.data(), two.size()), static_cast<ssize_t>(two.size()));
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof(buf))) > 0;) all.append(buf, static_cast<std::size_t>(n));
    close(fd);
    std::size_t replies = 0;
    // Searches again from one past each hit; two status lines mean the kept-alive connection
    // served both.
    for (std::size_t at = 0; (at = all.find("HTTP/1.1 200", at)) != std::string::npos; ++at) ++replies;
    EXPECT_EQ(replies, 2u) << all;
}

TEST(LocalServerBind, APortAlreadyInUseIsAnErrorAndNothingIsServed) {
    TestAgent t;
    std::string error;
    auto first = LocalServer::start(t.agent, defaultRoutes(), t.agent.port, error);
    ASSERT_TRUE(first) << error;
    // The second start on a taken port returns null and its error names the loopback address and
    // port.
    auto second = LocalServer::start(t.agent, defaultRoutes(), t.agent.port, error);
    EXPECT_FALSE(second);
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(t.agent.port)), std::string::npos) << error;
}

}  // namespace
}  // namespace zen
