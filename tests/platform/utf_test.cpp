#include <gtest/gtest.h>

#include "platform/utf.h"

namespace zen {
namespace {

TEST(Utf, RoundTripsTextOfEveryWidth) {
    const std::string cases[] = {"", "plain ascii", "맵 다운로드", "C:\\Users\\홍길동\\Documents", "emoji 🎮 end", "\xC3\xA9t\xC3\xA9"};
    for (const auto& text : cases) {
        EXPECT_EQ(utf::fromUtf16(utf::toUtf16(text)), text) << text;
    }
    EXPECT_EQ(utf::toUtf16("🎮").size(), 2u);  // a surrogate pair
    EXPECT_EQ(utf::toUtf16("한").size(), 1u);
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},            // invalid lead byte
        {"\xE4\xB8" "x", u"\uFFFD\uFFFDx"},     // truncated sequence then ASCII
        {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong form of '/'
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xEC\x95", u"\uFFFD\uFFFD"},          // cut at the end
    };
    for (const auto& c : cases) EXPECT_EQ(utf::toUtf16(c.in), c.out);
    EXPECT_EQ(utf::fromUtf16(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
}

TEST(Utf, CutNeverSplitsASurrogatePair) {
    const std::u16string text = u"ab🎮cd";  // a b [hi lo] c d
    EXPECT_EQ(utf::cutUtf16(text, 10), text);
    EXPECT_EQ(utf::cutUtf16(text, 2), u"ab");
    EXPECT_EQ(utf::cutUtf16(text, 3), u"ab");  // would end on the high surrogate
    EXPECT_EQ(utf::cutUtf16(text, 4), u"ab🎮");
    EXPECT_EQ(utf::cutUtf16(u"한국어", 2), u"한국");
}

}  // namespace
}  // namespace zen
