/*
 * Unit tests for the parsers that turn Windows tool output into values. They cover tasklist CSV
 * into process ids, wmic /value into executable paths, netstat into one process's listening ports,
 * and reg query into lines naming map files, plus the strict decimal parser. Each test compares
 * the whole returned list, so order and duplicates count.
 */
#include <gtest/gtest.h>

#include "game/tool_output.h"

namespace zen {
namespace {

// `tasklist /FI "IMAGENAME eq StarCraft.exe" /FO CSV /NH` as Windows prints it.
const std::string kTasklistTwoGames =
    "\"StarCraft.exe\",\"9876\",\"Console\",\"1\",\"412,112 K\"\r\n"
    "\"StarCraft.exe\",\"10432\",\"Console\",\"1\",\"98,004 K\"\r\n";

// A line counts when its first field, trimmed of quotes, blanks, CR and LF, matches the image name
// in any case. Its second field must then trim to a positive whole decimal, so 0, -5, "12ab" and a
// tab-led "15" are rejected. Lines with one field are skipped, and a last line without a line feed
// is still read.
TEST(TasklistOutput, ProcessIdsOfGameLinesInOutputOrder) {
    struct Case {
        std::string name;
        std::string output;
        std::vector<ProcessId> want;
    } cases[] = {
        {"two games", kTasklistTwoGames, {9876, 10432}},
        {"none running", "INFO: No tasks are running which match the specified criteria.\r\n", {}},
        {"empty", "", {}},
        {"image name in another case, no quotes", "starcraft.EXE,4242,Console,1,1 K\r\n", {4242}},
        {"other image names and broken ids skipped",
         "\"Battle.net.exe\",\"77\",\"Console\",\"1\",\"1 K\"\r\n"
         "\"StarCraft.exe\",\"0\",\"Console\",\"1\",\"1 K\"\r\n"
         "\"StarCraft.exe\",\"-5\",\"Console\",\"1\",\"1 K\"\r\n"
         "\"StarCraft.exe\",\"12ab\",\"Console\",\"1\",\"1 K\"\r\n"
         "\"StarCraft.exe\",\"\t15\",\"Console\",\"1\",\"1 K\"\r\n"  // only quotes, blanks, CR, LF are trimmed
         "\"StarCraft.exe\"\r\n"
         "\"StarCraft.exe\", \"31\" \r\n",
         {31}},
        {"no final line feed", "\"StarCraft.exe\",\"8\"", {8}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseTasklistPids(c.output), c.want) << c.name;
}

// The value is everything after the first '=', so "Star=Craft" stays whole. The key matches in any
// case and with surrounding blanks, and surrounding blanks are trimmed from the value.
TEST(WmicOutput, ExecutablePathAfterTheFirstEqualsSign) {
    // wmic ends its lines with CR CR LF and pads the value with blank lines.
    const std::string output =
        "\r\r\n\r\r\nExecutablePath=C:\\Games\\Star=Craft\\x86_64\\StarCraft.exe\r\r\n\r\r\n\r\r\n";
    EXPECT_EQ(parseWmicExecutablePaths(output),
              (std::vector<std::string>{"C:\\Games\\Star=Craft\\x86_64\\StarCraft.exe"}));

    EXPECT_EQ(parseWmicExecutablePaths("  executablepath=D:\\SC\\StarCraft.exe  \n"),
              (std::vector<std::string>{"D:\\SC\\StarCraft.exe"}));
    // A process the user may not inspect: the key with no value.
    EXPECT_EQ(parseWmicExecutablePaths("\r\r\nExecutablePath=\r\r\n"), (std::vector<std::string>{""}));
    EXPECT_TRUE(parseWmicExecutablePaths("No Instance(s) Available.\r\r\n").empty());
    // Only a line whose own key is ExecutablePath counts; here the second key is Name, so its text
    // after '=' is not taken.
    EXPECT_TRUE(parseWmicExecutablePaths("Path=C:\\x.exe\r\nName=ExecutablePath=C:\\y.exe\r\n").empty());
}

const std::string kNetstat =
    "\r\n"
    "Active Connections\r\n"
    "\r\n"
    "  Proto  Local Address          Foreign Address        State           PID\r\n"
    "  TCP    0.0.0.0:135            0.0.0.0:0              LISTENING       1024\r\n"
    "  TCP    0.0.0.0:6112           0.0.0.0:0              LISTENING       1234\r\n"
    "  TCP    127.0.0.1:57421        0.0.0.0:0              LISTENING       1234\r\n"
    "  TCP    127.0.0.1:6112         0.0.0.0:0              LISTENING       1234\r\n"
    "  TCP    127.0.0.1:57422        0.0.0.0:0              LISTENING       12345\r\n"
    "  TCP    127.0.0.1:50999        127.0.0.1:57421        ESTABLISHED     1234\r\n"
    "  TCP    [::]:57423             [::]:0                 LISTENING       1234\r\n"
    "  TCP    [fe80::1c2d:3e4f%12]:49670  [::]:0            LISTENING       1234\r\n"
    "  TCP    127.0.0.1:0            0.0.0.0:0              LISTENING       1234\r\n"
    "  TCP    127.0.0.1              0.0.0.0:0              LISTENING       1234\r\n"
    "  TCP    0.0.0.0:5000           LISTENING              1234\r\n";

// Only LISTENING lines whose PID column equals the pid as a whole value count. Tracing 1234: 6112,
// then 57421. The loopback 6112 is a repeat, the ESTABLISHED line is skipped, then come [::]:57423
// and the bracketed zone address giving 49670. Port 0, the line without a port and the four-column
// line are dropped.
TEST(NetstatOutput, ListeningPortsOfExactlyThatProcess) {
    struct Case {
        ProcessId pid;
        std::vector<int> want;
    } cases[] = {
        // 6112 on two addresses once, at its first place; ESTABLISHED, port 0,
        // no port at all and short lines left out.
        {1234, {6112, 57421, 57423, 49670}},
        {12345, {57422}},  // 1234 is a prefix of it, and it is not a suffix of 1234
        {123, {}},
        {1024, {135}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseNetstatListeningPorts(kNetstat, c.pid), c.want) << c.pid;
}

// Kept lines name a file inside a Maps\Download folder in any case and with either slash.
// "Downloads" and a bare folder without a file are rejected. Kept lines lose their leading indent
// and trailing CR.
TEST(RegOutput, LinesNamingAMapsDownloadFile) {
    const std::string output =
        "\r\n"
        "HKEY_CURRENT_USER\\Software\\Blizzard Entertainment\\StarCraft\r\n"
        "    Recent Maps    REG_SZ    C:\\Users\\홍길동\\Documents\\StarCraft\\MAPS\\Download\\(2)Fighting Spirit.scx\r\n"
        "    Other    REG_SZ    D:/Games/StarCraft/maps/download/x.scm\r\n"
        "    Old    REG_SZ    C:\\StarCraft\\Maps\\Downloads\\y.scx\r\n"
        "    Bare    REG_SZ    C:\\StarCraft\\Maps\\Download\r\n"
        "\r\n";
    EXPECT_EQ(parseRegRecentMapsLines(output),
              (std::vector<std::string>{
                  "Recent Maps    REG_SZ    C:\\Users\\홍길동\\Documents\\StarCraft\\MAPS\\Download\\(2)Fighting Spirit.scx",
                  "Other    REG_SZ    D:/Games/StarCraft/maps/download/x.scm"}));
    EXPECT_TRUE(parseRegRecentMapsLines("ERROR: The system was unable to find the specified registry key or value.\r\n")
                    .empty());
}

// Accepts an optional sign and ASCII digits covering the full int64 range. Blanks, fractions, hex,
// non-ASCII digits and one past the maximum are all rejected.
TEST(DecimalText, WholeNumbersOnly) {
    EXPECT_EQ(parseDecimal("0"), 0);
    EXPECT_EQ(parseDecimal("+17"), 17);
    EXPECT_EQ(parseDecimal("-17"), -17);
    EXPECT_EQ(parseDecimal("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parseDecimal("-9223372036854775808"), INT64_MIN);
    for (const char* bad : {"", "+", "-", " 1", "1 ", "1.0", "0x10", "9223372036854775808", "١٢"}) {
        EXPECT_FALSE(parseDecimal(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace zen
