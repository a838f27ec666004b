// The tray and the settings window of the real ZenmaraAgent.exe under Wine, in
// a virtual desktop with a taskbar, driven from outside by zen_e2e_helper.exe.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/json.h"
#include "e2e/process.h"
#include "e2e/wine_fixture.h"
#include "support/fake_platform.h"

namespace zen {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kTray = "ZenmaraTrayWindowClass";
constexpr const char* kSettings = "ZenmaraSettingsWindow";
constexpr const char* kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, '\t')) out.push_back(cell);
    return out;
}

class WineUi : public e2e::WineTest {
protected:
    const fs::path artifacts = e2e::envOr("ZEN_E2E_ARTIFACTS", "/tmp/zen-wine-ui-artifacts");
    e2e::Child agent;

    void SetUp() override {
        e2e::WineTest::SetUp();
        fs::create_directories(artifacts);
        fs::remove_all(appData());
    }

    std::string log() const { return testing::readFile(appData() / "agent_run.log"); }
    OrderedJson config() const { return parseJsonStrict(testing::readFile(appData() / "config.json")); }

    e2e::RunResult helper(std::vector<std::string> args, std::chrono::milliseconds limit = 60s) {
        args.insert(args.begin(), {"wine", helperExe});
        return e2e::run(args, limit);
    }
    // The Run value's line of `reg query`, empty when there is none.
    std::string runValueLine() {
        const auto r = e2e::run({"wine", "reg", "query", kRunKey, "/v", "ZenmaraAgent"}, 30s);
        std::stringstream in(r.output);
        for (std::string line; std::getline(in, line);) {
            if (line.find("ZenmaraAgent") != std::string::npos && line.find("REG_SZ") != std::string::npos) return line;
        }
        return "";
    }
    void screenshot(const std::string& name) {
        const auto r = e2e::run({"import", "-window", "root", (artifacts / name).string()}, 30s);
        EXPECT_EQ(r.status, 0) << r.output;
        std::printf("screenshot: %s\n", (artifacts / name).c_str());
    }

    // extraOverrides: more WINEDLLOVERRIDES entries for the agent.
    void startAgent(const std::string& extraOverrides = "") {
        std::map<std::string, std::string> env;
        if (!extraOverrides.empty()) env["WINEDLLOVERRIDES"] = e2e::envOr("WINEDLLOVERRIDES") + ";" + extraOverrides;
        agent = e2e::start({"wine", exe}, env);
        ASSERT_TRUE(e2e::waitUntil([&] { return log().find("HTTP server started") != std::string::npos; }, 60s)) << log();
        ASSERT_EQ(helper({"find", kTray, "30"}).status, 0) << "no tray window";
    }
};

TEST_F(WineUi, TheTrayIconItsMenuSwitchBalloonClickAndQuit) {
    startAgent();
    EXPECT_EQ(helper({"trayicon", kTray}).status, 0) << "no notification-area icon";
    const std::string runLine = runValueLine();
    EXPECT_NE(runLine.find("\"" + windowsExePath() + "\""), std::string::npos) << runLine;
    EXPECT_EQ(config()["autoStart"], true);

    // The menu at a right click on the icon, for the record.
    ASSERT_EQ(helper({"cursor", "1180", "790"}).status, 0);
    ASSERT_EQ(helper({"post", kTray, "1025", "0", "517"}).status, 0);  // WM_RBUTTONUP on the callback message
    const auto menu = helper({"menu", "15"});
    ASSERT_EQ(menu.status, 0) << "no menu opened" << menu.output;
    screenshot("tray_menu.png");
    EXPECT_EQ(helper({"closemenu"}).status, 0);
    EXPECT_TRUE(e2e::waitUntil([&] { return helper({"menu", "0"}).status != 0; }, 10s)) << "menu stays open";

    // The auto-start switch: off removes the Run value and saves false; on restores both.
    // SendMessage returns once the command, its save and its registry command are done.
    ASSERT_EQ(helper({"send", kTray, "273", "1004", "0"}).status, 0);
    EXPECT_EQ(config()["autoStart"], false);
    EXPECT_EQ(runValueLine(), "");
    ASSERT_EQ(helper({"send", kTray, "273", "1004", "0"}).status, 0);
    EXPECT_EQ(config()["autoStart"], true);
    EXPECT_EQ(runValueLine(), runLine);

    // A click on any balloon opens the maps folder.
    ASSERT_EQ(helper({"post", kTray, "1025", "0", "1029"}).status, 0);  // NIN_BALLOONUSERCLICK
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            return log().find("Opening download folder: C:\\users\\") != std::string::npos &&
                   log().find("\\Documents\\StarCraft\\Maps\\Download\n") != std::string::npos;
        },
        15s))
        << log();

    // Quit: the icon goes and the process ends with 0.
    ASSERT_EQ(helper({"post", kTray, "273", "1009", "0"}).status, 0);
    EXPECT_EQ(e2e::waitExit(agent, 30s), 0);
    EXPECT_NE(helper({"trayicon", kTray}).status, 0);
}

