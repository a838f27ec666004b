#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/files.h"
#include "platform/wide_win.h"

namespace zen {
namespace {

class WinAppendFile final : public AppendFile {
public:
    explicit WinAppendFile(HANDLE h) : h_(h) {}
    ~WinAppendFile() override { CloseHandle(h_); }
    bool appendAndSync(std::string_view text) override {
        DWORD written = 0;
        const bool ok = WriteFile(h_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                        written == text.size();
        return FlushFileBuffers(h_) && ok;
    }

private:
    HANDLE h_;
};

bool writeAll(HANDLE h, std::string_view content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(h, content.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

}  // namespace

std::unique_ptr<AppendFile> openAppendFile(const std::string& path) {
    // FILE_APPEND_DATA alone makes every write land at the current end, also
    // when a second instance appends to the same log.
    HANDLE h = CreateFileW(win::wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WinAppendFile>(h);
}

std::string replaceFileAtomically(const std::string& path, std::string_view content) {
    static std::atomic<unsigned> counter{0};
    const std::string tmp =
        path + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter.fetch_add(1));
    const std::wstring wtmp = win::wide(tmp);
    HANDLE h = CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "cannot create " + tmp + ": error " + std::to_string(GetLastError());
    const bool ok = writeAll(h, content) && FlushFileBuffers(h);
    const DWORD writeErr = GetLastError();
    CloseHandle(h);
    if (!ok) {
        DeleteFileW(wtmp.c_str());
        return "cannot write " + tmp + ": error " + std::to_string(writeErr);
    }
    // A reader holding the target open can make the replace fail for a moment.
    const std::wstring wpath = win::wide(path);
    DWORD err = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (MoveFileExW(wtmp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return "";
        err = GetLastError();
        if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    DeleteFileW(wtmp.c_str());
    return "cannot replace " + path + ": error " + std::to_string(err);
}

std::optional<std::string> readWholeFile(const std::string& path) {
    HANDLE h = CreateFileW(win::wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string out;
    char buf[65536];
    DWORD got = 0;
    bool ok = true;
    for (;;) {
        if (!ReadFile(h, buf, sizeof(buf), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        out.append(buf, got);
    }
    CloseHandle(h);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace zen
