/*
 * Exercises the agent's local HTTP endpoints end to end: the fixture loads config, starts the
 * server on the agent's port, and sends real HTTP requests whose JSON bodies are checked for key
 * order, content type and a trailing newline. A fake web service receives error-report uploads and
 * a fake shell records folder-opening attempts. Replay tests plant files with chosen modification
 * times below the replay folder. Folder-opening tests call openDownloadFolder and handleOpenFolder
 * directly and compare the recorded launch attempts and run-log lines with expected ones.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/config.h"
#include "core/json.h"
#include "core/run_log.h"
#include "fakes/fake_web_service.h"
#include "localapi/handlers.h"
#include "localapi/open_folder.h"
#include "localapi/router.h"
#include "localapi/server.h"
#include "support/fake_platform.h"

namespace zen {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::TestAgent;

// The run log's messages without their time stamps.
std::vector<std::string> logMessages(Agent& agent) {
    // Splits the log text into lines and drops the first 13 characters of each, so every line is
    // taken to start with a stamp of exactly that length; for "aaaaaaaaaaaaaHi\n" the result is
    // {"Hi"}.
    std::vector<std::string> out;
    const std::string text = getRecentLogsText(agent);
    std::size_t start = 0;
    while (start < text.size()) {
        // find returns npos on a last line without a newline, and the min clamps it to the text
        // size so that line is still taken.
        const auto end = std::min(text.find('\n', start), text.size());
        out.push_back(text.substr(start + 13, end - start - 13));
        start = end + 1;
    }
    return out;
}

// service is declared before t, so it is already constructed when t is built from
// service.baseUrl().
class EndpointTest : public ::testing::Test {
protected:
    fakes::FakeWebService service;
    TestAgent t{service.baseUrl()};
    std::string base;

    void SetUp() override {
        // Every error report from any test is answered with 200 and an empty JSON object, so
        // uploads succeed.
        service.on("/api/agent/error-report", fakes::ScriptedReply{200, {}, "{}"});
        loadConfig(t.agent);
        // An empty string means the server started; base is built afterwards from the port held in
        // t.agent.
        ASSERT_EQ(startHTTPServer(t.agent), "");
        base = "http://127.0.0.1:" + std::to_string(t.agent.port);
    }

    // Sends through the system transport with a 10-second limit; a POST carries a JSON content
    // type but no body.
    HttpResult call(const std::string& method, const std::string& path) {
        HttpRequest req;
        req.method = method;
        req.url = base + path;
        if (method == "POST") req.headers = {{"Content-Type", "application/json"}};
        return HttpClient(makeSystemHttpTransport(), 10s).send(req);
    }
    // Checks the shape shared by every JSON endpoint before parsing strictly; a failed check is
    // recorded but parsing still runs.
    OrderedJson json(const HttpResult& r) {
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(headerValue(r.response->headers, "Content-Type"), "application/json; charset=utf-8");
        EXPECT_TRUE(r.response->body.ends_with("}\n"));
        return parseJsonStrict(r.response->body);
    }
    fs::path replays() const { return t.dir.path() / "docs" / "StarCraft" / "Maps" / "Replays"; }
    // The modification time set here is what the latest-replay search compares, so it must come
    // after the write.
    void plant(const fs::path& p, const std::string& content, fs::file_time_type time) {
        testing::writeFile(p, content);
        fs::last_write_time(p, time);
    }
};

TEST_F(EndpointTest, HealthHasExactlyItsElevenKeys) {
    {
        // Holding the config write lock pins DownloadPath and ladder sync to known values before
        // the first request.
        std::unique_lock<std::shared_mutex> lock(t.agent.configLock);
        t.agent.config.DownloadPath = "";
        t.agent.config.EnableLadderSync = false;
    }
    const auto body = json(call("GET", "/api/health"));
    std::vector<std::string> keys;
    for (const auto& [k, v] : body.items()) keys.push_back(k);
    // OrderedJson keeps the order the server wrote, so this also asserts that the keys come out
    // alphabetically.
    EXPECT_EQ(keys, (std::vector<std::string>{"agent", "downloadPath", "enableLadderSync", "instanceId", "ladderSyncChunks",
                                              "ladderSyncEntries", "ladderSyncLastStatus", "ladderSyncLastTime", "ok",
                                              "starCraftRunning", "version"}));
    EXPECT_EQ(body["ok"], true);
    EXPECT_EQ(body["agent"], "ZenmaraAgent");
    EXPECT_EQ(body["version"], "1.1.1");
    EXPECT_EQ(body["downloadPath"], "");
    EXPECT_EQ(body["enableLadderSync"], false);
    EXPECT_EQ(body["starCraftRunning"], false);
    EXPECT_EQ(body["ladderSyncChunks"], 0);
    EXPECT_EQ(body["ladderSyncLastTime"], "");

    {
        // The ladder counters are set under ladderSyncLock, and the next reply must reflect them.
        std::unique_lock<std::shared_mutex> lock(t.agent.ladderSyncLock);
        t.agent.ladderSyncChunks = 3;
        t.agent.ladderSyncEntries = 600;
        t.agent.ladderSyncLastTime = std::chrono::system_clock::now();
        t.agent.ladderSyncLastStatus = "ok <3>";
    }
    // A POST to the path without the /api prefix returns the same health body.
    const auto after = json(call("POST", "/health"));
    EXPECT_EQ(after["ladderSyncChunks"], 3);
    EXPECT_EQ(after["ladderSyncEntries"], 600);
    // Only the length is checked: the last-sync time is formatted as 19 characters, whatever the
    // clock reads.
    EXPECT_EQ(after["ladderSyncLastTime"].get<std::string>().size(), 19u);
    EXPECT_EQ(after["ladderSyncLastStatus"], "ok <3>");
}

TEST_F(EndpointTest, LatestReplayIsTheNewestAnywhereBelowTheReplayFolder) {
    // Before any file is planted the reply is just hasReplay false and ok true.
    EXPECT_EQ(json(call("GET", "/latest-replay")), OrderedJson::parse(R"({"hasReplay":false,"ok":true})"));

    // Times are one hour apart, so newest.rep, two levels deep, is newer than both top-level
    // replays.
    const auto now = fs::file_time_type::clock::now();
    plant(replays() / "old.rep", "old", now - 3h);
    // LastReplay.REP is older than newest.rep, so the outcome does not depend on whether the
    // upper-case extension matches.
    plant(replays() / "LastReplay.REP", "upper", now - 2h);
    // Six bytes with an embedded zero, built with an explicit length so the string does not stop
    // there; fileSize must then be 6.
    plant(replays() / "2026" / "deep" / "newest.rep", std::string("\x00\xff\x10rep", 6), now - 1h);
    // game.rep.bak is the newest file overall, so the expected answer shows a name that merely
    // contains .rep is not taken.
    plant(replays() / "game.rep.bak", "not a replay", now);
    // A directory named folder.rep holding the newest file shows directories are not taken as
    // replays.
    fs::create_directories(replays() / "folder.rep");
    plant(replays() / "folder.rep" / "notes.txt", "x", now);

    const auto body = json(call("GET", "/api/latest-replay"));
    EXPECT_EQ(body["hasReplay"], true);
    EXPECT_EQ(body["fileName"], "newest.rep");
    EXPECT_EQ(body["fileSize"], 6);
    EXPECT_EQ(body["dataBase64"], "AP8QcmVw");
    EXPECT_EQ(body["lastModified"].get<std::string>().size(), 19u);
}

TEST_F(EndpointTest, LatestReplayTieGoesToTheFirstInWalkingOrder) {
    // All three files share one time, so the pick rests on walk order alone; z.rep winning means a
    // later equal time never replaces the current best.
    const auto when = fs::file_time_type::clock::now() - 1h;
    plant(replays() / "b.rep", "b", when);
    plant(replays() / "a" / "z.rep", "a/z", when);  // folder "a" is walked before file "b.rep"
    plant(replays() / "c.rep", "c", when);
    EXPECT_EQ(json(call("GET", "/latest-replay"))["fileName"], "z.rep");
}

TEST_F(EndpointTest, LatestReplayWithoutDocumentsFolderHasNoReplay) {
    // An empty documents path with an error message gives the plain no-replay answer rather than
    // an error reply.
    t.folders.docs = {"", "Windows Documents folder unavailable: 80004005"};
    EXPECT_EQ(json(call("GET", "/latest-replay")), OrderedJson::parse(R"({"hasReplay":false,"ok":true})"));
}

TEST_F(EndpointTest, TestErrorSendsOneReportNamingItsPath) {
    const auto body = json(call("POST", "/api/test-error"));
    EXPECT_EQ(body["message"], "테스트 오류 리포트가 성공적으로 전송되었습니다. 관리자 페이지에서 확인하실 수 있습니다.");
    // Waits up to 10 seconds for the fake service to receive one report before reading it.
    ASSERT_TRUE(service.waitFor("/api/agent/error-report", 1, 10s));
    const auto report = parseJsonStrict(service.requestsTo("/api/agent/error-report")[0].body);
    EXPECT_EQ(report["errorType"], "TEST_ERROR");
    EXPECT_EQ(report["message"], "테스트 오류 리포트입니다. 에이전트와 서버 간 오류 전송 파이프라인이 정상 작동합니다.");
    EXPECT_EQ(report["context"]["path"], "/api/test-error");
    EXPECT_EQ(report["context"]["source"], "manual_test_trigger");
    // The timestamp must be an ISO-style date and time ending in Z or a signed hours:minutes
    // offset.
    EXPECT_TRUE(std::regex_match(report["context"]["timestamp"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")));
    EXPECT_FALSE(report["stackTrace"].get<std::string>().empty());
}

// Calls the handler directly with an unreachable service address; the reply is still 200 with the
// success message, so the message does not depend on the upload.
TEST(TestErrorEndpoint, SaysSentEvenWhenTheServiceIsUnreachable) {
    TestAgent t("http://127.0.0.1:9");
    LocalRequest req;
    req.method = "GET";
    req.path = "/test-error";
    LocalReply reply;
    handleTestError(t.agent, req, reply);
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("성공적으로 전송되었습니다"), std::string::npos);
}

// Each case makes one more way fail: a non-empty launch error skips the unelevated explorer, a
// ShellExecuteW value of 32 or below counts as failure as the Windows API defines (42 stops there,
// 2 and 32 fall through), and startWorks decides explorer.exe before cmd.exe is tried.
TEST(OpenFolder, TriesFourWaysInOrderAndLogsTheTrail) {
    struct Case {
        std::string name;
        ExplorerLaunch launch;
        long shellExecute;
        bool startWorks;
        std::vector<std::string> ways;   // what was tried
        std::vector<std::string> lines;  // log lines after "Opening download folder: …"
    } cases[] = {
        {"unelevated shell", {"", 4242}, 42, true, {"explorer-token"},
         {"Unelevated explorer launched for %F (PID: 4242)", "Successfully opened folder via unelevated shell token"}},
        {"ShellExecuteW", {"explorer not found in session 1", 0}, 42, true, {"explorer-token", "ShellExecuteW"},
         {"launchUnelevatedExplorer fallback: explorer not found in session 1", "Opened folder via ShellExecuteW (ret: 42)"}},
        {"explorer.exe child", {"OpenProcess failed: Access is denied.", 0}, 2, true,
         {"explorer-token", "ShellExecuteW", "explorer.exe"},
         {"launchUnelevatedExplorer fallback: OpenProcess failed: Access is denied.",
          "Opened folder by starting explorer.exe as a child process"}},
        {"cmd start", {"x", 0}, 32, false, {"explorer-token", "ShellExecuteW", "explorer.exe", "cmd.exe"},
         {"launchUnelevatedExplorer fallback: x", "Opened folder via cmd start fallback"}},
    };
    for (const auto& c : cases) {
        TestAgent t;
        const std::string folder = (t.dir.path() / "My Maps" / "Download").string();
        {
            std::unique_lock<std::shared_mutex> lock(t.agent.configLock);
            // The setting holds a "." segment and a trailing separator; the folder must be created
            // and every call must receive the cleaned path.
            t.agent.config.DownloadPath = (t.dir.path() / "My Maps" / "." / "Download" / "").string();
        }
        t.shell.launch = c.launch;
        t.shell.shellExecuteResult = c.shellExecute;
        t.shell.startResult = c.startWorks;
        openDownloadFolder(t.agent);

        EXPECT_TRUE(fs::is_directory(folder)) << c.name;
        const auto calls = t.shell.recorded();
        std::vector<std::string> ways;
        for (const auto& call : calls) ways.push_back(call.program);
        EXPECT_EQ(ways, c.ways) << c.name;
        for (const auto& call : calls) {
            if (call.program == "cmd.exe") {
                // cmd.exe gets the empty title argument before the folder so start does not take
                // the path as a window title.
                EXPECT_EQ(call.args, (std::vector<std::string>{"/C", "start", "", folder}));
            } else {
                EXPECT_EQ(call.args, std::vector<std::string>{folder}) << c.name;  // the cleaned path each time
            }
        }
        std::vector<std::string> expected = {"Opening download folder: " + folder};
        for (std::string line : c.lines) {
            // %F in an expected line is replaced by the cleaned folder path before comparing.
            if (auto at = line.find("%F"); at != std::string::npos) line.replace(at, 2, folder);
            expected.push_back(line);
        }
        EXPECT_EQ(logMessages(t.agent), expected) << c.name;
    }
}

// With no download path set, the handler replies ok yet makes no shell call and writes no log
// line.
TEST(OpenFolder, AnEmptySettingDoesNothingAndTheEndpointStillSaysOk) {
    TestAgent t;
    LocalRequest req;
    LocalReply reply;
    handleOpenFolder(t.agent, req, reply);
    EXPECT_EQ(reply.body, "{\"ok\":true}\n");
    EXPECT_TRUE(t.shell.recorded().empty());
    EXPECT_TRUE(logMessages(t.agent).empty());
}

}  // namespace
}  // namespace zen
