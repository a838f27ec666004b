#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace zen {

struct InstanceLockResult {
    std::uintptr_t handle = 0;      // 0: the lock object could not be created
    unsigned long lastError = 0;    // 183 already exists, 5 access denied
};

// Windows: the named mutex, created owned. Host: an exclusive lock on a file
// named after the mutex in hostFolder (the host's stand-in for a session).
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // The lock, once taken, is held until the process ends.
    virtual InstanceLockResult acquire(const std::string& name, const std::string& hostFolder) = 0;
};

std::unique_ptr<InstanceLock> makeSystemInstanceLock();

}  // namespace zen
