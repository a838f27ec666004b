/*
 * Trims white space from both ends of a UTF-8 view without copying. The result points into the
 * caller's text, so that text must outlive it.
 */
#include "ui/text_trim.h"

#include <array>

namespace zen {
namespace {

// UTF-8 forms of U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000.
constexpr std::array<std::string_view, 19> kUnicodeSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Returns the byte length of the space that s starts with: 1 for ASCII, the entry's length for a
// listed Unicode space, or 0. A multi-byte character is removed whole or not at all.
std::size_t spaceAtFront(std::string_view s) {
    if (!s.empty() && isAsciiSpace(s.front())) return 1;
    for (std::string_view u : kUnicodeSpaces) {
        if (s.starts_with(u)) return u.size();
    }
    return 0;
}

std::size_t spaceAtBack(std::string_view s) {
    if (!s.empty() && isAsciiSpace(s.back())) return 1;
    for (std::string_view u : kUnicodeSpaces) {
        if (s.ends_with(u)) return u.size();
    }
    return 0;
}

}  // namespace

// For example, " \tC:\Maps\r\n" loses two one-byte steps at the front and two at the back, giving
// "C:\Maps". Input made only of spaces ends empty.
std::string_view trimWhiteSpace(std::string_view s) {
    while (std::size_t n = spaceAtFront(s)) s.remove_prefix(n);
    while (std::size_t n = spaceAtBack(s)) s.remove_suffix(n);
    return s;
}

}  // namespace zen
