/*
 * Takes the single-instance lock as a named Windows mutex, asked for with initial ownership.
 */
#include <windows.h>

#include "platform/instance_lock.h"
#include "platform/wide_win.h"

namespace zen {
namespace {

class WinInstanceLock final : public InstanceLock {
public:
    InstanceLockResult acquire(const std::string& name, const std::string&) override {
        // When the mutex already exists, the handle is still valid but ownership is not taken, and
        // GetLastError reports ERROR_ALREADY_EXISTS.
        HANDLE h = CreateMutexW(nullptr, TRUE, win::wide(name).c_str());
        const DWORD err = GetLastError();  // read at once, before any other call
        return {reinterpret_cast<std::uintptr_t>(h), err};
    }
};

}  // namespace

std::unique_ptr<InstanceLock> makeSystemInstanceLock() {
    return std::make_unique<WinInstanceLock>();
}

}  // namespace zen
