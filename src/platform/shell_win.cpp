/*
 * Opens folders and addresses and starts programs on Windows. launchUnelevatedExplorer finds the
 * desktop shell of the current session with findShellExplorerPID, copies that process's token as a
 * primary token, and starts Explorer with it on the interactive desktop. The new window therefore
 * runs with the shell's rights rather than the caller's. systemErrorText turns Windows error codes
 * into the messages that the failure texts carry.
 */
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cwctype>

#include "platform/command_line.h"
#include "platform/shell.h"
#include "platform/wide_win.h"

namespace zen {
namespace {

// FormatMessageW allocates the buffer, which is freed with LocalFree. Trailing CR, LF and spaces
// are trimmed, and a code with no message gives "error N".
std::string systemErrorText(DWORD code) {
    wchar_t* buf = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring text = n && buf ? std::wstring(buf, n) : L"";
    if (buf) LocalFree(buf);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    if (text.empty()) return "error " + std::to_string(code);
    return win::narrow(text);
}

struct ExplorerSearch {
    DWORD pid = 0;
    std::string error;
};

// The desktop shell of a session: the first explorer.exe of that session in snapshot order.
ExplorerSearch findShellExplorerPID(DWORD session) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return {0, systemErrorText(GetLastError())};
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    ExplorerSearch found;
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry)) {
        std::wstring name = entry.szExeFile;
        // Lower-cased so that names such as "Explorer.EXE" also match.
        for (auto& c : name) c = static_cast<wchar_t>(std::towlower(c));
        if (name != L"explorer.exe") continue;
        DWORD itsSession = 0;
        // Processes whose session cannot be read are skipped.
        if (ProcessIdToSessionId(entry.th32ProcessID, &itsSession) && itsSession == session) {
            found.pid = entry.th32ProcessID;
            break;
        }
    }
    CloseHandle(snap);
    if (found.pid == 0) found.error = "explorer not found in session " + std::to_string(session);
    return found;
}

class WinShell final : public Shell {
public:
    ExplorerLaunch launchUnelevatedExplorer(const std::string& folder) override {
        DWORD session = 0;
        // If the caller's own session cannot be read, session 0 is searched.
        if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) session = 0;
        const ExplorerSearch shell = findShellExplorerPID(session);
        if (!shell.error.empty()) return {shell.error, 0};

        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, shell.pid);
        if (!process) return {"OpenProcess failed: " + systemErrorText(GetLastError()), 0};
        ExplorerLaunch result;
        HANDLE token = nullptr;
        HANDLE primary = nullptr;
        if (!OpenProcessToken(process, TOKEN_DUPLICATE | TOKEN_QUERY, &token)) {
            result.error = "OpenProcessToken failed: " + systemErrorText(GetLastError());
        } else if (!DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &primary)) {
            result.error = "DuplicateTokenEx failed: " + systemErrorText(GetLastError());
        } else {
            // The folder is quoted so a path with spaces stays one argument. The buffer is passed
            // as writable because CreateProcessWithTokenW may change the command line.
            std::wstring cmd = L"explorer.exe \"" + win::wide(folder) + L"\"";
            std::wstring desktop = L"winsta0\\default";
            STARTUPINFOW si{};
            si.cb = sizeof(si);
            si.lpDesktop = desktop.data();
            PROCESS_INFORMATION pi{};
            if (!CreateProcessWithTokenW(primary, 0, nullptr, cmd.data(), 0, nullptr, nullptr, &si, &pi)) {
                result.error = "CreateProcessWithTokenW failed: " + systemErrorText(GetLastError());
            } else {
                // Both handles are closed at once; only the process id is kept.
                CloseHandle(pi.hProcess);
                CloseHandle(pi.hThread);
                result.pid = pi.dwProcessId;
            }
        }
        // Whichever step failed, every handle that was opened is closed here, in reverse order of
        // opening.
        if (primary) CloseHandle(primary);
        if (token) CloseHandle(token);
        CloseHandle(process);
        return result;
    }

    long shellExecuteOpen(const std::string& target) override {
        const HINSTANCE r = ShellExecuteW(nullptr, L"open", win::wide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        // The returned HINSTANCE carries a status code, not a handle; a value above 32 means
        // success.
        return static_cast<long>(reinterpret_cast<INT_PTR>(r));
    }

    bool startDetached(const std::string& program, const std::vector<std::string>& args) override {
        std::wstring cmd = win::wide(buildWindowsCommandLine(program, args));
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        // CreateProcessW also needs a writable command buffer. Its handles are closed straight
        // away, so the program runs on without being tracked.
        if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return true;
    }
};

}  // namespace

std::unique_ptr<Shell> makeSystemShell() { return std::make_unique<WinShell>(); }

}  // namespace zen
