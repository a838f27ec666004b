/*
 * Checks the JSON body of error reports and how reportError and reportPanic deliver it.
 * buildErrorReportJson always writes instanceId, version, osVersion, errorType and message in that
 * order, then stackTrace, context and recentLogs only when they are non-empty. Delivery tests
 * point a TestAgent at a FakeWebService and wait for the POST to arrive, because sending happens
 * in the background. Lines written with appLog end up in the report's recentLogs.
 */
#include <gtest/gtest.h>

#include "core/client_identity.h"
#include "core/config.h"
#include "core/error_report.h"
#include "core/run_log.h"
#include "fakes/fake_web_service.h"
#include "support/fake_platform.h"

namespace zen {
namespace {

using namespace std::chrono_literals;
using testing::TestAgent;

// Lists top-level keys in document order, which the ordered JSON type keeps.
std::vector<std::string> keysOf(const std::string& json) {
    std::vector<std::string> keys;
    const OrderedJson parsed = parseJsonStrict(json);
    for (const auto& [k, v] : parsed.items()) keys.push_back(k);
    return keys;
}

// Each case lists the optional keys expected after the five fixed ones; an empty stack or log and
// a null or empty-object context are left out.
TEST(ErrorReportBody, LeavesOutEmptyPartsAndKeepsFieldOrder) {
    const std::vector<std::string> always = {"instanceId", "version", "osVersion", "errorType", "message"};
    struct Case {
        std::string stack;
        Json context;
        std::string logs;
        std::vector<std::string> extra;
    } cases[] = {
        {"", nullptr, "", {}},
        {"", Json::object(), "log", {"recentLogs"}},  // empty context left out like an absent one
        {"trace", Json{{"port", 53128}}, "log", {"stackTrace", "context", "recentLogs"}},
        {"trace", nullptr, "", {"stackTrace"}},
    };
    for (const auto& c : cases) {
        auto expected = always;
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(keysOf(buildErrorReportJson("", "PANIC", "m", c.stack, c.context, c.logs)), expected);
    }
    // An empty identifier is still written.
    EXPECT_EQ(parseJsonStrict(buildErrorReportJson("", "X", "m", "", nullptr, ""))["instanceId"], "");
}

TEST(ErrorReportBody, EscapesHtmlCharactersAndSortsContextKeys) {
    const std::string body = buildErrorReportJson(
        "id", "TEST_ERROR", "<script>&\xE2\x80\xA8", "", Json{{"zeta", 1}, {"args", {"a", "b"}}, {"Mid", "<"}}, "");
    EXPECT_EQ(body,
              R"({"instanceId":"id","version":"1.1.1","osVersion":"windows amd64","errorType":"TEST_ERROR",)"
              R"("message":"\u003cscript\u003e\u0026\u2028","context":{"Mid":"\u003c","args":["a","b"],"zeta":1}})");
}

// SetUp scripts a 200 reply, installs the client identity and loads settings before any report is
// made, so reports carry the loaded instance id and the agent's User-Agent.
class ReportDeliveryTest : public ::testing::Test {
protected:
    fakes::FakeWebService service;
    TestAgent t{service.baseUrl()};
    void SetUp() override {
        service.on("/api/agent/error-report", fakes::ScriptedReply{200, {}, "{}"});
        installClientIdentity(t.agent);
        loadConfig(t.agent);
    }
    std::string instanceId() {
        std::shared_lock<std::shared_mutex> lock(t.agent.configLock);
        return t.agent.config.InstanceID;
    }
};

TEST_F(ReportDeliveryTest, PostsTheReportAsJsonWithTheAgentsUserAgent) {
    appLog(t.agent, "something before");
    reportError(t.agent, "MAP_DOWNLOAD_ERROR", "download failed", "", Json{{"url", "http://x/<a>"}});
    ASSERT_TRUE(service.waitFor("/api/agent/error-report", 1, 10s));
    const auto req = service.requestsTo("/api/agent/error-report").at(0);
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(req.header("User-Agent"), "ZenmaraAgent/1.1.1");
    const auto body = parseJsonStrict(req.body);
    EXPECT_EQ(body["instanceId"], instanceId());
    EXPECT_EQ(body["errorType"], "MAP_DOWNLOAD_ERROR");
    EXPECT_EQ(body["context"]["url"], "http://x/<a>");
    // The raw body keeps the HTML escaping even though the parsed value shows plain characters.
    EXPECT_NE(req.body.find("\\u003ca\\u003e"), std::string::npos);
    // The recent logs end with the report's own line.
    const std::string logs = body["recentLogs"];
    EXPECT_NE(logs.find(" something before\n"), std::string::npos);
    EXPECT_TRUE(logs.ends_with(" [ERROR-REPORT] [MAP_DOWNLOAD_ERROR] download failed")) << logs;
}

// describeCurrentException is called inside the catch block so it sees the active exception; the
// message gains the "Panic in <source>: " prefix and context holds only the source.
TEST_F(ReportDeliveryTest, PanicReportCarriesSourceMessageAndTrace) {
    try {
        throw std::runtime_error("index out of range");
    } catch (...) {
        reportPanic(t.agent, "main", describeCurrentException());
    }
    ASSERT_TRUE(service.waitFor("/api/agent/error-report", 1, 10s));
    const auto body = parseJsonStrict(service.requestsTo("/api/agent/error-report").at(0).body);
    EXPECT_EQ(body["errorType"], "PANIC");
    EXPECT_EQ(body["message"], "Panic in main: index out of range");
    EXPECT_EQ(body["context"], OrderedJson({{"source", "main"}}));
    EXPECT_FALSE(body["stackTrace"].get<std::string>().empty());
}

// The reply is held back 1.5 s, yet reportError must return within 500 ms, so the send cannot run
// on the caller's thread.
TEST_F(ReportDeliveryTest, ReturnsAtOnceWhileTheServiceIsSlow) {
    fakes::ScriptedReply slow{200, {}, "{}"};
    slow.delay = 1500ms;
    service.on("/api/agent/error-report", slow);
    const auto start = std::chrono::steady_clock::now();
    reportError(t.agent, "TEST_ERROR", "m", "", nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_TRUE(service.waitFor("/api/agent/error-report", 1, 10s));
}

// Port 9 on loopback is not expected to answer; after waitIdle lets the background send finish,
// the report's own line must still be the last log line.
TEST(ReportDelivery, AnUnreachableServiceIsSilent) {
    TestAgent t("http://127.0.0.1:9");
    reportError(t.agent, "TEST_ERROR", "m", "", nullptr);
    t.agent.tasks.waitIdle();
    EXPECT_TRUE(getRecentLogsText(t.agent).ends_with("[ERROR-REPORT] [TEST_ERROR] m"));
}

}  // namespace
}  // namespace zen
