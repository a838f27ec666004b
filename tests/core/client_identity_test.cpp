/*
 * Tests that the agent's HTTP transport sends its own User-Agent. One test wraps a recording
 * transport directly and checks the header's value, that it appears once whatever the caller's
 * letter case, and that the caller's request is left unchanged. The other installs the identity on
 * a test agent and checks what a fake web service receives.
 */
#include <gtest/gtest.h>

#include "core/client_identity.h"
#include "core/json.h"
#include "fakes/fake_web_service.h"
#include "support/fake_platform.h"

namespace zen {
namespace {

// Keeps every request it is given and answers 204 with an empty body, so tests can inspect exactly
// what went out.
class RecordingTransport : public HttpTransport {
public:
    std::vector<HttpRequest> seen;
    HttpResult roundTrip(const HttpRequest& request) override {
        seen.push_back(request);
        return HttpResult{HttpResponse{204, {}, "", request.url}, ""};
    }
};

TEST(AgentTransport, StampsItsUserAgentOverTheCallersAndLeavesTheRequestAlone) {
    auto base = std::make_shared<RecordingTransport>();
    AgentTransport transport(base, "1.1.1");
    struct Case {
        HttpHeaders headers;
    } cases[] = {{{}}, {{{"User-Agent", "curl/8"}}}, {{{"user-agent", "Mozilla/5.0"}, {"Accept", "*/*"}}}};
    for (const auto& c : cases) {
        HttpRequest req;
        req.url = "http://127.0.0.1:1/";
        req.headers = c.headers;
        const HttpRequest before = req;
        EXPECT_EQ(transport.roundTrip(req).response->status, 204);
        EXPECT_EQ(headerValue(base->seen.back().headers, "User-Agent"), "ZenmaraAgent/1.1.1");
        int count = 0;
        // Counted case-insensitively, so a leftover lowercase header would show up as a second
        // one.
        for (const auto& [k, v] : base->seen.back().headers) count += equalsIgnoreCase(k, "User-Agent");
        EXPECT_EQ(count, 1);
        EXPECT_EQ(req.headers, before.headers);  // the caller's request is untouched
    }
}

TEST(AgentTransport, EveryClientOfTheAgentSendsTheSameUserAgentOverTheWire) {
    fakes::FakeWebService peer;  // stands for the web service, the game client or a map host alike
    peer.on("/any", fakes::ScriptedReply{200, {}, "ok"});
    testing::TestAgent t(peer.baseUrl());
    installClientIdentity(t.agent);
    for (const char* ua : {"", "Go-http-client/1.1", "ZenmaraAgent/0.9 (windows; amd64)"}) {
        HttpRequest req;
        req.url = peer.baseUrl() + "/any";
        // The empty case sends no User-Agent at all.
        if (*ua) req.headers = {{"User-Agent", ua}};
        ASSERT_TRUE(HttpClient(t.agent.transport(), std::chrono::seconds(5)).send(req).ok());
    }
    for (const auto& r : peer.requestsTo("/any")) EXPECT_EQ(r.header("User-Agent"), "ZenmaraAgent/1.1.1");
    EXPECT_EQ(peer.requestsTo("/any").size(), 3u);
}

}  // namespace
}  // namespace zen
