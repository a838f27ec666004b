/*
 * Windows versions of the process helpers; the stack trace names each frame by module file and
 * offset instead of symbols, and the exit goes straight to ExitProcess.
 */
#include <windows.h>

#include <cstdio>

#include "platform/system.h"
#include "platform/wide_win.h"

namespace zen {

unsigned long currentProcessId() { return GetCurrentProcessId(); }

std::tm localTime(std::time_t t) {
    std::tm out{};
    localtime_s(&out, &t);
    return out;
}

// Module and offset per frame: enough to find the function with the map file
// or a debugger, without shipping symbols.
std::string captureStackTrace() {
    void* frames[62];
    // Skips the frame of captureStackTrace itself and keeps at most 62 frames.
    const USHORT n = CaptureStackBackTrace(1, 62, frames, nullptr);
    std::string out;
    for (USHORT i = 0; i < n; ++i) {
        HMODULE module = nullptr;
        std::string name = "?";
        // The flags look up the module containing the address without adding a reference, so
        // nothing has to be released afterwards.
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &module)) {
            wchar_t path[MAX_PATH] = {0};
            if (GetModuleFileNameW(module, path, MAX_PATH)) {
                std::wstring p(path);
                const auto slash = p.find_last_of(L"\\/");
                name = win::narrow(slash == std::wstring::npos ? p : p.substr(slash + 1));
            }
        }
        char line[64];
        // Offset from the module base, e.g. a frame at base+0x1a2b prints as "#3 app.exe+0x1a2b";
        // with no module found, module is null and the raw address follows "?".
        const auto offset = reinterpret_cast<std::uintptr_t>(frames[i]) - reinterpret_cast<std::uintptr_t>(module);
        std::snprintf(line, sizeof(line), "+0x%llx", static_cast<unsigned long long>(offset));
        out += "#" + std::to_string(i) + " " + name + line + "\n";
    }
    return out;
}

void exitProcessNow(int status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace zen