struct ExpectedControl {
    int id;
    std::string cls;
    unsigned long style;
    int x, y, width, height;
    int check;  // BM_GETCHECK; -1 for a control that is no button
    std::string text;
};

TEST_F(WineUi, TheSettingsWindowShowsTheSettingsAndSaveStoresTheTypedFolder) {
    const std::string folder = "C:\\시작 맵 폴더";
    testing::writeFile(appData() / "config.json",
                       R"({"downloadPath":"C:\\시작 맵 폴더","instanceId":"wine-ui","autoStart":true,)"
                       R"("showNotifications":true,"enableLadderSync":false,"enableMapSync":false})");
    // Wine has no folder chooser: the helper stands in for PowerShell.
    fs::copy_file(helperExe, prefix / "drive_c" / "windows" / "system32" / "powershell.exe",
                  fs::copy_options::overwrite_existing);
    startAgent("powershell.exe=n");  // ours, not Wine's built-in stub

    ASSERT_EQ(helper({"post", kTray, "273", "1002", "0"}).status, 0);
    const auto described = helper({"window", kSettings, "20"});
    ASSERT_EQ(described.status, 0) << "no settings window";

    std::vector<std::string> window;
    std::vector<std::vector<std::string>> controls;
    std::stringstream lines(described.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto cells = splitTabs(line);
        if (!cells.empty() && cells[0] == "window") window = cells;
        if (!cells.empty() && cells[0] == "control") controls.push_back(cells);
    }
    ASSERT_EQ(window.size(), 11u) << described.output;
    EXPECT_EQ(window[1], "Zenmara 에이전트 설정");
    // The system adds WS_VISIBLE and WS_CLIPSIBLINGS to any shown overlapped window.
    EXPECT_EQ(std::stoul(window[2], nullptr, 16) & ~0x14000000ul, 0x00CA0000ul) << window[2];
    EXPECT_EQ(std::vector<std::string>(window.begin() + 4, window.begin() + 8),
              (std::vector<std::string>{"700", "330", "520", "420"}));
    EXPECT_EQ(window[10], "1");

    const ExpectedControl expected[] = {
        {0, "static", 0x50000000, 24, 18, 460, 24, -1, "⭐ Zenmara 에이전트"},
        {0, "static", 0x50000000, 24, 44, 460, 20, -1, "🟢 서비스 정상 실행 중 (로컬 통신 포트: 53128)"},
        {0, "static", 0x50000000, 24, 76, 460, 20, -1, "📁 스타크래프트 맵 저장 폴더 (Maps\\Download):"},
        {2001, "edit", 0x50800080, 24, 100, 360, 26, -1, folder},
        {2002, "button", 0x50000000, 392, 99, 94, 28, 0, "찾아보기..."},
        {2003, "button", 0x50000000, 24, 134, 170, 28, 0, "📂 현재 맵 폴더 열기"},
        {2004, "button", 0x50000003, 24, 178, 300, 24, 1, "윈도우 시작 시 자동 실행"},
        {2005, "button", 0x50000003, 24, 206, 360, 24, 1, "맵 다운로드 완료 시 작업표시줄 알림 표시"},
        {2009, "button", 0x50000003, 24, 234, 380, 24, 0, "스타크래프트 실행 중 래더 순위 동기화 참여"},
        {2010, "button", 0x50000003, 24, 262, 380, 24, 0, "맵 다운로드 폴더의 맵을 Zenmara와 동기화"},
        {2008, "button", 0x50000000, 24, 320, 140, 32, 0, "🗑️ 프로그램 삭제..."},
        {2006, "button", 0x50000001, 280, 320, 100, 32, 0, "💾 설정 저장"},
        {2007, "button", 0x50000000, 390, 320, 96, 32, 0, "닫기"},
    };
    ASSERT_EQ(controls.size(), std::size(expected)) << described.output;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const auto& got = controls[i];
        const auto& want = expected[i];
        ASSERT_EQ(got.size(), 10u) << described.output;
        std::string cls = got[2];
        std::transform(cls.begin(), cls.end(), cls.begin(), ::tolower);
        unsigned long style = std::stoul(got[3], nullptr, 16);
        // The edit control takes WS_BORDER over and draws its border itself.
        if (want.cls == "edit") style |= 0x00800000ul;  // WS_BORDER
        EXPECT_EQ(std::stoi(got[1]), want.id) << want.text;
        EXPECT_EQ(cls, want.cls) << want.text;
        EXPECT_EQ(style, want.style) << want.text << " " << got[3];
        EXPECT_EQ((std::vector<int>{std::stoi(got[4]), std::stoi(got[5]), std::stoi(got[6]), std::stoi(got[7])}),
                  (std::vector<int>{want.x, want.y, want.width, want.height}))
            << want.text;
        EXPECT_EQ(std::stoi(got[8]), want.check) << want.text;
        EXPECT_EQ(got[9], want.text);
    }
    screenshot("settings_window.png");

    // A double click on the icon while the window is open brings that one forward.
    ASSERT_EQ(helper({"send", kTray, "1025", "0", "515"}).status, 0);  // WM_LBUTTONDBLCLK
    EXPECT_EQ(std::stoi(helper({"count", kSettings}).output), 1);

    // A relative folder is refused with a message; the window and the settings stay.
    ASSERT_EQ(helper({"settext", kSettings, "2001", "maps"}).status, 0);
    ASSERT_EQ(helper({"click", kSettings, "2006"}).status, 0);
    const auto refusal = helper({"text", "맵 저장 폴더 확인", "20"});
    EXPECT_EQ(refusal.status, 0) << "no refusal box";
    EXPECT_NE(refusal.output.find("전체 경로"), std::string::npos) << refusal.output;
    EXPECT_EQ(helper({"dismiss", "맵 저장 폴더 확인", "10"}).status, 0);
    EXPECT_EQ(helper({"find", kSettings, "0"}).status, 0);
    EXPECT_EQ(config()["downloadPath"], folder);

    // Browse starts from the saved folder, not the edit box's text, and the
    // choice (Korean, read back as UTF-8) lands in the edit box.
    ASSERT_EQ(helper({"click", kSettings, "2002"}).status, 0);
    const std::string picked = folder + "\\고른 폴더";
    EXPECT_TRUE(e2e::waitUntil(
        [&] { return helper({"window", kSettings, "0"}).output.find("\t" + picked) != std::string::npos; }, 20s))
        << helper({"window", kSettings, "0"}).output;

    // A new folder typed with blanks around it, map sync ticked, Save.
    ASSERT_EQ(helper({"settext", kSettings, "2001", "  C:\\zen maps\\한글 폴더\\새 맵  "}).status, 0);
    ASSERT_EQ(helper({"click", kSettings, "2010"}).status, 0);
    ASSERT_EQ(helper({"click", kSettings, "2006"}).status, 0);
    EXPECT_TRUE(e2e::waitUntil([&] { return helper({"find", kSettings, "0"}).status != 0; }, 20s))
        << "the window stays open after Save";
    const OrderedJson saved = config();
    EXPECT_EQ(saved["downloadPath"], "C:\\zen maps\\한글 폴더\\새 맵");
    EXPECT_EQ(saved["autoStart"], true);
    EXPECT_EQ(saved["showNotifications"], true);
    EXPECT_EQ(saved["enableLadderSync"], false);
    EXPECT_EQ(saved["enableMapSync"], true);
    EXPECT_TRUE(fs::is_directory(prefix / "drive_c" / "zen maps" / "한글 폴더" / "새 맵"));
    // Wine shows a balloon as a tooltip window whose text is the balloon's text.
    const auto balloon = helper({"window", "tooltips_class32", "15"});
    EXPECT_EQ(balloon.status, 0) << "no balloon";
    EXPECT_NE(balloon.output.find("맵 저장 경로: C:\\zen maps\\한글 폴더\\새 맵"), std::string::npos) << balloon.output;
    screenshot("settings_saved_balloon.png");

    // The next opening reads the saved settings afresh; Close ends it.
    ASSERT_EQ(helper({"post", kTray, "273", "1002", "0"}).status, 0);
    const auto reopened = helper({"window", kSettings, "20"});
    EXPECT_NE(reopened.output.find("\t2001\tEdit\t"), std::string::npos) << reopened.output;
    EXPECT_NE(reopened.output.find("\tC:\\zen maps\\한글 폴더\\새 맵"), std::string::npos) << reopened.output;
    EXPECT_NE(reopened.output.find("\t2010\tButton\t50000003\t24\t262\t380\t24\t1\t"), std::string::npos)
        << reopened.output;
    ASSERT_EQ(helper({"click", kSettings, "2007"}).status, 0);
    EXPECT_TRUE(e2e::waitUntil([&] { return helper({"find", kSettings, "0"}).status != 0; }, 20s));
}

TEST_F(WineUi, AQuitRequestReachesTheUiThreadWhileAMessageBoxIsOpenThere) {
    startAgent();
    // The refusal box of Save runs a modal loop on the UI thread.
    ASSERT_EQ(helper({"post", kTray, "273", "1002", "0"}).status, 0);
    ASSERT_EQ(helper({"window", kSettings, "20"}).status, 0);
    ASSERT_EQ(helper({"settext", kSettings, "2001", "maps"}).status, 0);
    ASSERT_EQ(helper({"click", kSettings, "2006"}).status, 0);
    ASSERT_EQ(helper({"text", "맵 저장 폴더 확인", "20"}).status, 0);
    // What requestQuit posts from another thread once the tray exists.
    ASSERT_EQ(helper({"post", kTray, "32769", "0", "0"}).status, 0);  // WM_APP + 1
    EXPECT_EQ(e2e::waitExit(agent, 30s), 0);
}

}  // namespace
}  // namespace zen
