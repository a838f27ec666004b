/*
 * Windows ToolRunner: builds one command line, starts the child hidden with stdin and stderr on
 * NUL and stdout on an anonymous pipe, reads the pipe until it closes, then waits and returns the
 * exit code.
 */
#include <windows.h>

#include <mutex>

#include "platform/command_line.h"
#include "platform/tool_runner.h"
#include "platform/wide_win.h"

namespace zen {
namespace {

// CreateProcess with bInheritHandles passes every inheritable handle of the
// process. The pipe's write end is made inheritable only while our own child is
// created, so a concurrent tool run never holds another run's pipe open.
std::mutex& inheritMutex() {
    static std::mutex m;
    return m;
}

class WinToolRunner final : public ToolRunner {
public:
    ToolResult run(const std::string& program, const std::vector<std::string>& args) override {
        ToolResult result;
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        // Both ends start non-inheritable because no security attributes are given.
        if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return result;

        // NUL is opened inheritable so it can reach the child as stdin and stderr; if opening
        // fails, INVALID_HANDLE_VALUE is passed instead.
        SECURITY_ATTRIBUTES nulAttrs{sizeof(nulAttrs), nullptr, TRUE};
        HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &nulAttrs, OPEN_EXISTING, 0, nullptr);

        STARTUPINFOW si{};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
        si.wShowWindow = SW_HIDE;
        si.hStdInput = nul;
        si.hStdOutput = writeEnd;
        si.hStdError = nul;

        std::wstring cmd = win::wide(buildWindowsCommandLine(program, args));
        PROCESS_INFORMATION pi{};
        BOOL ok = FALSE;
        {
            std::lock_guard<std::mutex> lock(inheritMutex());
            SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
            // bInheritHandles TRUE is what lets the standard handles in si reach the child.
            ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &si, &pi);
            SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
        }
        // Closing our write end leaves the child's copy as the only writer, so ReadFile stops once
        // that copy closes.
        CloseHandle(writeEnd);
        if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
        if (!ok) {
            CloseHandle(readEnd);
            return result;
        }
        result.started = true;
        CloseHandle(pi.hThread);

        char buf[4096];
        DWORD got = 0;
        // Reading to the end before waiting keeps a child with large output from stalling on a
        // full pipe.
        while (ReadFile(readEnd, buf, sizeof(buf), &got, nullptr) && got > 0) {
            result.output.append(buf, got);
        }
        CloseHandle(readEnd);

        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        // If the exit code cannot be read, exitCode stays -1.
        if (GetExitCodeProcess(pi.hProcess, &code)) result.exitCode = static_cast<int>(code);
        CloseHandle(pi.hProcess);
        return result;
    }
};

}  // namespace

std::unique_ptr<ToolRunner> makeSystemToolRunner() { return std::make_unique<WinToolRunner>(); }

}  // namespace zen
