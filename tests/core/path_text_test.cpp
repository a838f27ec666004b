/*
 * Table tests for the pathtext helpers, which work on path text alone with the separator passed
 * in. A '\\' separator selects Windows rules with drive letters and UNC shares, and '/' selects
 * host rules where backslash and colon are plain characters. clean collapses repeated separators
 * and the . and .. elements, join cleans the concatenation of its non-empty parts, and parent
 * cleans the text before the last separator.
 */
#include <gtest/gtest.h>

#include "core/path_text.h"

namespace zen {
namespace {

using pathtext::clean;
using pathtext::join;
using pathtext::parent;

struct Case {
    std::string in;
    std::string want;
};

// An empty result becomes "."; a drive or share root keeps its trailing separator, ".." above a
// root is dropped, and leading ".." in a relative path is kept.
TEST(PathTextClean, WindowsForms) {
    const Case cases[] = {
        {"", "."},
        {"C:", "C:."},  // the drive's current folder, not its root
        {"C:\\", "C:\\"},
        {"C:/", "C:\\"},
        {"c:/Program Files (x86)//StarCraft/", "c:\\Program Files (x86)\\StarCraft"},
        {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
        {"C:\\Users\\..\\..\\..", "C:\\"},  // ".." above the root stays at the root
        {"C:foo\\..\\..", "C:.."},
        {"C:\\Users/me\\\\Documents//StarCraft", "C:\\Users\\me\\Documents\\StarCraft"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"//server/share/maps/../x", "\\\\server\\share\\x"},
        {"\\\\server\\share\\..\\..", "\\\\server\\share\\"},  // ".." never eats the share
        {"\\a\\..\\..", "\\"},
        {"a\\\\b", "a\\b"},
        {"a/./b/", "a\\b"},
        {".", "."},
        {"a\\..", "."},
        {"a\\..\\..", ".."},
        {"..\\..\\a", "..\\..\\a"},
        {"..\\a\\..\\..\\b", "..\\..\\b"},
        {"a\\..\\c:", ".\\c:"},  // must not turn into the drive "c:"
        {"C:\\Users\\홍길동\\Documents\\..\\문서\\.\\스타", "C:\\Users\\홍길동\\문서\\스타"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean(c.in, '\\'), c.want) << c.in;
}

// Under '/' the text "C:\\x" is a single element, so "C:\\x/../y" cleans to "y".
TEST(PathTextClean, HostFormsTreatBackslashAndColonAsPlainCharacters) {
    const Case cases[] = {
        {"", "."},
        {"/", "/"},
        {"/..", "/"},
        {"/a//b/../c/.", "/a/c"},
        {"../../a", "../../a"},
        {"C:\\x/../y", "y"},
        {"/home/홍길동//문서/", "/home/홍길동/문서"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean(c.in, '/'), c.want) << c.in;
}

// Empty parts are skipped and an all-empty list gives "" rather than "."; the result is cleaned,
// so ".." can cancel the part before it.
TEST(PathTextJoin, JoinsNonEmptyPartsAndCleans) {
    struct JoinCase {
        std::initializer_list<std::string_view> parts;
        char sep;
        std::string want;
    };
    const JoinCase cases[] = {
        {{"C:\\Users\\me", "Documents", "StarCraft", "Maps", "Download"}, '\\',
         "C:\\Users\\me\\Documents\\StarCraft\\Maps\\Download"},
        {{"C:\\Program Files (x86)\\StarCraft\\", "Maps"}, '\\', "C:\\Program Files (x86)\\StarCraft\\Maps"},
        {{"C:", "StarCraft"}, '\\', "C:StarCraft"},  // drive-relative, as Windows reads "C:StarCraft"
        {{"C:\\", "\\Maps"}, '\\', "C:\\Maps"},
        {{"\\\\server\\share", "maps"}, '\\', "\\\\server\\share\\maps"},
        {{"a/", "/b"}, '\\', "a\\b"},  // no "\\" in the middle, which would read as a UNC root
        {{"", "a", "", "b"}, '\\', "a\\b"},
        {{"", ""}, '\\', ""},
        {{"홍길동", "..", "문서"}, '\\', "문서"},
        {{"/home/u", "Documents"}, '/', "/home/u/Documents"},
        {{"", "a", "b/"}, '/', "a/b"},
        {{"C:", "x"}, '/', "C:/x"},
    };
    for (const auto& c : cases) {
        std::string label;
        for (auto p : c.parts) label += "[" + std::string(p) + "]";
        EXPECT_EQ(join(c.parts, c.sep), c.want) << label;
    }
}

// Because parent takes the text before the last separator, a trailing separator removes only
// itself ("C:/a/b/" gives "C:\\a\\b"), and a root is its own parent.
TEST(PathTextParent, DropsTheLastElement) {
    const Case windows[] = {
        {"C:\\Program Files\\StarCraft\\StarCraft.exe", "C:\\Program Files\\StarCraft"},
        {"C:\\Games\\스타크래프트\\x86_64\\StarCraft.exe", "C:\\Games\\스타크래프트\\x86_64"},
        {"C:\\StarCraft.exe", "C:\\"},
        {"C:\\", "C:\\"},
        {"C:/a/b/", "C:\\a\\b"},
        {"C:StarCraft.exe", "C:."},
        {"\\\\server\\share\\StarCraft.exe", "\\\\server\\share\\"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"D:\\Star=Craft\\a=b.exe", "D:\\Star=Craft"},
        {"StarCraft.exe", "."},
        {"", "."},
    };
    for (const auto& c : windows) EXPECT_EQ(parent(c.in, '\\'), c.want) << c.in;

    // Under host rules a Windows path holds no '/', so its parent is ".".
    const Case host[] = {
        {"/opt/sc/StarCraft.exe", "/opt/sc"},
        {"/x", "/"},
        {"name", "."},
        {"C:\\Games\\StarCraft.exe", "."},
    };
    for (const auto& c : host) EXPECT_EQ(parent(c.in, '/'), c.want) << c.in;
}

}  // namespace
}  // namespace zen
