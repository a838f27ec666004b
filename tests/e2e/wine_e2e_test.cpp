// The real ZenmaraAgent.exe (built with loopback service settings) under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/json.h"
#include "e2e/process.h"
#include "e2e/wine_fixture.h"
#include "fakes/fake_web_service.h"
#include "platform/http.h"
#include "support/fake_platform.h"
#include "support/sockets.h"

namespace zen {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The fake services in the report tests listen on this port. Any other value would leave them
// waiting for reports that go elsewhere.
constexpr std::uint16_t kServicePort = 53190;  // the windows-e2e build's ZENMARA_SERVICE_BASE_URL

// exe, helperExe, appData and windowsExePath come from the WineTest base. helper is only a shorter
// alias for helperExe.
class WineAgent : public e2e::WineTest {
protected:
    const std::string& helper = helperExe;

    // Reads the message box with this caption, checks its text, closes it, and
    // expects the process that showed it to end with status 0.
    void expectBoxThenExit(e2e::Child& child, const std::string& caption, const std::string& textPart) {
        // The helper waits up to 40 seconds for the dialog. The outer 50-second limit leaves time
        // for Wine itself to start before run kills the helper.
        const auto text = e2e::run({"wine", helper, "text", caption, "40"}, 50s);
        EXPECT_EQ(text.status, 0) << "no box captioned " << caption;
        EXPECT_NE(text.output.find(textPart), std::string::npos) << text.output;
        // Dismissing posts IDOK to the box, as if OK were pressed, and only after that can the
        // agent exit.
        EXPECT_EQ(e2e::run({"wine", helper, "dismiss", caption, "10"}, 20s).status, 0);
        EXPECT_EQ(e2e::waitExit(child, 30s), 0);
    }
};

TEST_F(WineAgent, FirstStartWritesSettingsLogAndRunValueAndASecondStartEndsCleanly) {
    // Removing app data forces a true first start, so the config, log and Run value checked below
    // all come from this run.
    fs::remove_all(appData());
    e2e::Child first = e2e::start({"wine", exe});
    ASSERT_TRUE(e2e::waitUntil(
        [&] { return testing::readFile(appData() / "agent_run.log").find("HTTP server started") != std::string::npos; },
        60s))
        << testing::readFile(appData() / "agent_run.log");

    const std::string config = testing::readFile(appData() / "config.json");
    const OrderedJson parsed = parseJsonStrict(config);
    std::vector<std::string> keys;
    for (const auto& [k, v] : parsed.items()) keys.push_back(k);
    // Key order is compared, not only presence, because OrderedJson keeps the order in which the
    // file lists the keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"downloadPath", "autoStart", "showNotifications", "enableLadderSync",
                                              "enableMapSync", "initialMapSync", "serverPort", "instanceId",
                                              "installedReported"}));
    // instanceId must be a lowercase version-4 UUID. The 4 fixes the version, and 8, 9, a or b
    // fixes the variant nibble.
    EXPECT_TRUE(std::regex_match(parsed["instanceId"].get<std::string>(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // The config is written with two-space indent and a Windows path whose backslashes are
    // JSON-escaped. The file has no trailing newline.
    EXPECT_TRUE(config.starts_with("{\n  \"downloadPath\": \"C:\\\\users\\\\"));
    EXPECT_NE(config.back(), '\n');

    const std::string log = testing::readFile(appData() / "agent_run.log");
    // The very first log line carries an HH:MM:SS.mmm timestamp before the start message.
    EXPECT_TRUE(std::regex_search(log, std::regex("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} Agent starting\\.\\.\\.\n")));
    EXPECT_NE(log.find("Config loaded\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(log, std::regex("Mutex created: \\d+\n")));

    // Autostart on Windows is a value under the current user's Run key, holding the quoted Windows
    // path of the executable.
    const auto reg = e2e::run({"wine", "reg", "query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v",
                               "ZenmaraAgent"},
                              30s);
    EXPECT_EQ(reg.status, 0) << reg.output;
    EXPECT_NE(reg.output.find("ZenmaraAgent    REG_SZ    \"" + windowsExePath() + "\""), std::string::npos)
        << reg.output << "\nexpected " << windowsExePath();

    // The website's view of the agent, from Linux over 127.0.0.1:53128.
    const std::string base = "http://127.0.0.1:53128";
    // Only the allowed site origin gets an echoed Access-Control-Allow-Origin. A request without
    // Origin still gets 200. A foreign Origin, or a Host header naming another site, is refused
    // with 403.
    struct Case {
        std::string name;
        HttpHeaders headers;
        int status;
        std::string allowOrigin;
    } cases[] = {
        {"website origin", {{"Origin", "https://www.zenmara.test"}}, 200, "https://www.zenmara.test"},
        {"no origin", {}, 200, ""},
        {"foreign origin", {{"Origin", "https://evil.example"}}, 403, ""},
        {"rebound host name", {{"Host", "evil.example:53128"}}, 403, ""},
    };
    for (const auto& c : cases) {
        HttpRequest req;
        req.url = base + "/health";
        req.headers = c.headers;
        // Requests come from the Linux side over loopback, the way a browser on the same machine
        // would reach the agent.
        const HttpResult r = HttpClient(makeSystemHttpTransport(), 10s).send(req);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
        EXPECT_EQ(r.response->status, c.status) << c.name;
        EXPECT_EQ(headerValue(r.response->headers, "Access-Control-Allow-Origin").value_or(""), c.allowOrigin) << c.name;
        if (c.status == 200) {
            const auto health = parseJsonStrict(r.response->body);
            // Health must report the same instanceId as config.json, which ties the answering
            // server to this run's settings.
            EXPECT_EQ(health["instanceId"], parsed["instanceId"]) << c.name;
            EXPECT_EQ(health["starCraftRunning"], false);
        }
    }

    // The newest replay planted in the prefix's Documents folder.
    const fs::path replays = appData().parent_path().parent_path().parent_path() / "Documents" / "StarCraft" / "Maps" / "Replays";
    // The replays folder is reached three levels above app data, under Documents.
    testing::writeFile(replays / "old.rep", "old replay");
    // old.rep is back-dated two hours, so the choice by modification time is clear even with
    // coarse file times. The newest file sits in a subfolder under a Korean name, so the lookup
    // has to recurse and keep non-ASCII names.
    fs::last_write_time(replays / "old.rep", fs::file_time_type::clock::now() - std::chrono::hours(2));
    testing::writeFile(replays / "2026" / "래더 게임.rep", "newest replay");
    HttpRequest replayReq;
    replayReq.url = base + "/api/latest-replay";
    // This Origin has no www prefix, unlike the health cases, and the request must still succeed.
    replayReq.headers = {{"Origin", "https://zenmara.test"}};
    const HttpResult replay = HttpClient(makeSystemHttpTransport(), 10s).send(replayReq);
    ASSERT_TRUE(replay.ok()) << replay.error;
    const auto replayBody = parseJsonStrict(replay.response->body);
    EXPECT_EQ(replayBody["hasReplay"], true) << replay.response->body;
    EXPECT_EQ(replayBody["fileName"], "래더 게임.rep");
    EXPECT_EQ(replayBody["dataBase64"], "bmV3ZXN0IHJlcGxheQ==");

    // A second start finds the first through /health and says so in a box;
    // dismissing it ends the process with 0.
    e2e::Child second = e2e::start({"wine", exe});
    // The second instance must show the already-running notice in a box, then exit with 0 once the
    // box is dismissed.
    expectBoxThenExit(second, "알림", "Zenmara 에이전트가 이미 실행 중입니다.");
    EXPECT_NE(testing::readFile(appData() / "agent_run.log").find("Already running instance detected via HTTP health check"),
              std::string::npos);

    // A zenmara://open-folder start hands over to the first, which opens its maps folder.
    const auto handOver = e2e::run({"wine", exe, "zenmara://open-folder/"}, 40s);
    EXPECT_EQ(handOver.status, 0);
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            return testing::readFile(appData() / "agent_run.log")
                       .find("Opening download folder: C:\\users\\") != std::string::npos;
        },
        10s))
        << testing::readFile(appData() / "agent_run.log");
    // With a zero limit, waitExit checks once. Nullopt proves the first instance is still running,
    // and waitExit then kills it before the next test.
    EXPECT_FALSE(e2e::waitExit(first, 0ms).has_value());  // the first still runs (and is ended here)
}

TEST_F(WineAgent, DownloadSavesAKoreanNamedMapAndRecordsIt) {
    // A local fake host serves fixed bytes for a single map path.
    fakes::FakeWebService mapHost;
    mapHost.on("/maps/7", fakes::ScriptedReply{200, {}, "SCX-BYTES-7"});
    fs::remove(appData() / "agent_run.log");  // earlier tests' lines would satisfy the wait below
    e2e::Child agent = e2e::start({"wine", exe});
    ASSERT_TRUE(e2e::waitUntil(
        [&] { return testing::readFile(appData() / "agent_run.log").find("HTTP server started") != std::string::npos; },
        60s));

    HttpRequest req;
    req.method = "POST";
    req.url = "http://127.0.0.1:53128/download";
    req.headers = {{"Origin", "https://www.zenmara.test"}, {"Content-Type", "application/json"}};
    // The requested filename contains a colon, which Windows names cannot hold. The response shows
    // it replaced by a hyphen, with .scx appended.
    req.body = Json{{"url", mapHost.baseUrl() + "/maps/7"}, {"filename", "래더 맵: 투혼"}, {"title", "투혼"}}.dump();
    const HttpResult r = HttpClient(makeSystemHttpTransport(), 60s).send(req);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.response->status, 200) << r.response->body;
    const auto body = parseJsonStrict(r.response->body);
    EXPECT_EQ(body["fileName"], "래더 맵- 투혼.scx");
    // The map download itself must send the agent's versioned User-Agent.
    EXPECT_EQ(mapHost.requestsTo("/maps/7").at(0).header("User-Agent"), "ZenmaraAgent/1.1.1");

    const fs::path maps = appData().parent_path().parent_path().parent_path() / "Documents" / "StarCraft" / "Maps" / "Download";
    EXPECT_EQ(testing::readFile(maps / "래더 맵- 투혼.scx"), "SCX-BYTES-7");
    // The download is recorded in the map sync ledger with status duplicate and fileSize 11, the
    // length of the served body SCX-BYTES-7.
    const auto ledger = parseJsonStrict(testing::readFile(appData() / "map_sync_cache.json"));
    ASSERT_TRUE(ledger["items"].contains("래더 맵- 투혼.scx")) << ledger.dump();
    EXPECT_EQ(ledger["items"]["래더 맵- 투혼.scx"]["status"], "duplicate");
    EXPECT_EQ(ledger["items"]["래더 맵- 투혼.scx"]["fileSize"], 11);
    // No temporary download file with this prefix may remain in the folder once the response has
    // arrived.
    for (const auto& entry : fs::directory_iterator(maps)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tarvo_download_"));
    }
}

