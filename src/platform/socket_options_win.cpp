/*
 * Windows versions of the socket helpers: the listening socket gets exclusive address use, and
 * system message texts are turned into UTF-8 with the error number appended.
 */
#include <winsock2.h>

#include "platform/socket_options.h"
#include "platform/wide_win.h"

namespace zen {

std::string prepareListeningSocket(std::uintptr_t nativeSocket) {
    BOOL on = TRUE;
    if (setsockopt(static_cast<SOCKET>(nativeSocket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                   sizeof(on)) != 0) {
        // The number comes from WSAGetLastError, which has to be read here, before any other
        // Winsock call can replace it.
        return "setsockopt SO_EXCLUSIVEADDRUSE failed: error " + std::to_string(WSAGetLastError());
    }
    return "";
}

std::string socketErrorText(int code) {
    wchar_t* buf = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring text = n && buf ? std::wstring(buf, n) : L"";
    if (buf) LocalFree(buf);
    // Trailing line breaks, spaces and periods are stripped so the number can follow on the same
    // line, e.g. "Refused.\r\n" with code 5 gives "Refused (error 5)".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    const std::string number = "(error " + std::to_string(code) + ")";
    // With no message text, only the bracketed number is returned, so the result is never empty.
    return text.empty() ? number : win::narrow(text) + " " + number;
}

}  // namespace zen
