/*
 * Finds the documents folder, executable path and profile folder on Windows, converting wide
 * results to narrow strings with win::narrow.
 */
#include <windows.h>
#include <shlobj.h>

#include <cstdio>

#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/wide_win.h"

namespace zen {
namespace {

class WinKnownFolders final : public KnownFolders {
public:
    explicit WinKnownFolders(const Environment& env) : env_(env) {}

    FolderResult documents() const override {
        wchar_t buf[MAX_PATH] = {0};
        const HRESULT hr = SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, buf);
        if (hr != S_OK) {
            char code[16];
            // The HRESULT is printed as lower-case hex with no 0x prefix.
            std::snprintf(code, sizeof(code), "%lx", static_cast<unsigned long>(static_cast<DWORD>(hr)));
            return {"", std::string("Windows Documents folder unavailable: ") + code};
        }
        return {win::narrow(buf), ""};
    }

    std::string executablePath() const override {
        std::wstring buf(MAX_PATH, L'\0');
        // GetModuleFileNameW returns the buffer size when the path was cut. The buffer then
        // doubles, 260 to 520 and so on, until n is smaller than it.
        for (;;) {
            const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
            if (n == 0) return "";
            if (n < buf.size()) {
                buf.resize(n);
                return win::narrow(buf);
            }
            buf.resize(buf.size() * 2);
        }
    }

    // Only USERPROFILE is read; if it is unset the result is an empty string.
    std::string home() const override { return env_.get("USERPROFILE").value_or(""); }

private:
    const Environment& env_;
};

}  // namespace

std::unique_ptr<KnownFolders> makeSystemKnownFolders(const Environment& env) {
    return std::make_unique<WinKnownFolders>(env);
}

}  // namespace zen
