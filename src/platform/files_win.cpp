/*
 * Implements the file operations with Win32 handles, taking UTF-8 paths through win::wide and
 * reporting errors as numeric codes. writeAll feeds WriteFile in chunks for the output file and
 * the atomic replace. Atomic replacement writes and flushes a uniquely named temporary file, then
 * moves it over the target with a short retry loop for readers that briefly hold the target open.
 * Renames map to MoveFileExW with or without MOVEFILE_REPLACE_EXISTING.
 */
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
        // One WriteFile for the whole text; it counts as success only when every byte was written,
        // and FlushFileBuffers runs even when it was not.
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
        // WriteFile takes a DWORD count, so content is fed in pieces of at most 1 MiB (1048576
        // bytes); a 3.5 MiB text takes four calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
        DWORD written = 0;
        // A zero count ends the loop with failure instead of spinning on a write that makes no
        // progress.
        if (!WriteFile(h, content.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

class WinOutputFile final : public OutputFile {
public:
    explicit WinOutputFile(HANDLE h) : h_(h) {}
    ~WinOutputFile() override {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    bool write(std::string_view data) override { return h_ != INVALID_HANDLE_VALUE && writeAll(h_, data); }
    bool close() override {
        if (h_ == INVALID_HANDLE_VALUE) return false;
        const bool ok = CloseHandle(h_);
        // Marked invalid so the destructor skips it and later writes return false.
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

// Codes stay numeric, e.g. "open C:\x.part: error 5" for an access denial.
std::string errorText(const char* what, const std::string& path, DWORD code) {
    return std::string(what) + " " + path + ": error " + std::to_string(code);
}

}  // namespace

std::unique_ptr<OutputFile> createNewFile(const std::string& path, OpenResult& result, std::string& error) {
    // CREATE_NEW refuses an existing file; other openers may read but not write while the download
    // runs.
    HANDLE h = CreateFileW(win::wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Both codes are checked because either may be reported for an existing target.
        result = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? OpenResult::Exists : OpenResult::Failed;
        error = errorText("open", path, code);
        return nullptr;
    }
    result = OpenResult::Opened;
    return std::make_unique<WinOutputFile>(h);
}

OpenResult renameNoReplace(const std::string& from, const std::string& to, std::string& error) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (MoveFileExW(win::wide(from).c_str(), win::wide(to).c_str(), 0)) return OpenResult::Opened;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return OpenResult::Exists;
    error = errorText("rename", from + " " + to, code);
    return OpenResult::Failed;
}

bool renameReplacing(const std::string& from, const std::string& to, std::string& error) {
    if (MoveFileExW(win::wide(from).c_str(), win::wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    error = errorText("rename", from + " " + to, GetLastError());
    return false;
}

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
    // Share mode 0 keeps other openers out of the temporary file until it is moved.
    HANDLE h = CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "cannot create " + tmp + ": error " + std::to_string(GetLastError());
    const bool ok = writeAll(h, content) && FlushFileBuffers(h);
    // Read right away, before CloseHandle can change the last error.
    const DWORD writeErr = GetLastError();
    CloseHandle(h);
    if (!ok) {
        DeleteFileW(wtmp.c_str());
        return "cannot write " + tmp + ": error " + std::to_string(writeErr);
    }
    // A reader holding the target open can make the replace fail for a moment.
    const std::wstring wpath = win::wide(path);
    DWORD err = 0;
    // Up to 20 attempts 10 ms apart, about 200 ms in all; only access-denied and sharing
    // violations retry, other errors stop at once. MOVEFILE_WRITE_THROUGH makes the move return
    // only once it is flushed.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (MoveFileExW(wtmp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return "";
        err = GetLastError();
        if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Reached only when every attempt failed, so the temporary file is removed and the last code
    // reported.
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
        // A successful read of zero bytes marks the end of the file.
        if (got == 0) break;
        out.append(buf, got);
    }
    CloseHandle(h);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace zen
