/*
 * Takes the single-instance lock on POSIX hosts as an exclusive, non-blocking flock on a file in
 * the given folder, and reports failures with the Windows error codes the interface uses.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/instance_lock.h"

namespace zen {
namespace {

class PosixInstanceLock final : public InstanceLock {
public:
    InstanceLockResult acquire(const std::string& name, const std::string& folder) override {
        std::string file;
        // Path separators in the name become '_', so "Local\\App" turns into the file
        // "Local_App.lock".
        for (char c : name) file += (c == '\\' || c == '/') ? '_' : c;
        const std::string path = folder + "/" + file + ".lock";
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return {0, errno == EACCES ? 5ul : static_cast<unsigned long>(errno)};
        // A lock already held elsewhere gives EWOULDBLOCK, reported as 183; any other flock
        // failure is reported as 5.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            return {static_cast<std::uintptr_t>(fd), errno == EWOULDBLOCK ? 183ul : 5ul};
        }
        return {static_cast<std::uintptr_t>(fd), 0};  // fd stays open: the lock lives with the process
    }
};

}  // namespace

std::unique_ptr<InstanceLock> makeSystemInstanceLock() {
    return std::make_unique<PosixInstanceLock>();
}

}  // namespace zen
