/*
 * Implements the file operations with raw POSIX descriptors. writeAll is the shared loop that
 * turns partial and interrupted writes into one complete write, used by both the atomic replace
 * and the streaming output file. Replacement goes through a uniquely named temporary file that is
 * written, synced and renamed over the target, and no-replace renames fall back to a hard link on
 * file systems that refuse the rename flag.
 */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace zen {
namespace {

// Loops because write may store fewer bytes than asked; EINTR retries, and any other error returns
// false with errno left from the failed write.
bool writeAll(int fd, std::string_view content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

class PosixAppendFile final : public AppendFile {
public:
    explicit PosixAppendFile(int fd) : fd_(fd) {}
    ~PosixAppendFile() override { ::close(fd_); }
    bool appendAndSync(std::string_view text) override {
        const bool ok = writeAll(fd_, text);
        // The sync runs even after a failed write, so text that did land is still flushed;
        // fdatasync flushes the data without forcing every metadata update.
        return fdatasync(fd_) == 0 && ok;
    }

private:
    int fd_;
};

class PosixOutputFile final : public OutputFile {
public:
    explicit PosixOutputFile(int fd) : fd_(fd) {}
    ~PosixOutputFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool write(std::string_view data) override { return fd_ >= 0 && writeAll(fd_, data); }
    bool close() override {
        if (fd_ < 0) return false;
        const int rc = ::close(fd_);
        // Marks the descriptor gone so later writes fail and the destructor does not close it a
        // second time.
        fd_ = -1;
        return rc == 0;
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<OutputFile> createNewFile(const std::string& path, OpenResult& result, std::string& error) {
    // O_EXCL makes creation fail with EEXIST rather than open a file someone else made.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        result = errno == EEXIST ? OpenResult::Exists : OpenResult::Failed;
        error = "open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    result = OpenResult::Opened;
    return std::make_unique<PosixOutputFile>(fd);
}

OpenResult renameNoReplace(const std::string& from, const std::string& to, std::string& error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return OpenResult::Opened;
    if (errno == EEXIST) return OpenResult::Exists;
    // EINVAL or ENOSYS mean the flag or call is not supported here, so only those fall through to
    // the link path.
    if (errno != EINVAL && errno != ENOSYS) {
        error = "rename " + from + " " + to + ": " + std::strerror(errno);
        return OpenResult::Failed;
    }
    // File systems without RENAME_NOREPLACE: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return OpenResult::Exists;
        error = "rename " + from + " " + to + ": " + std::strerror(errno);
        return OpenResult::Failed;
    }
    ::unlink(from.c_str());
    return OpenResult::Opened;
}

bool renameReplacing(const std::string& from, const std::string& to, std::string& error) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = "rename " + from + " " + to + ": " + std::strerror(errno);
    return false;
}

std::unique_ptr<AppendFile> openAppendFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixAppendFile>(fd);
}

std::string replaceFileAtomically(const std::string& path, std::string_view content) {
    static std::atomic<unsigned> counter{0};
    // Process id plus a per-process counter keep concurrent writers apart, e.g.
    // "settings.json.tmp-4312-0" then "-1"; O_EXCL refuses any leftover of the same name.
    const std::string tmp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot create " + tmp + ": " + std::strerror(errno);
    const bool ok = writeAll(fd, content) && fsync(fd) == 0;
    // Saved before close, which may overwrite errno, so the message names the write or fsync
    // failure.
    const int writeErr = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(tmp.c_str());
        return "cannot write " + tmp + ": " + std::strerror(writeErr);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return "cannot replace " + path + ": " + std::strerror(err);
    }
    return "";
}

std::optional<std::string> readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace zen
