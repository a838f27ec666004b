/*
 * Checks the embedded icon's ICO container byte by byte, and that the icon file in the app folder
 * is written only when it is absent. It also checks how the uninstall command picks an uninstaller
 * beside the executable, falls back to ShellExecuteW when a plain start fails, or else shows a
 * guidance box. TestAgent's fakes record shell calls and message boxes for the assertions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "core/run_log.h"
#include "platform/desktop.h"
#include "support/fake_platform.h"
#include "ui/icon.h"
#include "ui/uninstall.h"

namespace zen {
namespace {

namespace fs = std::filesystem;
using testing::TestAgent;

// Little-endian read, as ICO headers store their numbers: bytes 07 00 give 7. at + 1 must lie
// inside b.
unsigned le16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t le32(std::string_view b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
// Big-endian read, as PNG stores IHDR width and height: bytes 00 00 01 00 give 256.
std::uint32_t be32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

TEST(EmbeddedIcon, IsAnIcoOfSevenSquarePngImagesFrom16To256Pixels) {
    const std::string_view ico = embeddedIcon();
    // Six header bytes plus seven 16-byte directory entries must exist before any entry is read.
    ASSERT_GE(ico.size(), 6u + 7 * 16);
    EXPECT_EQ(le16(ico, 0), 0u);
    EXPECT_EQ(le16(ico, 2), 1u);  // icon, not cursor
    ASSERT_EQ(le16(ico, 4), 7u);
    std::vector<unsigned> sizes;
    for (std::size_t i = 0; i < 7; ++i) {
        const std::size_t entry = 6 + 16 * i;
        // An ICO width byte of 0 means 256, so the largest image is recorded as 256.
        const unsigned side = static_cast<unsigned char>(ico[entry]) == 0 ? 256 : static_cast<unsigned char>(ico[entry]);
        EXPECT_EQ(static_cast<unsigned char>(ico[entry + 1]), static_cast<unsigned char>(ico[entry])) << "square";
        EXPECT_EQ(le16(ico, entry + 6), 32u) << "32-bit colour";
        const std::uint32_t length = le32(ico, entry + 8);
        const std::uint32_t offset = le32(ico, entry + 12);
        // The sum is taken in size_t, so offset plus length cannot wrap in 32 bits before the
        // comparison.
        ASSERT_LE(std::size_t(offset) + length, ico.size());
        const std::string_view png = ico.substr(offset, length);
        ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n")) << side;
        // After the 8-byte signature come a 4-byte length and the chunk type. So IHDR sits at 12,
        // width at 16, height at 20, and the colour type at 25, where 6 means RGBA.
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        EXPECT_EQ(be32(png, 16), side);
        EXPECT_EQ(be32(png, 20), side);
        EXPECT_EQ(static_cast<int>(png[25]), 6) << "RGBA";
        sizes.push_back(side);
    }
    // Comparing the whole vector also pins the directory order, smallest first.
    EXPECT_EQ(sizes, (std::vector<unsigned>{16, 24, 32, 48, 64, 128, 256}));
}

TEST(IconPath, WritesTheIconOnlyWhenMissing) {
    TestAgent t;
    const fs::path expected = t.appDir() / "icon.ico";
    EXPECT_EQ(getIconPath(t.agent), expected.string());
    EXPECT_EQ(testing::readFile(expected), embeddedIcon());

    // A file already present is left untouched, even when it is not the embedded icon.
    testing::writeFile(expected, "someone's own icon");
    EXPECT_EQ(getIconPath(t.agent), expected.string());
    EXPECT_EQ(testing::readFile(expected), "someone's own icon");

    fs::remove(expected);  // deleted: back at the next start
    getIconPath(t.agent);
    EXPECT_EQ(testing::readFile(expected), embeddedIcon());
}

TEST(Uninstaller, StartsTheFirstUninstallerBesideTheExeOrShowsTheGuidance) {
    struct Case {
        const char* name;
        std::vector<std::string> present;
        bool startWorks;
        std::vector<std::string> wantCalls;  // program names, in order; "box" for the guidance box
        std::string wantTarget;
    } cases[] = {
        {"unins000 first", {"unins000.exe", "uninstall.exe"}, true, {"start"}, "unins000.exe"},
        {"uninstall.exe alone", {"uninstall.exe"}, true, {"start"}, "uninstall.exe"},
        {"elevation needed: through the shell", {"unins000.exe"}, false, {"start", "ShellExecuteW"}, "unins000.exe"},
        {"none: guidance", {}, true, {"box"}, ""},
        {"a folder of that name is no uninstaller", {"unins000.exe/"}, true, {"box"}, ""},
    };
    for (const auto& c : cases) {
        TestAgent t;
        const fs::path bin = t.dir.path() / "bin";
        fs::create_directories(bin);
        // The executable's folder is where the uninstallers are looked for.
        t.folders.exe = (bin / "ZenmaraAgent").string();
        for (const std::string& name : c.present) {
            // A name ending in a slash becomes a directory, so a folder with an uninstaller's name
            // can be tested.
            if (name.ends_with("/")) fs::create_directories(bin / name);
            else testing::writeFile(bin / name, "MZ");
        }
        t.shell.startResult = c.startWorks;
        runUninstaller(t.agent);

        std::vector<std::string> calls;
        std::string target;
        for (const auto& call : t.shell.recorded()) {
            // Each recorded call is reduced to start or ShellExecuteW. target keeps the last
            // call's file, which for ShellExecuteW is its first argument.
            calls.push_back(call.program == "ShellExecuteW" ? "ShellExecuteW" : "start");
            target = call.program == "ShellExecuteW" ? call.args.at(0) : call.program;
            // A direct start must pass no arguments to the uninstaller.
            if (call.program != "ShellExecuteW") EXPECT_TRUE(call.args.empty()) << c.name;
        }
        const auto boxes = t.desktop.recordedBoxes();
        if (!boxes.empty()) {
            calls.push_back("box");
            EXPECT_EQ(boxes[0].caption, "삭제 안내");
            EXPECT_EQ(boxes[0].text,
                      "제어판 > '프로그램 추가/제거' 또는 설정 > '앱'에서 'Zenmara 에이전트'를 제거하실 수 있습니다.");
            EXPECT_EQ(boxes[0].flags, kMbOk | kMbIconInformation);
        }
        EXPECT_EQ(calls, c.wantCalls) << c.name;
        // The target is checked only in cases that expect an uninstaller to be launched.
        if (!c.wantTarget.empty()) EXPECT_EQ(target, (bin / c.wantTarget).string()) << c.name;
    }
}

// An empty executable path leaves no folder to search, and the test shows that then neither a
// launch nor the guidance box happens.
TEST(Uninstaller, WithoutAKnownExecutableDoesNothing) {
    TestAgent t;
    t.folders.exe = "";
    runUninstaller(t.agent);
    EXPECT_TRUE(t.shell.recorded().empty());
    EXPECT_TRUE(t.desktop.recordedBoxes().empty());
}

}  // namespace
}  // namespace zen
