/*
 * Tests saving the settings choice: trimming the typed folder, falling back to a detected folder
 * when the box is blank, refusing relative paths without side effects, and writing config.json,
 * the auto-start entry and a confirmation balloon. It also checks the Unicode-aware whitespace
 * trim. Finally it checks the folder picker, which hands the initial folder to PowerShell
 * base64-encoded inside the script, and trims or discards what the dialog prints.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "core/config.h"
#include "support/fake_platform.h"
#include "ui/folder_picker.h"
#include "ui/settings_window.h"
#include "ui/text_trim.h"

namespace zen {
namespace {

namespace fs = std::filesystem;
using testing::TestAgent;

// Decodes config.json from the app folder. A decode failure is recorded as a test failure and the
// default Config is returned.
Config readSavedConfig(const TestAgent& t) {
    Config c;
    EXPECT_TRUE(decodeConfigInto(testing::readFile(t.appDir() / "config.json"), c));
    return c;
}

TEST(SettingsSave, StoresTheTrimmedFolderAndTheFourSwitchesCreatesTheFolderAndAnnouncesIt) {
    TestAgent t;
    const fs::path folder = t.dir.path() / "새 폴더" / "깊은 곳" / "Download";
    SettingsChoice choice;
    // The leading space and tab, and the trailing U+3000 and CRLF, must all be removed.
    choice.folder = " \t" + folder.string() + "\u3000\r\n";  // a pasted path may carry an ideographic space
    choice.autoStart = false;
    choice.showNotifications = true;
    choice.enableLadderSync = false;
    choice.enableMapSync = true;

    const SettingsSaveResult r = saveSettingsChoice(t.agent, choice);
    ASSERT_TRUE(r.saved) << r.error;
    EXPECT_EQ(r.folder, folder.string());
    EXPECT_TRUE(fs::is_directory(folder));

    const Config saved = readSavedConfig(t);
    EXPECT_EQ(saved.DownloadPath, folder.string());
    EXPECT_FALSE(saved.AutoStart);
    EXPECT_TRUE(saved.ShowNotifications);
    EXPECT_FALSE(saved.EnableLadderSync);
    EXPECT_TRUE(saved.EnableMapSync);
    // Saving applies the auto-start entry once, with the new value and the fake executable path.
    EXPECT_EQ(t.autoStart.recorded(), (std::vector<std::pair<bool, std::string>>{{false, "/opt/zenmara/ZenmaraAgent"}}));
    EXPECT_EQ(t.desktop.recordedBalloons(), (std::vector<std::pair<std::string, std::string>>{
                                                {"설정 저장 완료", "맵 저장 경로: " + folder.string()}}));
}

TEST(SettingsSave, AnEmptyFolderBoxSavesTheDetectedMapsFolder) {
    TestAgent t;
    SettingsChoice choice;
    choice.folder = "   ";
    choice.showNotifications = true;
    const SettingsSaveResult r = saveSettingsChoice(t.agent, choice);
    ASSERT_TRUE(r.saved) << r.error;
    // Nothing else found on this machine: the Documents maps folder.
    const std::string detected = (t.dir.path() / "docs/StarCraft/Maps/Download").string();
    EXPECT_EQ(readSavedConfig(t).DownloadPath, detected);
    EXPECT_TRUE(fs::is_directory(detected));
    ASSERT_EQ(t.desktop.recordedBalloons().size(), 1u);
    EXPECT_EQ(t.desktop.recordedBalloons()[0].second, "맵 저장 경로: " + detected);
}

TEST(SettingsSave, TurningNotificationsOffSuppressesItsOwnBalloon) {
    TestAgent t;
    SettingsChoice choice;
    choice.folder = (t.dir.path() / "maps").string();
    // The balloon itself obeys the new setting, so switching notifications off shows no
    // confirmation.
    choice.showNotifications = false;
    ASSERT_TRUE(saveSettingsChoice(t.agent, choice).saved);
    EXPECT_FALSE(readSavedConfig(t).ShowNotifications);
    EXPECT_TRUE(t.desktop.recordedBalloons().empty());
}

TEST(SettingsSave, ARelativeFolderIsRefusedAndNothingChanges) {
    TestAgent t;
    const Config before = t.agent.config;
    // Three relative forms: a bare name, a nested path and a dot-relative path.
    for (const char* typed : {"maps", "StarCraft/Maps/Download", "./here"}) {
        SettingsChoice choice;
        choice.folder = typed;
        // AutoStart is flipped, so any setting that was applied despite the refusal would show up
        // below.
        choice.autoStart = !before.AutoStart;
        const SettingsSaveResult r = saveSettingsChoice(t.agent, choice);
        EXPECT_FALSE(r.saved) << typed;
        // The error message must quote the rejected path.
        EXPECT_NE(r.error.find(typed), std::string::npos) << r.error;
    }
    // Comparing the encoded forms checks the whole in-memory config at once.
    EXPECT_EQ(encodeConfig(t.agent.config), encodeConfig(before));
    EXPECT_FALSE(fs::exists(t.appDir() / "config.json"));
    EXPECT_TRUE(t.autoStart.recorded().empty());
    EXPECT_TRUE(t.desktop.recordedBalloons().empty());
}

TEST(TrimWhiteSpace, AsciiAndUnicodeSpacesGoInsideOnesStay) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"\u00A0C:\\Maps\u3000", "C:\\Maps"},
        {"\u2003 C:\\맵 폴더\\새 맵 \u202F", "C:\\맵 폴더\\새 맵"},
        {"한", "한"},  // U+D55C shares no bytes' meaning with the spaces' UTF-8 forms
    };
    // The input is streamed on failure, so the failing case is named.
    for (const auto& c : cases) EXPECT_EQ(trimWhiteSpace(c.in), c.out) << c.in;
}

// What PowerShell would see between the quotes of a single-quoted literal.
std::string decodeBase64(const std::string& text) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // bits counts the undecoded bits held in value. Each character adds 6, and a byte is emitted
    // once 8 are available. For "QQ", Q is 16, so value becomes 1040 with 12 bits; 4 bits remain,
    // and (1040 >> 4) & 0xFF is 65, 'A'.
    int bits = 0;
    unsigned value = 0;
    for (char ch : text) {
        // Padding ends the decoding; the leftover bits below a full byte are dropped.
        if (ch == '=') break;
        const auto at = alphabet.find(ch);
        // A character outside the alphabet fails the test.
        if (at == std::string::npos) ADD_FAILURE() << "not base64: " << ch;
        value = (value << 6) | static_cast<unsigned>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // value is unsigned, so bits shifted past its width are dropped; the mask keeps only
            // the byte just completed.
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    return out;
}

TEST(FolderPicker, TheInitialFolderTravelsAsInertDataInsideTheScript) {
    // Mixes quotes, a variable, a subexpression, a backtick escape and brackets, so any of them
    // reaching the script text verbatim would be caught.
    const std::string hostile = "C:\\맵's \"quoted\" $env:TEMP `n $(Remove-Item C:\\x); [x] {y}";
    const std::vector<std::string> args = folderPickerArgs(hostile);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "-NoProfile");
    EXPECT_EQ(args[1], "-Command");
    const std::string& script = args[2];
    // None of these pieces may appear in the script: the folder must be present only in encoded
    // form.
    for (const char* piece : {"$env:TEMP", "Remove-Item", "quoted", "맵's", "`n"}) {
        EXPECT_EQ(script.find(piece), std::string::npos) << piece << " reached the script text";
    }
    EXPECT_EQ(script.find('"'), std::string::npos);  // nothing for the command line to escape

    const std::string open = "FromBase64String('";
    const auto start = script.find(open);
    ASSERT_NE(start, std::string::npos) << script;
    // Base64 text holds no quote, so the first "')" after the opening marks the end of the
    // literal.
    const auto end = script.find("')", start + open.size());
    ASSERT_NE(end, std::string::npos);
    // The decoded bytes must equal the input exactly, including the UTF-8 Korean characters.
    EXPECT_EQ(decodeBase64(script.substr(start + open.size(), end - start - open.size())), hostile);

    EXPECT_NE(script.find("'StarCraft 맵 다운로드 저장 폴더를 선택하세요.'"), std::string::npos);
    EXPECT_NE(script.find("ShowNewFolderButton = $true"), std::string::npos);
    EXPECT_NE(script.find("UTF8.GetBytes($d.SelectedPath)"), std::string::npos);  // read back as UTF-8
}

TEST(FolderPicker, TheChosenFolderIsTrimmedAndFailuresGiveNothing) {
    struct Case {
        const char* name;
        ToolResult result;
        std::string want;
    } cases[] = {
        {"chosen", {true, 0, "C:\\Users\\나\\맵 폴더\r\n"}, "C:\\Users\\나\\맵 폴더"},
        {"cancelled", {true, 0, ""}, ""},
        {"failed", {true, 1, "C:\\partial\r\n"}, ""},
        {"no powershell", {false, -1, ""}, ""},
    };
    for (const auto& c : cases) {
        TestAgent t;
        // The cases show that output counts only when the tool ran and exited with 0; a non-zero
        // exit discards even printed text.
        t.tools.canned["powershell"] = c.result;
        EXPECT_EQ(pickFolderWithDialog(t.agent, "C:\\Start"), c.want) << c.name;
        // Exactly one invocation, with arguments identical to those built for the same start
        // folder.
        ASSERT_EQ(t.tools.recorded().size(), 1u);
        EXPECT_EQ(t.tools.recorded()[0].args, folderPickerArgs("C:\\Start")) << c.name;
    }
}

}  // namespace
}  // namespace zen
