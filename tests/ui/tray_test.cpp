/*
 * Tests the tray: the menu built from the three switch settings, and the UTF-16 truncation of
 * balloon and tip texts. It also tests the notification gate on balloons, and how menu command
 * numbers map to setting flips, quit, website, folder and uninstall actions. Each test builds a
 * TestAgent whose fake desktop, shell and auto-start recorders capture the effects. Tests change
 * config only while holding configLock exclusively.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <shared_mutex>

#include "core/config.h"
#include "core/run_log.h"
#include "platform/desktop.h"
#include "support/fake_platform.h"
#include "ui/tray.h"
#include "ui/tray_commands.h"
#include "ui/tray_menu.h"

namespace zen {
namespace {

using testing::TestAgent;

// The tray menu as the user must see it, separators as {0x800, 0, ""}; the
// three switch rows carry no check mark here, each case adds its own.
const std::vector<TrayMenuItem> kMenuTable = {
    {0, 1001, "Zenmara 에이전트 v1.1.1"},
    {0x800, 0, ""},
    {0, 1002, "⚙️ 환경 설정 및 저장 폴더 변경..."},
    {0, 1003, "📁 맵 다운로드 폴더 열기"},
    {0, 1011, "🗺️ 맵 동기화 실행 (Zenmara로 업로드)"},
    {0, 1012, "📊 맵 동기화 현황 보기..."},
    {0x800, 0, ""},
    {0, 1004, "🚀 윈도우 시작 시 자동 실행"},
    {0, 1005, "🔔 다운로드 완료 알림 표시"},
    {0, 1010, "🏆 스타크래프트 래더 동기화"},
    {0, 1013, "📊 래더 동기화 현황 보기..."},
    {0, 1006, "🔄 업데이트 확인..."},
    {0x800, 0, ""},
    {0, 1008, "🗑️ 프로그램 삭제 (Uninstall)..."},
    {0, 1007, "🌐 Zenmara 웹사이트 열기"},
    {0, 1009, "❌ 종료"},
};

// Decodes config.json from the app folder; a decode failure is recorded and the default Config is
// returned.
Config readSavedConfig(const TestAgent& t) {
    Config c;
    EXPECT_TRUE(decodeConfigInto(testing::readFile(t.appDir() / "config.json"), c));
    return c;
}

TEST(TrayMenu, EveryCombinationOfTheSwitchesGivesTheTableWithItsCheckMarks) {
    // bits 0 to 7 cover every combination: 1 is AutoStart, 2 is ShowNotifications and 4 is ladder
    // sync. For example, 5 checks the auto-start and ladder rows.
    for (int bits = 0; bits < 8; ++bits) {
        TestAgent t;
        {
            std::unique_lock<std::shared_mutex> lock(t.agent.configLock);
            t.agent.config.AutoStart = bits & 1;
            t.agent.config.ShowNotifications = bits & 2;
            t.agent.config.EnableLadderSync = bits & 4;
            // EnableMapSync is set opposite to AutoStart, so a menu reading the wrong field would
            // put a wrong check on the auto-start row.
            t.agent.config.EnableMapSync = !(bits & 1);  // has no menu item: must not leak into one
        }
        std::vector<TrayMenuItem> expected = kMenuTable;
        // Rows 7 to 9 are the three switch rows, and flag 8 is their check mark.
        expected[7].flags = (bits & 1) ? 8 : 0;
        expected[8].flags = (bits & 2) ? 8 : 0;
        expected[9].flags = (bits & 4) ? 8 : 0;
        EXPECT_EQ(buildTrayMenu(readTraySwitches(t.agent)), expected) << "switch bits " << bits;
    }
}

TEST(BalloonFields, TextsAreCutToTheirFieldsWithoutSplittingASurrogatePair) {
    // Lies outside the BMP: two UTF-16 units, four UTF-8 bytes.
    const std::string emoji = "😀";  // two UTF-16 units
    struct Case {
        const char* name;
        std::string title, text;
        std::u16string wantTitle, wantText;
    } cases[] = {
        {"short texts stay", "설정 저장 완료", "맵 저장 경로: C:\\Maps", u"설정 저장 완료", u"맵 저장 경로: C:\\Maps"},
        {"ASCII cut", std::string(70, 'T'), std::string(300, 'x'), std::u16string(63, u'T'), std::u16string(255, u'x')},
        {"Korean cut by units, not bytes", [] { std::string s; for (int i = 0; i < 80; ++i) s += "맵"; return s; }(),
         [] { std::string s; for (int i = 0; i < 300; ++i) s += "폴"; return s; }(), std::u16string(63, u'맵'),
         std::u16string(255, u'폴')},
        {"a pair across the cut is left out whole", std::string(62, 'a') + emoji, std::string(254, 'b') + emoji + "c",
         std::u16string(62, u'a'), std::u16string(254, u'b')},
        {"a pair that ends exactly at the limit stays", std::string(61, 'a') + emoji, std::string(253, 'b') + emoji,
         std::u16string(61, u'a') + u"😀", std::u16string(253, u'b') + u"😀"},
    };
    // The cases set the limits at 63 units for the title and 255 for the text. 62 'a' plus the
    // emoji is 64 units, so the pair is dropped whole, leaving 62; 61 plus 2 is 63 and fits.
    for (const auto& c : cases) {
        const BalloonFields f = balloonFields(c.title, c.text);
        EXPECT_EQ(f.title, c.wantTitle) << c.name;
        EXPECT_EQ(f.text, c.wantText) << c.name;
    }
    EXPECT_EQ(trayTipField(kTrayTip), u"Zenmara 에이전트");
    // The tip field holds at most 127 units.
    EXPECT_EQ(trayTipField(std::string(200, 'z')).size(), 127u);
}

TEST(TrayBalloon, ShowsOnlyWhileNotificationsAreOn) {
    TestAgent t;
    showBalloonTip(t.agent, "다운로드 완료", "a.scx");
    {
        std::unique_lock<std::shared_mutex> lock(t.agent.configLock);
        t.agent.config.ShowNotifications = false;
    }
    // Sent after notifications are switched off, so it must not be recorded.
    showBalloonTip(t.agent, "다운로드 완료", "b.scx");
    EXPECT_EQ(t.desktop.recordedBalloons(),
              (std::vector<std::pair<std::string, std::string>>{{"다운로드 완료", "a.scx"}}));
}

TEST(TrayCommands, EachSwitchFlipsItsSettingAndSavesAndAutoStartFollows) {
    struct Case {
        unsigned command;
        // A pointer to member lets one loop flip and check each switch's field.
        bool Config::*field;
    } cases[] = {{1004, &Config::AutoStart}, {1005, &Config::ShowNotifications}, {1010, &Config::EnableLadderSync}};
    for (const auto& c : cases) {
        TestAgent t;
        const Config before = t.agent.config;
        runTrayCommand(t.agent, c.command);
        Config saved = readSavedConfig(t);
        // The flip must reach both the saved file and the in-memory config.
        EXPECT_EQ(saved.*c.field, !(before.*c.field)) << c.command;
        EXPECT_EQ(t.agent.config.*c.field, !(before.*c.field)) << c.command;
        // Every save applies the Run entry from AutoStart.
        ASSERT_EQ(t.autoStart.recorded().size(), 1u) << c.command;
        EXPECT_EQ(t.autoStart.recorded()[0], std::make_pair(saved.AutoStart, std::string("/opt/zenmara/ZenmaraAgent")));
        // Only that one field changed.
        saved.*c.field = before.*c.field;
        EXPECT_EQ(encodeConfig(saved), encodeConfig(before)) << c.command;

        // Running the command again restores the value and re-applies the auto-start entry from
        // the current AutoStart.
        runTrayCommand(t.agent, c.command);  // and back
        EXPECT_EQ(readSavedConfig(t).*c.field, before.*c.field) << c.command;
        EXPECT_EQ(t.autoStart.recorded().back().first, t.agent.config.AutoStart) << c.command;
    }
}

TEST(TrayCommands, TheVersionLineAndUnknownNumbersDoNothing) {
    TestAgent t;
    // 1001 is the version row; the others lie just outside the used range or far from it.
    for (unsigned command : {1001u, 1000u, 1014u, 0u, 2006u}) runTrayCommand(t.agent, command);
    // Waits so that any background task a command started would have finished before the checks.
    t.agent.tasks.waitIdle();
    EXPECT_FALSE(std::filesystem::exists(t.appDir() / "config.json"));
    EXPECT_TRUE(t.autoStart.recorded().empty());
    EXPECT_TRUE(t.desktop.recordedEvents().empty());
    EXPECT_TRUE(t.desktop.recordedBoxes().empty());
    EXPECT_TRUE(t.shell.recorded().empty());
}

TEST(TrayCommands, QuitRemovesTheIconBeforeItEndsTheLoop) {
    TestAgent t;
    runTrayCommand(t.agent, 1009);
    // Order matters: the icon is removed first, then the loop is asked to quit.
    EXPECT_EQ(t.desktop.recordedEvents(), (std::vector<std::string>{"removeTrayIcon", "requestQuit"}));
}

TEST(TrayCommands, WebsiteAndFolderOpenOnTheCallingThread) {
    TestAgent t("https://zenmara.example");
    {
        std::unique_lock<std::shared_mutex> lock(t.agent.configLock);
        t.agent.config.DownloadPath = (t.dir.path() / "maps").string();
    }
    t.shell.shellExecuteResult = 42;  // the shell opens both
    runTrayCommand(t.agent, 1007);
    runTrayCommand(t.agent, 1003);
    const auto calls = t.shell.recorded();  // no task to wait for: both ran already
    // Three calls in all; the assertions pin the first two.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].program, "ShellExecuteW");
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"https://zenmara.example"});
    EXPECT_EQ(calls[1].program, "explorer-token");
    EXPECT_EQ(calls[1].args, std::vector<std::string>{(t.dir.path() / "maps").string()});
    // Opening the folder also writes its path to the recent log.
    EXPECT_NE(getRecentLogsText(t.agent).find("Opening download folder: " + (t.dir.path() / "maps").string()),
              std::string::npos);
}

TEST(TrayCommands, UninstallRunsInATaskOfItsOwn) {
    TestAgent t;
    runTrayCommand(t.agent, 1008);
    // The uninstall runs as a task, so its effects appear only after the queue is idle.
    t.agent.tasks.waitIdle();
    // No uninstaller beside /opt/zenmara/ZenmaraAgent: the guidance box.
    ASSERT_EQ(t.desktop.recordedBoxes().size(), 1u);
    EXPECT_EQ(t.desktop.recordedBoxes()[0].caption, "삭제 안내");
}

TEST(HostStandIns, TheHostHasNoTrayAndNoSettingsWindowAndSaysSo) {
    TestAgent t;
    // On this host, starting the tray adds no icon, and the settings command only logs.
    startTray(t.agent);
    runTrayCommand(t.agent, 1002);
    EXPECT_TRUE(t.desktop.recordedEvents().empty());  // no icon added
    const std::string log = getRecentLogsText(t.agent);
    EXPECT_NE(log.find("No tray icon on this platform"), std::string::npos) << log;
    EXPECT_NE(log.find("Settings window is not available on this platform"), std::string::npos) << log;
}

}  // namespace
}  // namespace zen
