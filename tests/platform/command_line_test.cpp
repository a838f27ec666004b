/*
 * Checks how a single argument is quoted for a Windows command line and how a program and its
 * arguments are joined with single spaces. An argument is quoted only when it is empty or holds a
 * space, tab or quote; other backslashes and non-ASCII text pass bare. Inside quotes, backslashes
 * are doubled only when they come before a quote or the closing quote.
 */
#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace zen {
namespace {

// Expected forms follow the rules CommandLineToArgvW undoes.
TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
    struct Case {
        std::string arg;
        std::string quoted;
    } cases[] = {
        {"add", "add"},
        {"", "\"\""},
        {"HKCU\\Software\\Microsoft", "HKCU\\Software\\Microsoft"},
        {"Recent Maps", "\"Recent Maps\""},
        {"\"C:\\Program Files\\Zen\\ZenmaraAgent.exe\"", "\"\\\"C:\\Program Files\\Zen\\ZenmaraAgent.exe\\\"\""},
        {"C:\\dir with space\\", "\"C:\\dir with space\\\\\""},  // trailing backslash doubled before the quote
        {"a\\\"b", "\"a\\\\\\\"b\""},                            // backslash before a quote
        {"tab\there", "\"tab\there\""},
        {"IMAGENAME eq StarCraft.exe", "\"IMAGENAME eq StarCraft.exe\""},
        {"홍길동", "홍길동"},
    };
    for (const auto& c : cases) EXPECT_EQ(quoteWindowsArg(c.arg), c.quoted) << c.arg;
}

TEST(WindowsCommandLine, JoinsProgramAndArguments) {
    // Only the key path and the value name contain spaces, so only they are quoted; the program
    // name, "query" and "/v" stay bare.
    EXPECT_EQ(buildWindowsCommandLine("reg", {"query", "HKCU\\Software\\Blizzard Entertainment\\StarCraft", "/v", "Recent Maps"}),
              "reg query \"HKCU\\Software\\Blizzard Entertainment\\StarCraft\" /v \"Recent Maps\"");
}

}  // namespace
}  // namespace zen
