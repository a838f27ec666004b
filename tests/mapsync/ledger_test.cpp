/*
 * Exercises the map-sync ledger: its JSON text form through encodeMapSyncCache and
 * decodeMapSyncCache, the case- and slash-folding key from mapSyncLedgerKey, and loading the
 * on-disk file into an agent's in-memory ledger guarded by mapSyncLedgerLock. It also covers
 * merging records stored before the first load, the first save with no file, the status summary,
 * and dirExists. Records come from the item helper, so every record shares one size, time and sync
 * stamp and differs only in path, status and message. Loading and saving go through a TestAgent
 * whose data folder holds map_sync_cache.json.
 */
#include <gtest/gtest.h>

#include <thread>

#include "mapsync/ledger.h"
#include "support/fake_platform.h"

namespace zen {
namespace {

using testing::TestAgent;

// FileName is the text after the last '/'. With no slash, rfind gives npos and npos + 1 wraps to
// 0, so the whole path is kept, as for "b.scm".
MapSyncItem item(const std::string& rel, const std::string& status, const std::string& message = "") {
    MapSyncItem i;
    i.RelPath = rel;
    i.FileName = rel.substr(rel.rfind('/') + 1);
    i.FileSize = 1234;
    i.ModTime = 1797307506;
    i.Status = status;
    i.Message = message;
    i.SyncedAt = "2026-12-15T13:05:06+09:00";
    return i;
}

TEST(MapSyncLedger, FileTextIsIndentedSortedAndLeavesOutEmptyOptionals) {
    MapSyncCache cache;
    cache.LastSyncTime = "2026-12-15T13:05:06+09:00";
    MapSyncItem a = item("Ladder/Arena & Co.scx", "completed");
    a.MapHash = "h1";
    a.MapID = "42";
    a.MapTitle = "<Arena>";
    // This record is filed under the folded key from mapSyncLedgerKey, so the golden key is
    // lowercase while relPath keeps its original case. The second record below uses its literal
    // key.
    cache.Items[mapSyncLedgerKey(a.RelPath)] = a;
    cache.Items["b.scm"] = item("b.scm", "duplicate", "Zenmara 다운로드 맵");
    const std::string golden =
        "{\n"
        "  \"lastSyncTime\": \"2026-12-15T13:05:06+09:00\",\n"
        "  \"items\": {\n"
        "    \"b.scm\": {\n"
        "      \"relPath\": \"b.scm\",\n"
        "      \"fileName\": \"b.scm\",\n"
        "      \"fileSize\": 1234,\n"
        "      \"modTime\": 1797307506,\n"
        "      \"status\": \"duplicate\",\n"
        "      \"message\": \"Zenmara 다운로드 맵\",\n"
        "      \"syncedAt\": \"2026-12-15T13:05:06+09:00\"\n"
        "    },\n"
        "    \"ladder/arena \\u0026 co.scx\": {\n"
        "      \"relPath\": \"Ladder/Arena \\u0026 Co.scx\",\n"
        "      \"fileName\": \"Arena \\u0026 Co.scx\",\n"
        "      \"fileSize\": 1234,\n"
        "      \"modTime\": 1797307506,\n"
        "      \"status\": \"completed\",\n"
        "      \"mapHash\": \"h1\",\n"
        "      \"mapId\": \"42\",\n"
        "      \"mapTitle\": \"\\u003cArena\\u003e\",\n"
        "      \"syncedAt\": \"2026-12-15T13:05:06+09:00\"\n"
        "    }\n"
        "  }\n"
        "}";
    EXPECT_EQ(encodeMapSyncCache(cache), golden);
    // Decoding the golden text and encoding it again must give the same bytes, so a round trip
    // loses and reorders nothing.
    const auto back = decodeMapSyncCache(golden);
    ASSERT_TRUE(back);
    EXPECT_EQ(encodeMapSyncCache(*back), golden);
    // An empty cache still writes lastSyncTime as an empty string and items as an empty object.
    EXPECT_EQ(encodeMapSyncCache(MapSyncCache{}), "{\n  \"lastSyncTime\": \"\",\n  \"items\": {}\n}");
}

TEST(MapSyncLedger, KeysFoldCaseAndSlashes) {
    struct Case {
        std::string rel;
        std::string key;
    } cases[] = {
        {"Maps/Ladder/Arena.scx", "maps/ladder/arena.scx"},
        {"maps\\ladder\\arena.SCX", "maps/ladder/arena.scx"},
        {"래더/헌터스.scx", "래더/헌터스.scx"},
        {"ÉCOLE Ωmega Б.scm", "école ωmega б.scm"},
    };
    // ASCII and other cased scripts (accented Latin, Greek, Cyrillic) are lowercased, and
    // backslashes become '/'. Hangul, which has no case, passes unchanged.
    for (const auto& c : cases) EXPECT_EQ(mapSyncLedgerKey(c.rel), c.key) << c.rel;
}

TEST(MapSyncLedger, LoadingTakesGoodFilesAndKeepsMemoryOnBadOnes) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::string> keysAfter;  // memory starts with "mem.scx"
        std::string lastSyncAfter;
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{\"lastSyncTime\":\"t1\",\"items\":{\"a.scx\":{\"relPath\":\"a.scx\",\"status\":\"completed\"}}}",
         {"a.scx", "mem.scx"}, "t1"},
        {"keys in any case", "{\"LASTSYNCTIME\":\"t2\",\"Items\":{\"a.scx\":{\"RelPath\":\"a.scx\",\"STATUS\":\"error\"}}}",
         {"a.scx", "mem.scx"}, "t2"},
        {"null items", "{\"lastSyncTime\":\"t3\",\"items\":null}", {"mem.scx"}, "t3"},
        {"null record dropped", "{\"items\":{\"a.scx\":null,\"b.scx\":{\"status\":\"completed\"}}}", {"b.scx", "mem.scx"}, ""},
        {"invalid JSON", "{\"items\":{", {"mem.scx"}, "before"},
        {"wrong type", "{\"items\":{\"a.scx\":{\"fileSize\":\"big\"}}}", {"mem.scx"}, "before"},
        {"not an object", "[1,2]", {"mem.scx"}, "before"},
    };
    // Each case starts from a fresh agent whose memory holds "mem.scx" and LastSyncTime "before".
    // A file that decodes merges its records into memory and replaces LastSyncTime, even with an
    // empty value when the field is absent, as in "null record dropped". Invalid JSON, a wrong
    // field type or a non-object leaves memory as it was.
    for (const auto& c : cases) {
        TestAgent t;
        {
            std::unique_lock<std::shared_mutex> lock(t.agent.mapSyncLedgerLock);
            t.agent.mapSyncLedger.Items["mem.scx"] = item("mem.scx", "duplicate");
            t.agent.mapSyncLedger.LastSyncTime = "before";
        }
        testing::writeFile(t.appDir() / "map_sync_cache.json", c.text);
        loadMapSyncCache(t.agent);
        std::shared_lock<std::shared_mutex> lock(t.agent.mapSyncLedgerLock);
        std::vector<std::string> keys;
        // Keys come out in the map's sorted order, which is why each expected list is ascending.
        for (const auto& [k, v] : t.agent.mapSyncLedger.Items) keys.push_back(k);
        EXPECT_EQ(keys, c.keysAfter) << c.name;
        EXPECT_EQ(t.agent.mapSyncLedger.LastSyncTime, c.lastSyncAfter) << c.name;
    }
}

