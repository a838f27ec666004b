#pragma once
// UTF-8 text <-> std::filesystem::path. With mingw, path::string() goes through
// the ANSI code page and breaks Korean names, so only these two are used.
#include <filesystem>
#include <string>
#include <string_view>

namespace zen {

inline std::filesystem::path u8path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string pathText(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

inline std::string joinPath(std::string_view base, std::string_view name) {
    return pathText(u8path(base) / u8path(name));
}

}  // namespace zen
