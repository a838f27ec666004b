/*
 * Drives HttpClient over the system transport against a scripted local web service. It checks
 * redirect following and its limit, scheme checks on every hop, and method changes for 301 and 303
 * against 307. It also covers the overall time limit, streaming through the onHead and onBody
 * sinks, and how cut-off bodies, sink stops and refused connections are reported. Replies are
 * registered per path with server.on, and what the server received is read back with requestsTo.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "fakes/fake_web_service.h"
#include "platform/http.h"

namespace zen {
namespace {

using fakes::FakeWebService;
using fakes::ScriptedReply;
using namespace std::chrono_literals;

// The redirect carries a non-empty body, so tests can show that bodies of intermediate hops never
// reach the caller.
ScriptedReply redirectTo(const std::string& location, int status = 302) {
    ScriptedReply r;
    r.status = status;
    r.headers = {{"Location", location}};
    r.body = "redirect body";
    return r;
}

class HttpClientTest : public ::testing::Test {
protected:
    FakeWebService server;
    // The default client has a five-second overall limit; the timing tests build their own clients
    // with shorter limits.
    HttpClient client{makeSystemHttpTransport(), 5s};

    HttpResult get(const std::string& path) {
        HttpRequest req;
        req.url = server.baseUrl() + path;
        return client.send(req);
    }
};

TEST_F(HttpClientTest, FollowsUpToTenRedirectsAndNoMore) {
    // /hop/N redirects to /hop/N-1 (relative), /hop/0 answers.
    server.on("/final", ScriptedReply{200, {}, "landed"});
    // /hop1 points to /final, and each /hopN points to the relative "hopN-1", which resolves
    // against /hopN. From /hop10 that makes ten redirects before /final; from /hop11 it makes
    // eleven, one past the limit.
    for (int i = 1; i <= 11; ++i) {
        server.on("/hop" + std::to_string(i), redirectTo(i == 1 ? "/final" : "hop" + std::to_string(i - 1)));
    }
    const HttpResult ten = get("/hop10");
    ASSERT_TRUE(ten.ok()) << ten.error;
    EXPECT_EQ(ten.response->status, 200);
    EXPECT_EQ(ten.response->body, "landed");  // redirect bodies never reach the caller
    // response->url is the address that finally answered, not the one requested.
    EXPECT_EQ(ten.response->url, server.baseUrl() + "/final");

    const HttpResult eleven = get("/hop11");
    EXPECT_FALSE(eleven.ok());
    EXPECT_NE(eleven.error.find("10 redirects"), std::string::npos) << eleven.error;
}

TEST_F(HttpClientTest, RefusesNonHttpAddressesAlsoAfterARedirect) {
    server.on("/to-file", redirectTo("file:///etc/passwd"));
    // A redirect to a non-http scheme ends the request with no response and an error that names
    // the refused address.
    const HttpResult viaRedirect = get("/to-file");
    EXPECT_FALSE(viaRedirect.response.has_value());
    EXPECT_NE(viaRedirect.error.find("file:///etc/passwd"), std::string::npos);

    // Sending directly to ftp, gopher or file addresses also gives no response and a non-empty
    // error.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        HttpRequest req;
        req.url = url;
        const HttpResult r = client.send(req);
        EXPECT_FALSE(r.response.has_value()) << url;
        EXPECT_FALSE(r.error.empty()) << url;
    }
}

TEST_F(HttpClientTest, RedirectsChangeMethodAsBrowsersDo) {
    server.on("/see-other", redirectTo("/target", 303));
    server.on("/moved", redirectTo("/target", 301));
    server.on("/temporary", redirectTo("/target", 307));
    server.on("/target", ScriptedReply{200, {}, "ok"});
    struct Case {
        std::string path;
        std::string method;
        std::string body;
    } cases[] = {{"/see-other", "GET", ""}, {"/moved", "GET", ""}, {"/temporary", "POST", "payload"}};
    for (const auto& c : cases) {
        HttpRequest req;
        req.method = "POST";
        req.url = server.baseUrl() + c.path;
        req.headers = {{"Content-Type", "application/json"}};
        req.body = "payload";
        ASSERT_TRUE(client.send(req).ok()) << c.path;
        // back() takes the latest request to /target, which is the one made for this case.
        const auto last = server.requestsTo("/target").back();
        EXPECT_EQ(last.method, c.method) << c.path;
        EXPECT_EQ(last.body, c.body) << c.path;
    }
}

TEST_F(HttpClientTest, OverallTimeOutCoversASlowBody) {
    // Headers come at once, then the body trickles for ~3 s: a 600 ms limit must cut it.
    ScriptedReply slow{200, {}, std::string(30, 'x')};
    slow.chunkSize = 1;
    slow.chunkDelay = 100ms;
    server.on("/slow", slow);
    HttpClient quick(makeSystemHttpTransport(), 600ms);
    HttpRequest req;
    req.url = server.baseUrl() + "/slow";
    const auto start = std::chrono::steady_clock::now();
    const HttpResult r = quick.send(req);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("timed out"), std::string::npos) << r.error;
    EXPECT_LT(took, 2500ms);
}

TEST_F(HttpClientTest, NoAnswerWithinTheLimitIsAnError) {
    ScriptedReply late{200, {}, "late"};
    // The reply waits 1.5 s before sending anything, well past the 400 ms limit.
    late.delay = 1500ms;
    server.on("/late", late);
    HttpClient quick(makeSystemHttpTransport(), 400ms);
    HttpRequest req;
    req.url = server.baseUrl() + "/late";
    const HttpResult r = quick.send(req);
    EXPECT_FALSE(r.response.has_value());
    EXPECT_NE(r.error.find("timed out"), std::string::npos) << r.error;
}

TEST_F(HttpClientTest, StreamsTheBodyToTheSinkInPieces) {
    // A 1 MiB body sent in 64 KiB chunks: the sink must see exactly 1048576 bytes spread over more
    // than one call.
    ScriptedReply big{200, {}, std::string(1 << 20, 'm')};
    big.chunkSize = 64 * 1024;
    server.on("/big", big);
    HttpRequest req;
    req.url = server.baseUrl() + "/big";
    std::size_t total = 0;
    int pieces = 0;
    int headStatus = 0;
    req.onHead = [&](int status, const HttpHeaders&) { headStatus = status; };
    req.onBody = [&](std::string_view chunk) {
        total += chunk.size();
        ++pieces;
        return true;
    };
    const HttpResult r = client.send(req);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(headStatus, 200);
    EXPECT_EQ(total, 1u << 20);
    EXPECT_GT(pieces, 1);
    EXPECT_TRUE(r.response->body.empty());  // nothing was held whole
}

TEST_F(HttpClientTest, ABodyCutOffIsAnErrorAndASinkStopIsNot) {
    ScriptedReply cut{200, {}, std::string(10000, 'c')};
    // The server stops after 100 of the 10000 body bytes, so the short body must be reported as an
    // error.
    cut.cutAfter = 100;
    server.on("/cut", cut);
    const HttpResult broken = get("/cut");
    EXPECT_FALSE(broken.ok());
    EXPECT_FALSE(broken.error.empty());

    server.on("/whole", ScriptedReply{500, {}, std::string(10000, 'w')});
    HttpRequest req;
    req.url = server.baseUrl() + "/whole";
    req.onBody = [](std::string_view) { return false; };  // closed unread
    const HttpResult stopped = client.send(req);
    // A sink that returns false ends the read early without an error, and a 500 status still
    // counts as a completed exchange that carries its status.
    ASSERT_TRUE(stopped.ok()) << stopped.error;
    EXPECT_EQ(stopped.response->status, 500);
}

TEST_F(HttpClientTest, ConnectionRefusedIsAnError) {
    HttpRequest req;
    // Nothing is expected to listen on loopback port 9, so the connect fails with an error and no
    // response.
    req.url = "http://127.0.0.1:9/nothing";
    const HttpResult r = client.send(req);
    EXPECT_FALSE(r.response.has_value());
    EXPECT_FALSE(r.error.empty());
}

}  // namespace
}  // namespace zen
