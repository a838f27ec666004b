#pragma once
// The one pair of UTF-8 <-> UTF-16 helpers for Win32 calls (Windows build only).
#include <string>
#include <string_view>

#include "platform/utf.h"

namespace zen::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wchar_t is UTF-16");

inline std::wstring wide(std::string_view utf8) {
    const std::u16string u = utf::toUtf16(utf8);
    return std::wstring(u.begin(), u.end());
}

inline std::string narrow(std::wstring_view w) {
    return utf::fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

}  // namespace zen::win
