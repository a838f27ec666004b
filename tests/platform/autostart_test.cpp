/*
 * Checks both auto-start back ends. On Windows, runValueRegArgs builds the registry-tool argument
 * list that adds or deletes the Run value. The system AutoStartEntry writes, and later removes, an
 * autostart .desktop file under XDG_CONFIG_HOME.
 */
#include <gtest/gtest.h>

#include "platform/autostart.h"
#include "platform/tool_runner.h"
#include "support/fake_platform.h"

namespace zen {
namespace {

TEST(AutoStart, RegArgumentsWriteTheQuotedPathOrDeleteTheValue) {
    const std::string key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    // The whole path is one argument wrapped in literal quotes, so a path with spaces and '&'
    // stays one command in the Run value. /f overwrites without asking.
    EXPECT_EQ(runValueRegArgs(true, "C:\\Program Files\\Zen & Co\\ZenmaraAgent.exe"),
              (std::vector<std::string>{"add", key, "/v", "ZenmaraAgent", "/t", "REG_SZ", "/d",
                                        "\"C:\\Program Files\\Zen & Co\\ZenmaraAgent.exe\"", "/f"}));
    EXPECT_EQ(runValueRegArgs(false, "C:\\x.exe"), (std::vector<std::string>{"delete", key, "/v", "ZenmaraAgent", "/f"}));
}

TEST(AutoStart, HostEntryIsAnXdgAutostartFile) {
    testing::TempDir dir;
    testing::FakeEnvironment env;
    env.vars["XDG_CONFIG_HOME"] = dir.str();
    auto tools = makeSystemToolRunner();
    auto entry = makeSystemAutoStart(*tools, env);
    const auto file = dir.path() / "autostart" / "ZenmaraAgent.desktop";

    // In the Exec line the value is quoted and '$' is escaped with a backslash, so the space and
    // the '$' survive desktop-entry parsing.
    entry->apply(true, "/opt/zen $dir/ZenmaraAgent");
    const std::string text = testing::readFile(file);
    EXPECT_NE(text.find("Exec=\"/opt/zen \\$dir/ZenmaraAgent\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);

    // Disabling deletes the file.
    entry->apply(false, "/opt/zen $dir/ZenmaraAgent");
    EXPECT_FALSE(std::filesystem::exists(file));
    entry->apply(false, "/opt/zen $dir/ZenmaraAgent");  // deleting twice is harmless
}

}  // namespace
}  // namespace zen
