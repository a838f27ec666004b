#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/shell.h"

extern char** environ;

namespace zen {
namespace {

// Host stand-in: Explorer does not exist; folders and addresses open with xdg-open.
class PosixShell final : public Shell {
public:
    ExplorerLaunch launchUnelevatedExplorer(const std::string&) override {
        return {"explorer not available on this system", 0};
    }

    long shellExecuteOpen(const std::string& target) override {
        return startDetached("xdg-open", {target}) ? 42 : 2;  // 2: file not found, as ShellExecute says it
    }

    bool startDetached(const std::string& program, const std::vector<std::string>& args) override {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return false;
        // Reap it in the background so no zombie is left.
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
        return true;
    }
};

}  // namespace

std::unique_ptr<Shell> makeSystemShell() { return std::make_unique<PosixShell>(); }

}  // namespace zen
