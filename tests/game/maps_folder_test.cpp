/*
 * Checks how the agent picks the game's map download folder, how it repairs a stored download
 * path, and how map files are counted. DetectTest runs detection against a TestAgent whose canned
 * replies answer the tasklist, wmic and reg calls, then inspects the recorded tool calls and the
 * log lines. Together the tests pin the order of sources. A running game folder that holds maps
 * comes first, then the registry value with a Documents candidate. Next come the Documents Maps
 * folder and a running game's empty Maps folder, and last the default Documents path. ValidateTest
 * reuses that fixture and reads and writes the config under the agent's config lock.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <shared_mutex>

#include "core/config.h"
#include "core/run_log.h"
#include "game/maps_folder.h"
#include "support/fake_platform.h"

namespace zen {
namespace {

namespace fs = std::filesystem;
using testing::TestAgent;

// Detection must pass exactly these arguments: a filter on the image name, CSV output and no
// header row, which is the layout the tasklist parser reads.
const std::vector<std::string> kTasklistArgs = {"/FI", "IMAGENAME eq StarCraft.exe", "/FO", "CSV", "/NH"};
// A query for the single recent-maps value under the current user's key, compared element by
// element with the recorded call.
const std::vector<std::string> kRegArgs = {"query", "HKCU\\Software\\Blizzard Entertainment\\StarCraft", "/v",
                                           "Recent Maps"};
// Laid out the way reg query prints: a blank line, the key line, then an indented name, type and
// data line naming a file inside a Maps\Download folder. The registry test expects folders under
// the test root, so this value only allows registry use and is never returned itself.
const std::string kRegRecentMaps =
    "\r\n"
    "HKEY_CURRENT_USER\\Software\\Blizzard Entertainment\\StarCraft\r\n"
    "    Recent Maps    REG_SZ    C:\\Users\\me\\Documents\\StarCraft\\Maps\\Download\\(4)Python.scx\r\n"
    "\r\n";

void touch(const fs::path& p) { testing::writeFile(p, "map"); }

// Returns the log one entry per line with the leading time word removed, e.g. "10:02:03 detect...
// at X" becomes "detect... at X". Lines with no space, including blank ones, are dropped.
std::vector<std::string> logLines(Agent& agent) {
    std::vector<std::string> out;
    std::string text = getRecentLogsText(agent);
    std::size_t start = 0;
    while (start < text.size()) {
        // find gives npos for a last line without '\n', and min turns that into size(), so that
        // line is still read; start then passes size() and the loop ends.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const auto space = line.find(' ');  // drop the time
        if (space != std::string::npos) out.push_back(line.substr(space + 1));
    }
    return out;
}

class DetectTest : public ::testing::Test {
protected:
    // A fresh agent per test, so tool records, logs and folders never carry over. docsDownload()
    // relies on the fake Documents folder being root()/docs.
    TestAgent t;
    fs::path root() const { return t.dir.path(); }
    std::string docsDownload() const { return (root() / "docs/StarCraft/Maps/Download").string(); }

    // A game installed at root()/name, running as the given processes.
    fs::path installGame(const std::string& name) {
        // Only creates directories. The game counts as running only when the canned tasklist and
        // wmic replies name it.
        const fs::path folder = root() / name;
        fs::create_directories(folder / "x86_64");
        return folder;
    }
    // Both replies succeed with exit status 0. wmic is only called when the tasklist reply names a
    // game process.
    void runGames(const std::string& tasklist, const std::string& wmic) {
        t.tools.canned["tasklist"] = {true, 0, tasklist};
        t.tools.canned["wmic"] = {true, 0, wmic};
    }
    // Mimics wmic's /value layout, with CR CR LF line ends and blank padding lines around the
    // single value.
    static std::string wmicLine(const fs::path& exe) { return "\r\r\nExecutablePath=" + exe.string() + "\r\r\n\r\r\n"; }
    // The tools called in order, across every detection run so far on this agent.
    std::vector<std::string> programsRun() {
        std::vector<std::string> out;
        for (const auto& c : t.tools.recorded()) out.push_back(c.program);
        return out;
    }
};

TEST_F(DetectTest, NothingFoundGivesTheDocumentsFolderWithoutALogLine) {
    // Nothing is canned, so no tool gives a usable answer and no Maps folder exists. The default
    // Documents Download path comes back, and nothing is logged.
    EXPECT_EQ(detectStarCraftMapsPath(t.agent), docsDownload());
    EXPECT_TRUE(logLines(t.agent).empty());
    EXPECT_FALSE(fs::exists(docsDownload()));  // created by the callers, not here
    const auto calls = t.tools.recorded();
    ASSERT_EQ(calls.size(), 2u);  // no game process: no wmic
    EXPECT_EQ(calls[0].program, "tasklist");
    EXPECT_EQ(calls[0].args, kTasklistArgs);
    EXPECT_EQ(calls[1].program, "reg");
    EXPECT_EQ(calls[1].args, kRegArgs);
}

// Documents and the registry both point at maps here, yet the running game's folder with a map
// file still wins.
TEST_F(DetectTest, RunningGameWithMapsWinsOverEverySource) {
    const fs::path game = installGame("SC");
    touch(game / "Maps/Download/(2)Destination.scx");
    touch(root() / "docs/StarCraft/Maps/Download/a.scm");  // Documents has maps too
    t.tools.canned["reg"] = {true, 0, kRegRecentMaps};
    // The process id in the tasklist line, 9876, is the one wmic's ProcessId filter has to carry,
    // as checked below.
    runGames("\"StarCraft.exe\",\"9876\",\"Console\",\"1\",\"412,112 K\"\r\n", wmicLine(game / "StarCraft.exe"));

    const std::string want = (game / "Maps/Download").string();
    EXPECT_EQ(detectStarCraftMapsPath(t.agent), want);
    EXPECT_EQ(logLines(t.agent),
              std::vector<std::string>{"detectStarCraftMapsPath: found via process (has map files) at " + want});
    const auto calls = t.tools.recorded();
    ASSERT_EQ(calls.size(), 2u);  // found before the registry is read
    EXPECT_EQ(calls[1].program, "wmic");
    EXPECT_EQ(calls[1].args,
              (std::vector<std::string>{"process", "where", "ProcessId=9876", "get", "ExecutablePath", "/value"}));
}

// The first detection reads a single wmic reply that lists four paths. Nowhere has no Maps folder
// and is skipped, Empty has Maps but no map files, and Full holds b.SCM. The upper-case extension
// still counts, so Full is returned before the second process is asked.
TEST_F(DetectTest, EveryGameProcessAndEveryPathLineIsTried) {
    const fs::path empty = installGame("Empty");
    fs::create_directories(empty / "Maps");  // Maps without map files
    const fs::path empty2 = installGame("Empty2");
    fs::create_directories(empty2 / "Maps/Download");
    const fs::path full = installGame("Full");
    touch(full / "Maps/Download/b.SCM");
    t.tools.canned["tasklist"] = {true, 0,
                                  "\"StarCraft.exe\",\"9876\",\"Console\",\"1\",\"1 K\"\r\n"
                                  "\"StarCraft.exe\",\"10432\",\"Console\",\"1\",\"1 K\"\r\n"};
    // wmic's exit status is ignored; a path without a Maps folder is passed over.
    t.tools.canned["wmic"] = {true, 1,
                              "ExecutablePath=" + (root() / "Nowhere/StarCraft.exe").string() + "\r\r\n" +
                                  "ExecutablePath=" + (empty / "StarCraft.exe").string() + "\r\r\n" +
                                  "ExecutablePath=" + (full / "StarCraft.exe").string() + "\r\r\n" +
                                  "ExecutablePath=" + (empty2 / "StarCraft.exe").string() + "\r\r\n"};
    EXPECT_EQ(detectStarCraftMapsPath(t.agent), (full / "Maps/Download").string());

    // Without the full one, both processes are asked and the first Maps folder
    // without maps is the last resort.
    fs::remove_all(full / "Maps");
    // Once no folder holds maps, every process is asked. The first path with any Maps folder is
    // chosen, even though Empty has no Maps/Download folder.
    EXPECT_EQ(detectStarCraftMapsPath(t.agent), (empty / "Maps/Download").string());
    std::vector<std::string> wmicPids;
    for (const auto& c : t.tools.recorded()) {
        if (c.program == "wmic") wmicPids.push_back(c.args.at(2));
    }
    // recorded() accumulates, so the first 9876 comes from the earlier detection and the next two
    // from this one.
    EXPECT_EQ(wmicPids, (std::vector<std::string>{"ProcessId=9876", "ProcessId=9876", "ProcessId=10432"}));
    EXPECT_EQ(logLines(t.agent).back(),
              "detectStarCraftMapsPath: using process fallback at " + (empty / "Maps/Download").string());
}

// The game's existing but map-less Download folder loses to a bare Documents Maps folder.
TEST_F(DetectTest, ProcessFallbackComesAfterTheDocumentsMapsFolder) {
    const fs::path game = installGame("SC");
    fs::create_directories(game / "Maps/Download");
    runGames("\"StarCraft.exe\",\"9876\",\"Console\",\"1\",\"1 K\"\r\n", wmicLine(game / "StarCraft.exe"));
    fs::create_directories(root() / "docs/StarCraft/Maps");

    EXPECT_EQ(detectStarCraftMapsPath(t.agent), docsDownload());
    EXPECT_EQ(logLines(t.agent),
              std::vector<std::string>{"detectStarCraftMapsPath: using Documents path at " + docsDownload()});
}

TEST_F(DetectTest, AFailedTasklistIsNotReadEvenWhenItPrintedAGame) {
    const fs::path game = installGame("SC");
    touch(game / "Maps/Download/a.scx");
    // Exit status 1 makes tasklist's output unread, so wmic is never called. This is the opposite
    // of wmic, whose status is ignored.
    t.tools.canned["tasklist"] = {true, 1, "\"StarCraft.exe\",\"9876\",\"Console\",\"1\",\"1 K\"\r\n"};
    t.tools.canned["wmic"] = {true, 0, wmicLine(game / "StarCraft.exe")};
    EXPECT_EQ(detectStarCraftMapsPath(t.agent), docsDownload());
    EXPECT_EQ(programsRun(), (std::vector<std::string>{"tasklist", "reg"}));
}

TEST_F(DetectTest, RegistryValuePicksTheFirstDocumentsFolderWithAStarCraftMapsFolder) {
    // Each case lists which candidate Documents folders get a StarCraft/Maps folder and which one
    // should be reported.
    struct Case {
        std::string name;
        std::vector<std::string> mapsFolders;  // under root(), each gets StarCraft/Maps
        bool docsFails;
        std::string want;  // under root(); empty: nothing from the registry
    } cases[] = {
        {"local Documents first", {"docs", "od/Documents", "home/Documents"}, false, "docs"},
        {"OneDrive next", {"od/Documents", "odc/Documents", "odb/Documents"}, false, "od/Documents"},
        {"then OneDriveConsumer", {"odc/Documents", "odb/Documents", "home/Documents"}, false, "odc/Documents"},
        {"then OneDriveCommercial", {"odb/Documents", "home/Documents"}, false, "odb/Documents"},
        {"then the home folder", {"home/Documents"}, false, "home/Documents"},
        {"a failed Documents query is no candidate", {"docs", "odb/Documents"}, true, "odb/Documents"},
        {"none", {}, false, ""},
    };
    // Each case uses its own agent, so log lines and folders from earlier cases can't affect it.
    for (const auto& c : cases) {
        TestAgent a;
        const fs::path r = a.dir.path();
        // The three synced-folder environment variables point at subfolders of the case root, so
        // each can be a candidate.
        a.env.vars["OneDrive"] = (r / "od").string();
        a.env.vars["OneDriveConsumer"] = (r / "odc").string();
        a.env.vars["OneDriveCommercial"] = (r / "odb").string();
        // A failed Documents lookup returns an empty path plus an error text. The docs folder on
        // disk is then not a candidate even though its Maps folder exists.
        if (c.docsFails) a.folders.docs = {"", "Windows Documents folder unavailable: 80004005"};
        for (const auto& f : c.mapsFolders) fs::create_directories(r / f / "StarCraft/Maps");
        a.tools.canned["reg"] = {true, 0, kRegRecentMaps};

        const std::string got = detectStarCraftMapsPath(a.agent);
        const auto lines = logLines(a.agent);
        // With no candidate holding a Maps folder the registry yields nothing and nothing is
        // logged; the returned path isn't checked here.
        if (c.want.empty()) {
            EXPECT_TRUE(lines.empty()) << c.name;
            continue;
        }
        const std::string want = (r / c.want / "StarCraft/Maps/Download").string();
        EXPECT_EQ(got, want) << c.name;
        EXPECT_EQ(lines, std::vector<std::string>{"detectStarCraftMapsPath: found via registry+docs at " + want})
            << c.name;
        EXPECT_FALSE(fs::exists(want)) << c.name;  // the Download folder itself need not exist
    }
}

// The Documents Maps folder exists, so every unusable registry reply falls through to the
// Documents source instead.
TEST_F(DetectTest, RegistryIsUsedOnlyWhenItSucceedsAndNamesAMapsDownloadFile) {
    fs::create_directories(root() / "docs/StarCraft/Maps");
    // The replies are a nonzero exit with valid text, a successful query whose data is empty, and
    // one whose first flag is false with exit -1.
    const ToolResult unusable[] = {
        {true, 1, kRegRecentMaps},  // reg failed
        {true, 0, "\r\nHKEY_CURRENT_USER\\Software\\Blizzard Entertainment\\StarCraft\r\n    Recent Maps    REG_SZ    \r\n"},
        {false, -1, ""},
    };
    for (const auto& reply : unusable) {
        t.tools.canned["reg"] = reply;
        EXPECT_EQ(detectStarCraftMapsPath(t.agent), docsDownload());
        // The log keeps earlier entries, so only the newest line is compared.
        EXPECT_EQ(logLines(t.agent).back(), "detectStarCraftMapsPath: using Documents path at " + docsDownload());
    }
}

TEST_F(DetectTest, DocumentsWithMapsAndTheFallbackBases) {
    // A map file in Documents' own Download folder is logged as a Documents find with map files.
    touch(root() / "docs/StarCraft/Maps/Download/x.scx");
    EXPECT_EQ(detectStarCraftMapsPath(t.agent), docsDownload());
    EXPECT_EQ(logLines(t.agent),
              std::vector<std::string>{"detectStarCraftMapsPath: found via Documents (has map files) at " + docsDownload()});

    // No Documents folder: the home folder's, then a relative one.
    t.folders.docs = {"", "Windows Documents folder unavailable: 80070002"};
    EXPECT_EQ(detectStarCraftMapsPath(t.agent), (root() / "home/Documents/StarCraft/Maps/Download").string());
    t.folders.homeFolder = "";
    EXPECT_EQ(detectStarCraftMapsPath(t.agent), "Documents/StarCraft/Maps/Download");
}

// Only regular files directly in the folder count, and only when the name ends in .scx or .scm in
// any case. ".scx" counts, while "scx", "x.scx.bak", the sub folder's file and a directory named
// maps.scm do not.
TEST(MapFiles, OnlyScxAndScmFilesDirectlyInTheFolder) {
    testing::TempDir d;
    const fs::path f = d.path() / "Download";
    for (const char* name : {"A.SCX", "b.ScM", ".scx", "scx", "x.scx.bak", "readme.txt", "sub/inner.scx"}) {
        touch(f / name);
    }
    fs::create_directories(f / "maps.scm");
    EXPECT_EQ(countMapFiles(f.string()), 3);  // A.SCX, b.ScM, .scx
    EXPECT_TRUE(hasMapFiles(f.string()));

    const fs::path none = d.path() / "none";
    for (const char* name : {"x.scx.bak", "sub/inner.scm"}) touch(none / name);
    fs::create_directories(none / "dir.scx");
    EXPECT_FALSE(hasMapFiles(none.string()));
    EXPECT_EQ(countMapFiles(none.string()), 0);

    // A missing folder or a path to a file gives false and 0 rather than an error.
    EXPECT_FALSE(hasMapFiles((d.path() / "missing").string()));
    EXPECT_EQ(countMapFiles((d.path() / "missing").string()), 0);
    EXPECT_EQ(countMapFiles((f / "A.SCX").string()), 0);  // a file is no folder
}

class ValidateTest : public DetectTest {
protected:
    // With no tools, detection lands on Documents; these tests fill it as needed.
    void setCurrent(const std::string& path) {
        // A writer takes the exclusive lock. InstanceID is set so the saved config can show that
        // fields other than DownloadPath survive the save.
        std::unique_lock<std::shared_mutex> lock(t.agent.configLock);
        t.agent.config.DownloadPath = path;
        t.agent.config.InstanceID = "id";
    }
    std::string current() {
        // A reader only needs the shared lock.
        std::shared_lock<std::shared_mutex> lock(t.agent.configLock);
        return t.agent.config.DownloadPath;
    }
    // The file exists only after a save, so the tests use its presence to tell whether the config
    // was written.
    fs::path configFile() const { return t.appDir() / "config.json"; }
    void maps(const fs::path& folder, int n) {
        for (int i = 0; i < n; ++i) touch(folder / ("m" + std::to_string(i) + ".scx"));
    }
};

// The detected folder has 4 maps and the current one 3. Because 4 is more than 3, the path
// switches, the log gives both counts, and config.json is written with InstanceID kept.
TEST_F(ValidateTest, SwitchesToADetectedFolderWithMoreMapsAndSaves) {
    const fs::path cur = root() / "old";
    maps(cur, 3);
    maps(docsDownload(), 4);
    setCurrent(cur.string());

    EXPECT_TRUE(validateAndFixDownloadPath(t.agent));
    EXPECT_EQ(current(), docsDownload());
    EXPECT_EQ(logLines(t.agent).back(), "validateAndFixDownloadPath: detected path [" + docsDownload() +
                                                  "] has more maps (4) than current [" + cur.string() + "] (3)");
    Config saved;
    ASSERT_TRUE(decodeConfigInto(testing::readFile(configFile()), saved));
    EXPECT_EQ(saved.DownloadPath, docsDownload());
    EXPECT_EQ(saved.InstanceID, "id");
}

// Equal counts (3 and 3) keep the current folder, so the detected folder must have strictly more
// maps. Nothing is saved.
TEST_F(ValidateTest, KeepsAnExistingFolderWithAsManyMaps) {
    const fs::path cur = root() / "old";
    maps(cur, 3);
    maps(docsDownload(), 3);
    setCurrent(cur.string());
    EXPECT_FALSE(validateAndFixDownloadPath(t.agent));
    EXPECT_EQ(current(), cur.string());
    EXPECT_FALSE(fs::exists(configFile()));
}

TEST_F(ValidateTest, SwitchesOnlyWhenTheCurrentFolderIsGone) {
    fs::create_directories(root() / "docs/StarCraft/Maps");  // detected: Documents, no Download folder yet
    // A regular file, so asking for the status of afile/Download fails with an error other than
    // "not found".
    testing::writeFile(root() / "afile", "x");
    struct Case {
        std::string name;
        std::string current;
        // Whether the detected Documents Download folder should replace the current setting.
        bool switched;
    } cases[] = {
        {"missing", (root() / "gone/Maps/Download").string(), true},
        {"empty setting", "", true},
        {"exists without maps", (root() / "docs").string(), false},
        {"status fails for another reason", (root() / "afile/Download").string(), false},
        {"same folder in another spelling", (root() / "docs//StarCraft/./Maps/Download/").string(), false},
    };
    for (const auto& c : cases) {
        // Each case starts with no Download folder and no config file, so creation and saving are
        // seen per case.
        fs::remove_all(docsDownload());
        fs::remove(configFile());
        setCurrent(c.current);
        // Only an empty or truly missing current path switches. An existing folder without maps, a
        // status error of another kind, and a differently spelled path to the detected folder all
        // keep the setting.
        EXPECT_EQ(validateAndFixDownloadPath(t.agent), c.switched) << c.name;
        EXPECT_EQ(current(), c.switched ? docsDownload() : c.current) << c.name;
        EXPECT_EQ(fs::is_directory(docsDownload()), c.switched) << c.name;  // created on a switch
        EXPECT_EQ(fs::exists(configFile()), c.switched) << c.name;
        if (c.switched) {
            EXPECT_EQ(logLines(t.agent).back(),
                      "validateAndFixDownloadPath: current path missing, switching to [" + docsDownload() + "]")
                << c.name;
        }
    }
}

}  // namespace
}  // namespace zen