TEST(MapSyncLedger, ARecordStoredWhileStartingSurvivesTheFirstLoadWithTheFilesRecords) {
    TestAgent t;
    MapSyncCache onDisk;
    onDisk.Items["old.scx"] = item("old.scx", "completed");
    onDisk.Items["same.scx"] = item("same.scx", "error");
    testing::writeFile(t.appDir() / "map_sync_cache.json", encodeMapSyncCache(onDisk));

    // A download stores (and saves) its record before start-up loads the file.
    storeMapSyncItem(t.agent, item("same.scx", "duplicate", "Zenmara 다운로드 맵"), false);
    storeMapSyncItem(t.agent, item("new.scx", "duplicate"), false);
    // The load merges the file's two records with the two stored ones. For "same.scx", which is in
    // both, the memory record (duplicate) is kept over the file's (error).
    loadMapSyncCache(t.agent);

    // The file is read back after the load, so both the ledger in memory and the file must hold
    // the same three merged records.
    const auto fromFile = decodeMapSyncCache(testing::readFile(t.appDir() / "map_sync_cache.json"));
    ASSERT_TRUE(fromFile);
    // The same checks run over the in-memory ledger and the decoded file; the cast gives both
    // pointers one type for the initializer list.
    for (const MapSyncCache* cache : {static_cast<const MapSyncCache*>(&t.agent.mapSyncLedger), &*fromFile}) {
        ASSERT_EQ(cache->Items.size(), 3u);
        EXPECT_EQ(cache->Items.at("old.scx").Status, "completed");
        EXPECT_EQ(cache->Items.at("same.scx").Status, "duplicate");  // memory wins over the file
        EXPECT_EQ(cache->Items.at("new.scx").Status, "duplicate");
    }
}

