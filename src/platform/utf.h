#pragma once
// UTF-8 is the text form inside the agent; UTF-16 appears only at the Win32 boundary.
#include <string>
#include <string_view>

namespace zen::utf {

// Invalid sequences become U+FFFD instead of failing: text from the OS or the
// network must never stop a conversion.
std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);

std::u32string toUtf32(std::string_view utf8);
std::string fromUtf32(std::u32string_view text);

// Longest prefix of at most maxUnits UTF-16 units that does not split a surrogate pair.
std::u16string_view cutUtf16(std::u16string_view text, std::size_t maxUnits);

}  // namespace zen::utf