TEST_F(WineAgent, APortHeldByAnotherProgramGivesTheServerFailureBoxAndReport) {
    // The fake report service listens on the port built into the agent, so the error report
    // reaches it.
    fakes::FakeWebService service(kServicePort);
    service.on("/api/agent/error-report", fakes::ScriptedReply{200, {}, "{}"});
    // Holding the agent's local port makes its HTTP server fail to start. The assertion stops
    // early if something else on the host already holds the port.
    testing::SilentPortHolder holder(53128);
    ASSERT_TRUE(holder.listening()) << "port 53128 is busy";

    e2e::Child agent = e2e::start({"wine", exe});
    // Even after the server failure, the agent must show its failure box and exit with 0 once the
    // box is dismissed.
    expectBoxThenExit(agent, "에이전트 연결 서버 시작 실패", "로컬 연결 포트를 열 수 없습니다.");

    // The report is awaited for up to 10 seconds, and its context must carry the port that could
    // not be opened.
    ASSERT_TRUE(service.waitFor("/api/agent/error-report", 1, 10s));
    const auto body = parseJsonStrict(service.requestsTo("/api/agent/error-report")[0].body);
    EXPECT_EQ(body["errorType"], "HTTP_SERVER_ERROR");
    EXPECT_EQ(body["context"], OrderedJson({{"port", 53128}}));
    EXPECT_TRUE(body["message"].get<std::string>().starts_with("startHTTPServer failed: ")) << body["message"];
}