TEST(MapSyncLedger, WithoutAFileTheFirstSaveWritesAnEmptyLedger) {
    TestAgent t;
    // With no file present the load leaves the ledger empty. The save then creates the file with
    // exactly the text of an encoded empty cache.
    loadMapSyncCache(t.agent);
    EXPECT_TRUE(t.agent.mapSyncLedger.Items.empty());
    saveMapSyncCache(t.agent);
    EXPECT_EQ(testing::readFile(t.appDir() / "map_sync_cache.json"), "{\n  \"lastSyncTime\": \"\",\n  \"items\": {}\n}");
}

TEST(MapSyncLedger, SummaryCountsExactStatusesOnly) {
    TestAgent t;
    // Statuses are matched exactly. "Error" with a capital E and "pending" fall into no counter,
    // so the counters add up to 4 of the 6 records.
    for (const auto& [key, status] : std::vector<std::pair<std::string, std::string>>{
             {"a", "completed"}, {"b", "completed"}, {"c", "duplicate"}, {"d", "error"}, {"e", "Error"}, {"f", "pending"}}) {
        t.agent.mapSyncLedger.Items[key] = item(key, status);
    }
    // The second argument comes back as totalFiles regardless of the six records held. inProgress
    // turns true only once mapSyncCurrentFile is set, and that name is then reported as
    // currentFile.
    MapSyncSummary s = getMapSyncSummary(t.agent, 2);
    EXPECT_EQ(s.totalFiles, 2);
    EXPECT_EQ(s.completed, 2);
    EXPECT_EQ(s.duplicate, 1);
    EXPECT_EQ(s.error, 1);
    EXPECT_FALSE(s.inProgress);
    t.agent.mapSyncCurrentFile = "arena.scx";
    s = getMapSyncSummary(t.agent, 2);
    EXPECT_TRUE(s.inProgress);
    EXPECT_EQ(s.currentFile, "arena.scx");
}

// Only an existing folder counts: a regular file, a missing path and the empty string all give
// false.
TEST(MapSyncLedger, DirExistsOnlyForFolders) {
    testing::TempDir dir;
    testing::writeFile(dir.path() / "file.scx", "x");
    EXPECT_TRUE(dirExists(dir.str()));
    EXPECT_FALSE(dirExists((dir.path() / "file.scx").string()));
    EXPECT_FALSE(dirExists((dir.path() / "missing").string()));
    EXPECT_FALSE(dirExists(""));
}

}  // namespace
}  // namespace zen
