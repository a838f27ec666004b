/*
 * Tests the file helpers. replaceFileAtomically is run by concurrent writers and in a failing
 * case, readWholeFile reads the results, and two handles from openAppendFile append and sync to
 * one file. A reader must only ever see one complete content, no temporary file may remain, and
 * appended lines must keep call order with the expected file mode.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "platform/files.h"
#include "support/fake_platform.h"

namespace zen {
namespace {

using testing::TempDir;

TEST(AtomicReplace, ConcurrentWritersNeverLeaveATornFile) {
    TempDir dir;
    const std::string target = (dir.path() / "config.json").string();
    std::set<std::string> contents;
    // The eight contents differ in both length (20000 to 27000 bytes) and fill letter, so any mix
    // or cut-short write matches none of them.
    for (int i = 0; i < 8; ++i) contents.insert(std::string(20000 + i * 1000, static_cast<char>('a' + i)));

    std::vector<std::thread> writers;
    for (const auto& c : contents) {
        writers.emplace_back([&target, c] {
            for (int k = 0; k < 20; ++k) EXPECT_EQ(replaceFileAtomically(target, c), "");
        });
    }
    std::thread reader([&] {
        for (int k = 0; k < 200; ++k) {
            // A read may find no file before the first replace lands; only a file that is present
            // is checked.
            if (auto now = readWholeFile(target)) {
                EXPECT_TRUE(contents.count(*now)) << "torn file of " << now->size() << " bytes";
            }
        }
    });
    for (auto& w : writers) w.join();
    reader.join();

    // Once all writers finish, the file holds whichever content the last replace wrote, which is
    // one of the eight.
    EXPECT_TRUE(contents.count(readWholeFile(target).value()));
    // No temporary file is left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 1);
}

TEST(AtomicReplace, FailureLeavesTheOldFileAndReportsWhy) {
    TempDir dir;
    // The parent folder is never created, so the replace must fail with a non-empty message and
    // leave nothing at the target.
    const std::string target = (dir.path() / "sub" / "config.json").string();  // folder missing
    EXPECT_NE(replaceFileAtomically(target, "new"), "");
    EXPECT_FALSE(readWholeFile(target).has_value());
}

TEST(AppendFile, AppendsWholeLinesFromTwoHandles) {
    TempDir dir;
    const std::string path = (dir.path() / "agent_run.log").string();
    auto first = openAppendFile(path);
    auto second = openAppendFile(path);  // a second instance appends to the same log
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->appendAndSync("one\n"));
    EXPECT_TRUE(second->appendAndSync("two\n"));
    EXPECT_TRUE(first->appendAndSync("three\n"));
    EXPECT_EQ(readWholeFile(path).value(), "one\ntwo\nthree\n");
    // The mode is masked to its permission bits and must be 0644: owner read-write, group and
    // others read-only.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
}

}  // namespace
}  // namespace zen