TEST_F(WineAgent, TestErrorModeDeliversOneReportAndEndsWithStatusZero) {
    fakes::FakeWebService service(kServicePort);
    service.on("/api/agent/error-report", fakes::ScriptedReply{200, {}, "{}"});
    // Elapsed time must fall between 2 and 20 seconds, so the test-error mode neither ends at once
    // nor hangs.
    const auto start = std::chrono::steady_clock::now();
    const auto result = e2e::run({"wine", exe, "--test-error"}, 60s);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_GE(took, 2s);
    EXPECT_LT(took, 20s);

    const auto reports = service.requestsTo("/api/agent/error-report");
    // Exactly one report is allowed, so a retried or duplicated send fails here.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].header("User-Agent"), "ZenmaraAgent/1.1.1");
    EXPECT_EQ(reports[0].header("Content-Type"), "application/json");
    const auto body = parseJsonStrict(reports[0].body);
    EXPECT_EQ(body["errorType"], "TEST_ERROR");
    EXPECT_EQ(body["message"], "테스트 오류 리포트입니다 (커맨드라인 실행).");
    EXPECT_EQ(body["osVersion"], "windows amd64");
    // args holds the Windows path of the executable followed by the flag, as the agent received
    // its command line.
    EXPECT_EQ(body["context"]["args"], OrderedJson({windowsExePath(), "--test-error"}));
    EXPECT_NE(body["stackTrace"].get<std::string>().find("ZenmaraAgent.exe+0x"), std::string::npos);
    // recentLogs must end with the log line for this same report, so the logs are collected after
    // that line is written.
    EXPECT_TRUE(body["recentLogs"].get<std::string>().ends_with(
        "[ERROR-REPORT] [TEST_ERROR] 테스트 오류 리포트입니다 (커맨드라인 실행)."));
}

}  // namespace
}  // namespace zen
