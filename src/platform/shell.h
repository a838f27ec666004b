#pragma once
// Opening folders and web addresses for the user, and starting detached programs.
#include <memory>
#include <string>
#include <vector>

namespace zen {

struct ExplorerLaunch {
    std::string error;     // empty: an Explorer process was started
    unsigned long pid = 0;  // the new Explorer's process id
};

class Shell {
public:
    virtual ~Shell() = default;
    // Windows: Explorer started with the token of the desktop shell of our own
    // session, so its window is unelevated even when the agent is not.
    virtual ExplorerLaunch launchUnelevatedExplorer(const std::string& folder) = 0;
    // ShellExecuteW "open"; a result above 32 means success. Host: xdg-open.
    virtual long shellExecuteOpen(const std::string& target) = 0;
    // Starts a program without waiting for it; false when it could not start.
    virtual bool startDetached(const std::string& program, const std::vector<std::string>& args) = 0;
};

std::unique_ptr<Shell> makeSystemShell();

}  // namespace zen
