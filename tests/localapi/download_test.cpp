/*
 * Tests the map download path. sanitizeFileName, getUniqueFilePath and calculateMD5 are tested as
 * units. DownloadTest starts the agent's local HTTP server and posts JSON to the download routes,
 * with mapHost serving the map bytes and service receiving error reports and telemetry. A single
 * download answers after the file is saved, names it by sanitizing and numbering, keeps an
 * identical existing file and writes a ledger record. A batch answers at once, works in the
 * background, replaces same-named files, shows progress balloons and writes no ledger records.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "core/client_identity.h"
#include "core/config.h"
#include "core/json.h"
#include "fakes/fake_web_service.h"
#include "localapi/download.h"
#include "localapi/server.h"
#include "mapsync/ledger.h"
#include "support/fake_platform.h"

namespace zen {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fakes::ScriptedReply;
using testing::TestAgent;

// ':' becomes '-', while other reserved characters, slashes and control characters are dropped.
// Runs of spaces shrink to one, and leading or trailing dots, blanks and ideographic spaces are
// trimmed. An empty result becomes "map". ".scx" is added unless the name already ends in .scx or
// .scm in any case, so "maps.zip" gains it. A device name like CON only gains the extension.
TEST(SanitizeFileName, MakesSafeMapNames) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", "map.scx"},
        {"   \t ", "map.scx"},
        {"Big Game Hunters", "Big Game Hunters.scx"},
        {"a:b", "a-b.scx"},
        {"My Map.SCM", "My Map.SCM"},
        {"maps.zip", "maps.zip.scx"},
        {"  ..  ", "map.scx"},
        {". . .", "map.scx"},
        {"x/y\\z", "xyz.scx"},
        {"<a>|\"b\"?*", "ab.scx"},
        {"tab\tnew\nline\x7f.scx", "tabnewline.scx"},
        {"a\xC2\x85" "b.scx", "ab.scx"},     // U+0085 is a control character
        {"many     spaces.scx", "many spaces.scx"},
        {"\xE3\x80\x80" "래더 맵" "\xE3\x80\x80", "래더 맵.scx"},  // ideographic spaces trimmed
        {"..hidden.scx..", "hidden.scx"},
        {"../../etc/passwd", "etcpasswd.scx"},
        {"CON", "CON.scx"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizeFileName(c.in), c.out) << c.in;
}

// The part before the extension is cut to 140 bytes: 196 'a's become 140, and ".scx" is kept.
TEST(SanitizeFileName, CutsLongNamesWithoutSplittingACharacter) {
    const std::string ascii = std::string(196, 'a') + ".scx";  // 200 bytes
    EXPECT_EQ(sanitizeFileName(ascii), std::string(140, 'a') + ".scx");
    // 70 three-byte letters = 210 bytes; 140 bytes would end inside the 47th letter.
    std::string korean;
    for (int i = 0; i < 70; ++i) korean += "맵";
    const std::string out = sanitizeFileName(korean + ".scm");
    std::string expected;
    // 46 letters make 138 bytes, the last whole letter that fits in 140.
    for (int i = 0; i < 46; ++i) expected += "맵";
    EXPECT_EQ(out, expected + ".scm");
}

// Returns the first name not on disk among the plain name, "name (1)", "name (2)" and so on, with
// the number placed before the extension. The path joins the folder and name with '/'.
TEST(UniqueFilePath, TakesTheFirstFreeNumberedName) {
    testing::TempDir dir;
    const std::string folder = dir.str();
    EXPECT_EQ(getUniqueFilePath(folder, "map.scx").name, "map.scx");
    testing::writeFile(dir.path() / "map.scx", "1");
    EXPECT_EQ(getUniqueFilePath(folder, "map.scx").name, "map (1).scx");
    testing::writeFile(dir.path() / "map (1).scx", "2");
    const UniquePath next = getUniqueFilePath(folder, "map.scx");
    EXPECT_EQ(next.name, "map (2).scx");
    EXPECT_EQ(next.path, folder + "/map (2).scx");
    testing::writeFile(dir.path() / "noext", "x");
    // With no extension, the number goes at the end.
    EXPECT_EQ(getUniqueFilePath(folder, "noext").name, "noext (1)");
}

// When the plain name and all kMaxNameTries numbered names exist, the path is empty and the error
// names the tries.
TEST(UniqueFilePath, GivesUpAfterTheLimit) {
    testing::TempDir dir;
    testing::writeFile(dir.path() / "m.scx", "x");
    for (int n = 1; n <= kMaxNameTries; ++n) testing::writeFile(dir.path() / ("m (" + std::to_string(n) + ").scx"), "");
    const UniquePath r = getUniqueFilePath(dir.str(), "m.scx");
    EXPECT_EQ(r.path, "");
    EXPECT_NE(r.error.find("after 10000 tries"), std::string::npos);
    testing::writeFile(dir.path() / "free.scx", "");
    // The limit applies to each base name separately; another name still starts at (1).
    EXPECT_EQ(getUniqueFilePath(dir.str(), "free.scx").name, "free (1).scx");
}

TEST(Md5, DigestsFilesInPieces) {
    testing::TempDir dir;
    testing::writeFile(dir.path() / "abc", "abc");
    // 200000 bytes, so the digest has to be built over several reads.
    testing::writeFile(dir.path() / "big", std::string(200000, 'z'));
    EXPECT_EQ(calculateMD5((dir.path() / "abc").string()).hex, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(calculateMD5((dir.path() / "big").string()).hex.size(), 32u);
    // A missing file is reported through the error text, not through the hex field.
    EXPECT_FALSE(calculateMD5((dir.path() / "missing").string()).error.empty());
}

class DownloadTest : public ::testing::Test {
protected:
    // Receives the agent's error reports and telemetry; the agent is pointed at it by t.
    fakes::FakeWebService service;  // web service (reports, telemetry)
    // Serves the map bytes that the agent downloads.
    fakes::FakeWebService mapHost;
    TestAgent t{service.baseUrl()};
    std::string base;
    fs::path maps;

    // The report and telemetry replies are registered before anything can send them. Identity,
    // config and ledger are loaded before the server starts, and the config supplies the maps
    // folder read below under the shared lock.
    void SetUp() override {
        service.on("/api/agent/error-report", ScriptedReply{200, {}, "{}"});
        service.on("/api/agent/telemetry", ScriptedReply{200, {}, "{}"});
        installClientIdentity(t.agent);
        loadConfig(t.agent);
        loadMapSyncCache(t.agent);
        {
            std::shared_lock<std::shared_mutex> lock(t.agent.configLock);
            maps = t.agent.config.DownloadPath;
        }
        // An empty string means the server started, and agent.port then holds its port.
        ASSERT_EQ(startHTTPServer(t.agent), "");
        base = "http://127.0.0.1:" + std::to_string(t.agent.port);
    }
    // Every download, failed ones included, must remove its temporary file.
    void TearDown() override { EXPECT_EQ(tempFiles(), 0) << "a .tarvo_download_ file was left"; }

    int tempFiles() const {
        int n = 0;
        std::error_code ec;
        // The error_code form makes a missing folder count as 0 instead of throwing.
        for (fs::directory_iterator it(maps, ec), end; !ec && it != end; it.increment(ec)) {
            n += it->path().filename().string().starts_with(".tarvo_download_");
        }
        return n;
    }
    std::set<std::string> files() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(maps)) out.insert(e.path().filename().string());
        return out;
    }
    // Sends a real loopback request with a web page Origin header, waiting at most 30 seconds.
    HttpResult post(const std::string& path, const std::string& body, const std::string& method = "POST") {
        HttpRequest req;
        req.method = method;
        req.url = base + path;
        req.headers = {{"Content-Type", "application/json"}, {"Origin", "https://www.zenmara.com"}};
        req.body = body;
        return HttpClient(makeSystemHttpTransport(), 30s).send(req);
    }
    HttpResult download(const std::string& mapPath, const std::string& filename, const std::string& title = "") {
        return post("/download", Json{{"url", mapHost.baseUrl() + mapPath}, {"filename", filename}, {"title", title}}.dump());
    }
    std::vector<OrderedJson> reports() {
        std::vector<OrderedJson> out;
        for (const auto& r : service.requestsTo("/api/agent/error-report")) out.push_back(parseJsonStrict(r.body));
        return out;
    }
};

TEST_F(DownloadTest, RefusesWrongMethodsAndBodies) {
    // Each case gives a method and body with the status and message expected back.
    struct Case {
        std::string method;
        std::string body;
        int status;
        std::string message;
    } cases[] = {
        {"GET", "", 405, "Method not allowed"},
        {"PUT", R"({"url":"http://x/"})", 405, "Method not allowed"},
        {"POST", "", 400, "url is required"},
        {"POST", "not json", 400, "url is required"},
        {"POST", R"({"url":""})", 400, "url is required"},
        {"POST", R"({"url":5})", 400, "url is required"},
        {"POST", R"([{"url":"http://x/"}])", 400, "url is required"},
    };
    // Every refusal is a JSON object plus a trailing newline, sent as plain text. Both wrong
    // methods give 405. A body that isn't an object with a non-empty string url gives 400, even
    // for a JSON array.
    for (const auto& c : cases) {
        const HttpResult r = post("/api/download", c.body, c.method);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.response->status, c.status) << c.method << " " << c.body;
        EXPECT_EQ(r.response->body, Json({{"message", c.message}, {"ok", false}}).dump() + "\n");
        EXPECT_EQ(headerValue(r.response->headers, "Content-Type"), "text/plain; charset=utf-8");
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(DownloadTest, SavesANewMapRecordsItAndTellsTheUser) {
    mapHost.on("/maps/42", ScriptedReply{200, {}, "MAPDATA-42"});
    // The first JSON value counts and keys match in any case; trailing text is ignored.
    const HttpResult r = post("/download", R"({"URL":")" + mapHost.baseUrl() + R"(/maps/42","Title":"Big Game Hunters"} trailing)");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.response->status, 200) << r.response->body;
    const auto body = parseJsonStrict(r.response->body);
    EXPECT_EQ(body["fileName"], "Big Game Hunters.scx");
    EXPECT_EQ(body["filePath"], (maps / "Big Game Hunters.scx").string());
    EXPECT_EQ(body["fileSize"], 10);
    EXPECT_EQ(testing::readFile(maps / "Big Game Hunters.scx"), "MAPDATA-42");
    EXPECT_EQ(mapHost.requestsTo("/maps/42")[0].header("User-Agent"), "ZenmaraAgent/1.1.1");

    const auto ledger = decodeMapSyncCache(testing::readFile(t.appDir() / "map_sync_cache.json"));
    ASSERT_TRUE(ledger);
    // Ledger keys are lower-cased file names, while RelPath keeps the saved spelling.
    const MapSyncItem& rec = ledger->Items.at("big game hunters.scx");
    EXPECT_EQ(rec.RelPath, "Big Game Hunters.scx");
    EXPECT_EQ(rec.Status, "duplicate");
    EXPECT_EQ(rec.Message, "Zenmara 다운로드 맵");
    EXPECT_EQ(rec.FileSize, 10);
    // Compares the file's write time, converted to the system clock, in whole seconds.
    EXPECT_EQ(rec.ModTime, std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::file_clock::to_sys(fs::last_write_time(maps / "Big Game Hunters.scx")).time_since_epoch())
                               .count());

    // The balloon and telemetry are sent after the reply, so both are awaited.
    ASSERT_TRUE(t.desktop.waitForBalloons(1, 5s));
    EXPECT_EQ(t.desktop.recordedBalloons()[0],
              std::make_pair(std::string("맵 다운로드 완료"), std::string("Big Game Hunters.scx\nStarCraft 맵 폴더에 저장되었습니다.")));
    ASSERT_TRUE(service.waitFor("/api/agent/telemetry", 1, 5s));
    const auto event = parseJsonStrict(service.requestsTo("/api/agent/telemetry")[0].body);
    EXPECT_EQ(event["eventType"], "map_download");
    EXPECT_EQ(event["details"], OrderedJson({{"filename", "Big Game Hunters.scx"}, {"title", "Big Game Hunters"}}));
}

TEST_F(DownloadTest, KeepsAnIdenticalMapAndNumbersADifferentOne) {
    mapHost.on("/a", ScriptedReply{200, {}, "AAAA"});
    mapHost.on("/b", ScriptedReply{200, {}, "BBBBBB"});
    mapHost.on("/c", ScriptedReply{200, {}, "CC"});
    // With both the filename and title empty, the name falls back to map.scx.
    ASSERT_EQ(download("/a", "").response->status, 200);  // both names empty: map.scx
    const std::string ledgerBefore = testing::readFile(t.appDir() / "map_sync_cache.json");

    // "map" sanitizes to map.scx with the same four bytes, so no file is added, the ledger bytes
    // stay the same, and one of the two balloons reports the kept file.
    const auto same = parseJsonStrict(download("/a", "map").response->body);
    EXPECT_EQ(same["fileName"], "map.scx");
    EXPECT_EQ(same["filePath"], (maps / "map.scx").string());
    EXPECT_EQ(same["fileSize"], 4);
    EXPECT_EQ(files(), (std::set<std::string>{"map.scx"}));
    EXPECT_EQ(testing::readFile(t.appDir() / "map_sync_cache.json"), ledgerBefore);
    ASSERT_TRUE(t.desktop.waitForBalloons(2, 5s));
    bool keptBalloon = false;
    for (const auto& [title, text] : t.desktop.recordedBalloons()) keptBalloon |= text == "map.scx\n(기존 동일 맵이 유지되었습니다)";
    EXPECT_TRUE(keptBalloon);

    // Different bytes under a taken name get the next free number.
    EXPECT_EQ(parseJsonStrict(download("/b", "map.scx").response->body)["fileName"], "map (1).scx");
    EXPECT_EQ(parseJsonStrict(download("/c", "map.scx").response->body)["fileName"], "map (2).scx");
    // The same map again is compared with map.scx only, so it gets another number.
    EXPECT_EQ(parseJsonStrict(download("/b", "map.scx").response->body)["fileName"], "map (3).scx");
    EXPECT_EQ(testing::readFile(maps / "map.scx"), "AAAA");
    EXPECT_EQ(testing::readFile(maps / "map (1).scx"), "BBBBBB");
}

TEST_F(DownloadTest, FailedFetchesAreReportedAndLeaveNothingBehind) {
    mapHost.on("/missing", ScriptedReply{404, {}, "no"});
    mapHost.on("/to-file", ScriptedReply{302, {{"Location", "file:///etc/passwd"}}, ""});
    // Each hop redirects to the next, so /loop0 reaches /loop12 only after 12 redirects, past the
    // stop at 10.
    for (int i = 0; i <= 11; ++i) {
        mapHost.on("/loop" + std::to_string(i), ScriptedReply{302, {{"Location", "/loop" + std::to_string(i + 1)}}, ""});
    }
    mapHost.on("/loop12", ScriptedReply{200, {}, "too far"});
    ScriptedReply cut{200, {}, std::string(50000, 'x')};
    // The connection closes after 1000 of the 50000 bytes, so this fails while saving and gives
    // 500 rather than 502.
    cut.cutAfter = 1000;
    mapHost.on("/cut", cut);

    struct Case {
        std::string url;
        int status;
        std::string message;
        std::string reportPrefix;
    } cases[] = {
        {mapHost.baseUrl() + "/missing", 502, "Download request failed", "Map download GET failed: HTTP status 404"},
        {mapHost.baseUrl() + "/to-file", 502, "Download request failed", "Map download GET failed: redirect to an unsupported URL"},
        {"file:///etc/passwd", 502, "Download request failed", "Map download GET failed: unsupported URL"},
        {mapHost.baseUrl() + "/loop0", 502, "Download request failed", "Map download GET failed: stopped after 10 redirects"},
        {mapHost.baseUrl() + "/cut", 500, "Failed to save stream", "Failed to write map stream: "},
        {"http://127.0.0.1:9/refused", 502, "Download request failed", "Map download GET failed: "},
    };
    // The service keeps every request, so the expected report count grows by one per case.
    std::size_t n = 0;
    for (const auto& c : cases) {
        const HttpResult r = post("/download", Json{{"url", c.url}, {"filename", "wished:name"}}.dump());
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.response->status, c.status) << c.url;
        EXPECT_EQ(parseJsonStrict(r.response->body)["message"], c.message) << c.url;
        ASSERT_TRUE(service.waitFor("/api/agent/error-report", ++n, 10s)) << c.url;
        const auto report = reports().back();
        EXPECT_EQ(report["errorType"], "MAP_DOWNLOAD_ERROR");
        EXPECT_TRUE(report["message"].get<std::string>().starts_with(c.reportPrefix)) << report["message"];
        // The context carries the raw wished file name, not the sanitized one.
        EXPECT_EQ(report["context"], OrderedJson({{"filename", "wished:name"}, {"url", c.url}}));
        EXPECT_FALSE(report.contains("stackTrace"));
        EXPECT_TRUE(files().empty()) << c.url;
    }
}

// An empty maps folder setting is refused with 500 before the map host is even asked. The batch
// route refuses it too.
TEST_F(DownloadTest, AnEmptyMapsFolderSettingIsRefusedBeforeAnythingIsWritten) {
    mapHost.on("/a", ScriptedReply{200, {}, "A"});
    {
        std::unique_lock<std::shared_mutex> lock(t.agent.configLock);
        t.agent.config.DownloadPath = "";
    }
    const HttpResult r = download("/a", "x");
    EXPECT_EQ(r.response->status, 500);
    EXPECT_NE(parseJsonStrict(r.response->body)["message"].get<std::string>().find("저장 폴더"), std::string::npos);
    EXPECT_TRUE(mapHost.requestsTo("/a").empty());
    EXPECT_EQ(post("/batch-download", R"({"maps":[{"url":"http://x/"}]})").response->status, 500);
}

TEST_F(DownloadTest, ANameWithNoFreeNumberLeftIsRefusedAndLeavesNothing) {
    mapHost.on("/new", ScriptedReply{200, {}, "NEW CONTENT"});
    testing::writeFile(maps / "m.scx", "old");
    for (int n = 1; n <= kMaxNameTries; ++n) testing::writeFile(maps / ("m (" + std::to_string(n) + ").scx"), "");
    // "m" sanitizes to m.scx, whose content differs from the new map, and every number is taken,
    // so the download ends with 500.
    const HttpResult r = download("/new", "m");
    ASSERT_EQ(r.response->status, 500);
    EXPECT_EQ(parseJsonStrict(r.response->body)["message"], "같은 이름의 맵 파일이 너무 많아 새 파일 이름을 정하지 못했습니다.");
    // Only the files written before the request remain: no new file and no temporary one.
    EXPECT_EQ(files().size(), static_cast<std::size_t>(kMaxNameTries + 1));
    EXPECT_EQ(testing::readFile(maps / "m.scx"), "old");
}

TEST_F(DownloadTest, TwentyConcurrentDownloadsUnderOneNameEndAsTwentyFiles) {
    for (int i = 0; i < 20; ++i) {
        // The replies stream in 4096-byte chunks with 2 ms gaps, so the twenty transfers overlap
        // while picking names under "Arena".
        ScriptedReply slowish{200, {}, "content-" + std::to_string(i) + std::string(20000, 'x')};
        slowish.chunkSize = 4096;
        slowish.chunkDelay = 2ms;
        mapHost.on("/m" + std::to_string(i), slowish);
    }
    std::vector<std::thread> clients;
    std::vector<int> statuses(20);
    for (int i = 0; i < 20; ++i) {
        clients.emplace_back([&, i] { statuses[i] = download("/m" + std::to_string(i), "Arena").response->status; });
    }
    for (auto& c : clients) c.join();
    for (int s : statuses) EXPECT_EQ(s, 200);
    std::set<std::string> contents;
    // The first 11 bytes, "content-" plus the index, differ for every reply, so 20 distinct
    // prefixes show no file was overwritten.
    for (const auto& name : files()) contents.insert(testing::readFile(maps / name).substr(0, 11));
    EXPECT_EQ(files().size(), 20u);
    EXPECT_EQ(contents.size(), 20u);  // nobody replaced anybody's file
}

class BatchTest : public DownloadTest {
protected:
    std::string batchBody(const std::vector<std::pair<std::string, std::string>>& entries) {
        Json maps = Json::array();
        // An empty path gives an empty url, an entry that fails.
        for (const auto& [path, name] : entries) maps.push_back({{"url", path.empty() ? "" : mapHost.baseUrl() + path}, {"filename", name}});
        return Json{{"maps", maps}}.dump();
    }
    // Waits for the final balloon and returns every balloon text.
    std::vector<std::string> runBatch(const std::string& body, std::size_t expectedBalloons) {
        const HttpResult r = post("/batch-download", body);
        EXPECT_EQ(r.response->status, 200);
        EXPECT_TRUE(t.desktop.waitForBalloons(expectedBalloons, 20s));
        std::vector<std::string> texts;
        for (const auto& [title, text] : t.desktop.recordedBalloons()) texts.push_back(title + "|" + text);
        return texts;
    }
};

TEST_F(BatchTest, AnswersAtOnceAndRefusesEmptyBatches) {
    ScriptedReply slow{200, {}, "S"};
    slow.delay = 1500ms;
    mapHost.on("/slow", slow);
    // Each body lacks an array of objects under "maps"; the array with a number entry is refused
    // too.
    for (const char* body : {R"({"maps":[]})", R"({})", "nonsense", R"({"maps":[1]})", R"({"maps":"x"})"}) {
        const HttpResult r = post("/batch-download", body);
        EXPECT_EQ(r.response->status, 400) << body;
        EXPECT_EQ(parseJsonStrict(r.response->body)["message"], "maps array is required");
    }
    EXPECT_EQ(post("/batch-download", "", "GET").response->status, 405);
    const auto start = std::chrono::steady_clock::now();
    const HttpResult r = post("/api/batch-download", batchBody({{"/slow", "s"}}));
    // The only map takes 1.5 s, so an answer in under 1 s shows that the batch runs after the
    // reply.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(parseJsonStrict(r.response->body), OrderedJson::parse(R"({"count":1,"message":"Batch download started","ok":true})"));
    // Three balloons (start, [1 / 1], done) show that the background work finished before
    // teardown.
    t.desktop.waitForBalloons(3, 10s);
}

// A progress balloon shows for a position, counted over all entries, that is a multiple of 5 or
// the last one, and only when that entry was saved. In case three, position 5 failed, so only the
// start and done balloons appear. The empty url at position 3 counts as a failure.
TEST_F(BatchTest, NotificationsCountPositionsOfSuccessfulEntries) {
    mapHost.on("/ok", ScriptedReply{200, {}, "OK"});
    mapHost.on("/bad", ScriptedReply{404, {}, ""});
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> balloons;
        int success;
    } cases[] = {
        {std::vector<std::string>(12, "/ok"),
         {"맵 일괄 다운로드 시작|총 12개의 맵을 다운로드합니다.", "맵 일괄 다운로드 진행중|[5 / 12] 맵 다운로드 완료",
          "맵 일괄 다운로드 진행중|[10 / 12] 맵 다운로드 완료", "맵 일괄 다운로드 진행중|[12 / 12] 맵 다운로드 완료",
          "맵 일괄 다운로드 완료|총 12개 중 12개 맵이 저장되었습니다."},
         12},
        {{"/ok", "/bad", "/ok"},
         {"맵 일괄 다운로드 시작|총 3개의 맵을 다운로드합니다.", "맵 일괄 다운로드 진행중|[3 / 3] 맵 다운로드 완료",
          "맵 일괄 다운로드 완료|총 3개 중 2개 맵이 저장되었습니다."},
         2},
        {{"/ok", "/ok", "", "/ok", "/bad"},
         {"맵 일괄 다운로드 시작|총 5개의 맵을 다운로드합니다.", "맵 일괄 다운로드 완료|총 5개 중 3개 맵이 저장되었습니다."},
         3},
    };
    for (const auto& c : cases) {
        // A fresh agent and server per case, so balloon lists start empty.
        TestAgent fresh(service.baseUrl());
        loadConfig(fresh.agent);
        ASSERT_EQ(startHTTPServer(fresh.agent), "");
        // The service is shared, so telemetry is counted from what was already there.
        const auto before = service.requestsTo("/api/agent/telemetry").size();
        std::vector<std::pair<std::string, std::string>> entries;
        for (std::size_t i = 0; i < c.paths.size(); ++i) entries.emplace_back(c.paths[i], "m" + std::to_string(i));
        HttpRequest req;
        req.method = "POST";
        req.url = "http://127.0.0.1:" + std::to_string(fresh.agent.port) + "/batch-download";
        req.body = batchBody(entries);
        ASSERT_EQ(HttpClient(makeSystemHttpTransport(), 10s).send(req).response->status, 200);
        ASSERT_TRUE(fresh.desktop.waitForBalloons(c.balloons.size(), 20s));
        ASSERT_TRUE(service.waitFor("/api/agent/telemetry", before + 1, 10s));
        std::vector<std::string> texts;
        for (const auto& [title, text] : fresh.desktop.recordedBalloons()) texts.push_back(title + "|" + text);
        EXPECT_EQ(texts, c.balloons);
        const auto event = parseJsonStrict(service.requestsTo("/api/agent/telemetry").back().body);
        EXPECT_EQ(event["details"], OrderedJson({{"batch", true}, {"success", c.success}, {"total", c.paths.size()}}));
    }
}

TEST_F(BatchTest, ReplacesSameNamedFilesAndKeepsThemWhenATransferBreaksOff) {
    testing::writeFile(maps / "arena.scx", "earlier");
    testing::writeFile(maps / "kept.scx", "earlier kept");
    mapHost.on("/v1", ScriptedReply{200, {}, "first"});
    mapHost.on("/v2", ScriptedReply{200, {}, "second"});
    ScriptedReply cut{200, {}, std::string(5000, 'x')};
    cut.cutAfter = 100;
    mapHost.on("/cut", cut);
    // "arena" and "arena.scx" both name arena.scx. The second replaces the first without
    // numbering, and the broken transfer leaves kept.scx as it was.
    const auto balloons = runBatch(batchBody({{"/v1", "arena"}, {"/v2", "arena.scx"}, {"/cut", "kept"}}), 3);
    EXPECT_EQ(balloons.back(), "맵 일괄 다운로드 완료|총 3개 중 2개 맵이 저장되었습니다.");
    EXPECT_EQ(testing::readFile(maps / "arena.scx"), "second");
    EXPECT_EQ(testing::readFile(maps / "kept.scx"), "earlier kept");
    EXPECT_EQ(files(), (std::set<std::string>{"arena.scx", "kept.scx"}));
    EXPECT_TRUE(t.agent.mapSyncLedger.Items.empty());  // batches write no ledger records
}

}  // namespace
}  // namespace zen
