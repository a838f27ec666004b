/*
 * Covers runAgent's startup: command-line classification for first and second instances, the
 * single-instance check, hand-over to a running agent, the test-error mode and failure handling. A
 * second instance is detected first by probing /health on the agent's port, where any HTTP answer
 * counts; the instance lock decides only when nothing answers. A detected instance receives at
 * most one POST chosen from the first argument, otherwise the already-running box is shown. A
 * first instance loads settings, takes the lock and starts the HTTP server. It then stays in the
 * desktop loop until quit is requested.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/config.h"
#include "core/json.h"
#include "core/run_log.h"
#include "core/startup.h"
#include "fakes/fake_web_service.h"
#include "support/fake_platform.h"
#include "support/sockets.h"

namespace zen {
namespace {

using namespace std::chrono_literals;
using fakes::FakeWebService;
using fakes::ScriptedReply;
using testing::TestAgent;

// The exact text of the already-running box.
const std::string kAlreadyRunning =
    "Zenmara 에이전트가 이미 실행 중입니다.\n윈도우 작업 표시줄 우측 트레이 아이콘을 확인하세요.";

// --test-error and --sync-maps may appear anywhere after the program path and match
// case-sensitively, while the open-folder URL counts only as the first argument, with or without a
// path or query after it.
TEST(CommandLine, FirstInstanceLooksEverywhereExceptForTheOpenFolderForm) {
    struct Case {
        std::vector<std::string> args;
        bool testError, syncMaps, openFolder;
    } cases[] = {
        {{"agent.exe"}, false, false, false},
        {{"agent.exe", "--test-error"}, true, false, false},
        {{"agent.exe", "zenmara://open", "--test-error"}, true, false, false},
        {{"agent.exe", "x", "--sync-maps"}, false, true, false},
        {{"agent.exe", "--SYNC-MAPS"}, false, false, false},  // case-sensitive
        {{"agent.exe", "zenmara://open-folder"}, false, false, true},
        {{"agent.exe", "zenmara://open-folder/?x=1"}, false, false, true},
        {{"agent.exe", "x", "zenmara://open-folder"}, false, false, false},  // first argument only
        {{"agent.exe", "zenmara://open"}, false, false, false},
        {{"--test-error"}, false, false, false},  // the program path itself is never an argument
    };
    for (const auto& c : cases) {
        const auto r = classifyFirstInstanceArgs(c.args);
        EXPECT_EQ(r.testError, c.testError) << c.args.back();
        EXPECT_EQ(r.syncMaps, c.syncMaps) << c.args.back();
        EXPECT_EQ(r.openFolder, c.openFolder) << c.args.back();
    }
}

// Only the first argument matters: the bare open URL does nothing, the open-folder URL with any
// suffix and an exact --sync-maps each lead to a POST, and anything else, including a trailing
// slash or another letter case in the scheme, shows the box.
TEST(CommandLine, SecondInstanceLooksAtTheFirstArgumentOnly) {
    struct Case {
        std::vector<std::string> args;
        SecondaryAction action;
    } cases[] = {
        {{"agent.exe"}, SecondaryAction::ShowAlreadyRunning},
        {{"agent.exe", "zenmara://open"}, SecondaryAction::Nothing},
        {{"agent.exe", "zenmara://open/"}, SecondaryAction::ShowAlreadyRunning},
        {{"agent.exe", "zenmara://open-folder"}, SecondaryAction::PostOpenFolder},
        {{"agent.exe", "zenmara://open-folder/maps?x=1"}, SecondaryAction::PostOpenFolder},
        {{"agent.exe", "Zenmara://open-folder"}, SecondaryAction::ShowAlreadyRunning},
        {{"agent.exe", "--sync-maps"}, SecondaryAction::PostSyncMaps},
        {{"agent.exe", "x", "--sync-maps"}, SecondaryAction::ShowAlreadyRunning},
        {{"agent.exe", "--sync-maps=1"}, SecondaryAction::ShowAlreadyRunning},
    };
    for (const auto& c : cases) EXPECT_EQ(classifySecondaryArgs(c.args), c.action) << c.args.back();
}

// The fake stands in for a first instance already serving on the agent's port.
class SecondInstanceTest : public ::testing::Test {
protected:
    FakeWebService firstInstance;
    void SetUp() override {
        firstInstance.on("/health", ScriptedReply{503, {}, "not even the agent"});  // any answer counts
        // Both hand-over endpoints report success, so only the number and shape of requests are
        // under test.
        firstInstance.on("/open-folder", ScriptedReply{200, {}, R"({"success":true})"});
        firstInstance.on("/api/map-sync/start", ScriptedReply{200, {}, R"({"success":true})"});
    }
};

TEST_F(SecondInstanceTest, HandsTheFirstArgumentToTheRunningAgent) {
    struct Case {
        std::vector<std::string> args;
        std::string postedPath;  // empty: no POST
        bool box;
    } cases[] = {
        {{"agent"}, "", true},
        {{"agent", "zenmara://open-folder/?from=web"}, "/open-folder", false},
        {{"agent", "--sync-maps"}, "/api/map-sync/start", false},
        {{"agent", "zenmara://open"}, "", false},
        {{"agent", "x", "--sync-maps"}, "", true},
    };
    for (const auto& c : cases) {
        // The fake keeps its request history across cases, so only requests after this count are
        // examined, with /health probes removed.
        const auto before = firstInstance.requests().size();
        TestAgent t("http://127.0.0.1:9", firstInstance.port());
        runAgent(t.agent, c.args);

        EXPECT_EQ(t.instanceLock.calls, 0) << c.args.back();  // the probe decided
        EXPECT_NE(getRecentLogsText(t.agent).find("Already running instance detected via HTTP health check"),
                  std::string::npos);
        const auto reqs = firstInstance.requests();
        std::vector<fakes::RecordedRequest> posts(reqs.begin() + static_cast<long>(before), reqs.end());
        posts.erase(std::remove_if(posts.begin(), posts.end(), [](auto& r) { return r.path == "/health"; }), posts.end());
        if (c.postedPath.empty()) {
            EXPECT_TRUE(posts.empty()) << c.args.back();
        } else {
            ASSERT_EQ(posts.size(), 1u) << c.args.back();
            EXPECT_EQ(posts[0].method, "POST");
            EXPECT_EQ(posts[0].path, c.postedPath);
            // The hand-over is an empty-bodied POST labelled as JSON, carrying the agent's
            // User-Agent and no Origin header.
            EXPECT_EQ(posts[0].body, "");
            EXPECT_EQ(posts[0].header("Content-Type"), "application/json");
            EXPECT_EQ(posts[0].header("User-Agent"), "ZenmaraAgent/1.1.1");
            EXPECT_FALSE(posts[0].header("Origin").has_value());
        }
        const auto boxes = t.desktop.recordedBoxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, "알림");
            EXPECT_EQ(boxes[0].text, kAlreadyRunning);
            EXPECT_EQ(boxes[0].flags, 0x40u);
        } else {
            EXPECT_TRUE(boxes.empty()) << c.args.back();
        }
    }
}

// The open-folder reply is held 5 s; runAgent must stop waiting, return before 4.5 s and show no
// box.
TEST_F(SecondInstanceTest, AFirstInstanceThatDoesNotAnswerTheHandOverIsIgnored) {
    ScriptedReply stuck{200, {}, ""};
    stuck.delay = 5s;
    firstInstance.on("/open-folder", stuck);
    TestAgent t("http://127.0.0.1:9", firstInstance.port());
    const auto start = std::chrono::steady_clock::now();
    runAgent(t.agent, {"agent", "zenmara://open-folder"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4500ms);  // bounded by the 2 s hand-over limit
    EXPECT_TRUE(t.desktop.recordedBoxes().empty());
}

// Nothing answers /health, so the fake instance lock decides; each of these results counts as an
// instance already running and is logged with its handle and error values.
TEST(Startup, TheMutexDecidesWhenNothingAnswersTheProbe) {
    struct Case {
        InstanceLockResult lock;
        std::string line;
    } cases[] = {
        {{77, 183}, "Already running instance detected via mutex: handle=77, err=183"},
        {{78, 5}, "Already running instance detected via mutex: handle=78, err=5"},
        {{0, 6}, "Already running instance detected via mutex: handle=0, err=6"},
    };
    for (const auto& c : cases) {
        TestAgent t;
        t.instanceLock.result = c.lock;
        runAgent(t.agent, {"agent"});
        EXPECT_NE(getRecentLogsText(t.agent).find(c.line), std::string::npos) << c.line;
        ASSERT_EQ(t.desktop.recordedBoxes().size(), 1u);
        EXPECT_EQ(t.desktop.recordedBoxes()[0].text, kAlreadyRunning);
    }
}

// runAgent blocks in the desktop loop, so it runs on its own thread until requestQuit ends the
// loop.
TEST(Startup, AFirstInstanceRunsItsStepsInOrderUntilQuit) {
    TestAgent t;
    testing::writeFile(t.appDir() / "config.json", R"({"instanceId":"id-1","initialMapSync":true})");
    std::thread ui([&] { runAgent(t.agent, {"agent", "zenmara://open"}); });
    ASSERT_TRUE(t.desktop.waitUntilInLoop(10s));
    EXPECT_TRUE(t.desktop.bound);
    // The requested map sync run is consumed and saved before it starts.
    Config saved;
    ASSERT_TRUE(decodeConfigInto(testing::readFile(t.appDir() / "config.json"), saved));
    EXPECT_FALSE(saved.InitialMapSync);
    EXPECT_EQ(saved.InstanceID, "id-1");

    t.desktop.requestQuit();
    ui.join();
    const std::string log = getRecentLogsText(t.agent);
    std::size_t at = 0;
    // Each search starts where the previous step was found, so the steps must appear in this
    // order.
    for (const char* step : {"Agent starting...", "Config loaded", "Mutex created: 1234", "HTTP server started"}) {
        const auto found = log.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << "\n" << log;
        at = found;
    }
    EXPECT_TRUE(t.desktop.recordedBoxes().empty());
    // The mutex line also reaches the run log file, so the file was open before the lock was
    // taken.
    EXPECT_NE(testing::readFile(t.appDir() / "agent_run.log").find("Mutex created: 1234"), std::string::npos);
}

// --test-error anywhere after the program path sends a TEST_ERROR report carrying the whole
// argument list and returns after 2 to 5 s, without probing /health or taking the lock, even
// though an instance answers.
TEST(Startup, TestErrorModeReportsAndEndsBeforeTheSingleInstanceTest) {
    FakeWebService service;
    service.on("/api/agent/error-report", ScriptedReply{200, {}, "{}"});
    service.on("/health", ScriptedReply{200, {}, "{}"});  // even with an instance running
    TestAgent t(service.baseUrl(), service.port());
    const std::vector<std::string> args = {"C:\\Zen\\ZenmaraAgent.exe", "zenmara://open", "--test-error"};
    const auto start = std::chrono::steady_clock::now();
    runAgent(t.agent, args);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 2s);
    EXPECT_LT(took, 5s);

    ASSERT_TRUE(service.waitFor("/api/agent/error-report", 1, 10s));
    EXPECT_TRUE(service.requestsTo("/health").empty());
    EXPECT_EQ(t.instanceLock.calls, 0);
    const auto req = service.requestsTo("/api/agent/error-report").at(0);
    EXPECT_EQ(req.header("User-Agent"), "ZenmaraAgent/1.1.1");
    const auto body = parseJsonStrict(req.body);
    EXPECT_EQ(body["errorType"], "TEST_ERROR");
    EXPECT_EQ(body["message"], "테스트 오류 리포트입니다 (커맨드라인 실행).");
    EXPECT_EQ(body["context"]["args"], OrderedJson(args));
    EXPECT_FALSE(body["stackTrace"].get<std::string>().empty());
    // A non-empty instanceId shows settings were loaded before the report was built.
    EXPECT_FALSE(body["instanceId"].get<std::string>().empty());
}

TEST(Startup, APortHeldByAProgramThatDoesNotSpeakHttpEndsInTheServerFailureBox) {
    FakeWebService service;
    service.on("/api/agent/error-report", ScriptedReply{200, {}, "{}"});
    // The probe times out, the bind fails.
    testing::SilentPortHolder holder;
    ASSERT_TRUE(holder.listening());
    const int port = holder.port();

    TestAgent t(service.baseUrl(), port);
    runAgent(t.agent, {"agent"});

    EXPECT_EQ(t.instanceLock.calls, 1);
    const auto boxes = t.desktop.recordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "에이전트 연결 서버 시작 실패");
    EXPECT_EQ(boxes[0].flags, 0x10u);
    const std::string prefix = "로컬 연결 포트를 열 수 없습니다. 기존 에이전트를 종료한 뒤 다시 실행해 주세요.\n\n";
    ASSERT_TRUE(boxes[0].text.starts_with(prefix)) << boxes[0].text;
    const std::string bindError = boxes[0].text.substr(prefix.size());
    EXPECT_NE(bindError.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << bindError;

    ASSERT_TRUE(service.waitFor("/api/agent/error-report", 1, 10s));
    const auto body = parseJsonStrict(service.requestsTo("/api/agent/error-report")[0].body);
    EXPECT_EQ(body["errorType"], "HTTP_SERVER_ERROR");
    // The report repeats the box's bind error after its own prefix, while its context gives the
    // settings' port 53128 rather than the port being bound.
    EXPECT_EQ(body["message"], "startHTTPServer failed: " + bindError);
    EXPECT_EQ(body["context"], OrderedJson({{"port", 53128}}));
    EXPECT_FALSE(body.contains("stackTrace"));
    // No server-started line follows a failed bind.
    EXPECT_EQ(getRecentLogsText(t.agent).find("HTTP server started"), std::string::npos);
}

// Runs a real first agent and a second one aimed at its port; the second must find it through
// /health, skip the lock and hand over the open-folder request, which the first acts on.
TEST(Startup, ASecondAgentFindsTheFirstThroughItsHealthEndpoint) {
    TestAgent first;
    std::thread ui([&] { runAgent(first.agent, {"agent"}); });
    ASSERT_TRUE(first.desktop.waitUntilInLoop(10s));

    TestAgent second("http://127.0.0.1:9", first.agent.port);
    runAgent(second.agent, {"agent", "zenmara://open-folder"});
    EXPECT_EQ(second.instanceLock.calls, 0);
    EXPECT_NE(getRecentLogsText(second.agent).find("Already running instance detected via HTTP health check"),
              std::string::npos);
    // The first instance received the hand-over and opened its folder.
    EXPECT_NE(getRecentLogsText(first.agent).find("Opening download folder: "), std::string::npos);

    first.desktop.requestQuit();
    ui.join();
}

// A desktop whose bindUiThread throws, raising an exception inside runAgent's main task.
class PanickingDesktop : public testing::FakeDesktop {
public:
    void bindUiThread() override { throw std::logic_error("UI thread unavailable"); }
};

// The agent is built by hand to take the throwing desktop; the exception must become a PANIC
// report with source main, sent before settings load, so instanceId is empty, and before the lock
// is taken, after which runAgent returns.
TEST(Startup, APanicInTheMainTaskIsReportedAndStartupEndsNormally) {
    FakeWebService service;
    service.on("/api/agent/error-report", ScriptedReply{200, {}, "{}"});
    testing::TempDir dir;
    testing::FakeEnvironment env;
    env.vars["LOCALAPPDATA"] = dir.str();
    testing::FakeKnownFolders folders;
    folders.docs = {dir.str() + "/docs", ""};
    testing::FakeToolRunner tools;
    PanickingDesktop desktop;
    testing::FakeCrypto crypto;
    testing::FakeInstanceLock lock;
    testing::FakeAutoStart autoStart;
    testing::FakeShell shell;
    Agent agent(BuildSettings{service.baseUrl(), "zenmara.com", "Zenmara"},
                Platform{env, folders, tools, desktop, crypto, lock, autoStart, shell}, makeSystemHttpTransport(),
                testing::freeLoopbackPort());
    runAgent(agent, {"agent"});
    ASSERT_TRUE(service.waitFor("/api/agent/error-report", 1, 10s));
    const auto body = parseJsonStrict(service.requestsTo("/api/agent/error-report").at(0).body);
    EXPECT_EQ(body["errorType"], "PANIC");
    EXPECT_EQ(body["message"], "Panic in main: UI thread unavailable");
    EXPECT_EQ(body["instanceId"], "");  // settings were not loaded yet
    EXPECT_EQ(lock.calls, 0);
}

}  // namespace
}  // namespace zen
