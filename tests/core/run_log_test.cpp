/*
 * Checks the agent's run log and app folder. appLog stamps each message with HH:MM:SS.mmm and
 * writes it to agent_run.log once openRunLog has opened it. It also keeps each message in an
 * in-memory buffer of the last sixty entries, which getRecentLogsText joins with line feeds.
 * getAppDir is checked for its choice of base folder from the environment and for creating that
 * folder on every call.
 */
#include <gtest/gtest.h>

#include <regex>

#include "core/run_log.h"
#include "support/fake_platform.h"

namespace zen {
namespace {

using testing::TestAgent;

// The timestamp and its space take 13 characters, so the message starts at offset 13.
std::string messageOf(const std::string& line) { return line.substr(13); }  // after "HH:MM:SS.mmm "

TEST(RecentLogs, KeepsTheLastSixtyLinesJoinedByLineFeeds) {
    struct Case {
        int lines;
        int firstKept;
        int kept;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {60, 1, 60}, {61, 2, 60}, {200, 141, 60}};
    for (const auto& c : cases) {
        TestAgent t;
        for (int i = 1; i <= c.lines; ++i) appLog(t.agent, "line " + std::to_string(i));
        const std::string text = getRecentLogsText(t.agent);
        if (c.kept == 0) {
            EXPECT_EQ(text, "");
            continue;
        }
        // Sixty kept lines give 59 separators, with no trailing line feed.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.kept - 1) << c.lines;
        EXPECT_EQ(messageOf(text.substr(0, text.find('\n'))), "line " + std::to_string(c.firstKept)) << c.lines;
        EXPECT_TRUE(text.ends_with(" line " + std::to_string(c.lines))) << c.lines;
        EXPECT_NE(text.back(), '\n');
    }
}

TEST(RunLog, WritesTimedLinesFlushedToTheFile) {
    TestAgent t;
    openRunLog(t.agent);
    appLog(t.agent, "Agent starting...");
    appLog(t.agent, "");
    appLog(t.agent, "first\nsecond");
    const std::string file = testing::readFile(t.appDir() / "agent_run.log");
    const std::regex expected(
        "\\d\\d:\\d\\d:\\d\\d\\.\\d{3} Agent starting\\.\\.\\.\n"
        "\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \n"
        "\\d\\d:\\d\\d:\\d\\d\\.\\d{3} first\nsecond\n");
    // Each entry ends with one line feed and no carriage return; an embedded line feed is written
    // as is, so "second" gets no timestamp.
    EXPECT_TRUE(std::regex_match(file, expected)) << file;
    EXPECT_EQ(file.find('\r'), std::string::npos);
    // The embedded line feed is one buffer entry.
    EXPECT_EQ(t.agent.recentLogs.size(), 3u);
}

// When the log file cannot be opened, appLog must still fill the buffer.
TEST(RunLog, WithoutAFileLinesStillReachTheBuffer) {
    TestAgent t;
    std::filesystem::create_directories(t.appDir() / "agent_run.log");  // a folder where the file should be
    openRunLog(t.agent);
    appLog(t.agent, "still logged");
    EXPECT_TRUE(getRecentLogsText(t.agent).ends_with(" still logged"));
}

// LOCALAPPDATA wins when set and non-empty, then APPDATA, then AppData/Local under the home
// folder; an empty variable counts the same as an unset one.
TEST(AppDir, ChoosesTheBaseFolderFromTheEnvironment) {
    struct Case {
        const char* localAppData;  // nullptr: unset
        const char* appData;
        bool hasHome;
        std::string expectedUnder;  // relative to the test folder, or an absolute relative path
    } cases[] = {
        {"L", "A", true, "L/ZenmaraAgent"},
        {"", "A", true, "A/ZenmaraAgent"},
        {nullptr, "A", true, "A/ZenmaraAgent"},
        {"", "", true, "home/AppData/Local/ZenmaraAgent"},
        {nullptr, nullptr, true, "home/AppData/Local/ZenmaraAgent"},
    };
    for (const auto& c : cases) {
        TestAgent t;
        t.env.vars.clear();
        if (c.localAppData) t.env.vars["LOCALAPPDATA"] = *c.localAppData ? (t.dir.path() / c.localAppData).string() : "";
        if (c.appData) t.env.vars["APPDATA"] = *c.appData ? (t.dir.path() / c.appData).string() : "";
        const std::string dir = getAppDir(t.agent);
        EXPECT_EQ(dir, (t.dir.path() / c.expectedUnder).string());
        EXPECT_TRUE(std::filesystem::is_directory(dir));
        std::filesystem::remove_all(dir);
        getAppDir(t.agent);  // created again on every call
        EXPECT_TRUE(std::filesystem::is_directory(dir));
    }
}

// With no variables and no home folder the result is relative, so the test moves the working
// folder into the temp folder and restores it at the end.
TEST(AppDir, WithoutAnyFolderFallsBackToARelativePath) {
    TestAgent t;
    t.env.vars.clear();
    t.folders.homeFolder = "";
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(t.dir.path());
    EXPECT_EQ(getAppDir(t.agent), "AppData/Local/ZenmaraAgent");
    EXPECT_TRUE(std::filesystem::is_directory(t.dir.path() / "AppData/Local/ZenmaraAgent"));
    std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace zen
