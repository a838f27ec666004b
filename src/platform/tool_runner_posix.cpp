/*
 * Host ToolRunner: finds the program on PATH, spawns it with stdin and stderr on /dev/null and
 * stdout on a pipe, reads that pipe to end of file, then reaps the child and turns its status into
 * an exit code.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/tool_runner.h"

extern char** environ;

namespace zen {
namespace {

// Looked up first so a missing tool costs a few stat calls, not a process start
// (the health endpoint asks for the game process on every request).
std::string findOnPath(const std::string& program) {
    // A name containing a slash is used as given and only checked for execute permission.
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets the segment after the last colon be tried; e.g. "/a::/b" tries /a, then . for
    // the empty entry, then /b.
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// Host stand-in: the tool is looked up on PATH by the exact name the agent
// uses, so Windows tools that Linux lacks simply fail to start.
class PosixToolRunner final : public ToolRunner {
public:
    ToolResult run(const std::string& program, const std::vector<std::string>& args) override {
        ToolResult result;
        const std::string resolved = findOnPath(program);
        if (resolved.empty()) return result;
        int fds[2];
        // O_CLOEXEC keeps the raw pipe descriptors out of this and any concurrently spawned child;
        // this child's stdout gets its own copy through dup2.
        if (pipe2(fds, O_CLOEXEC) != 0) return result;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

        std::vector<char*> argv;
        // argv[0] is the name as the caller gave it, while the spawn itself uses the resolved
        // path.
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        pid_t pid = 0;
        const int rc = posix_spawn(&pid, resolved.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's write end must be closed before reading, or read would never see end of
        // file after the child exits.
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            return result;
        }
        result.started = true;

        char buf[4096];
        for (;;) {
            const ssize_t n = read(fds[0], buf, sizeof(buf));
            if (n > 0) {
                result.output.append(buf, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        close(fds[0]);

        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) {
            result.exitCode = WEXITSTATUS(status);
        } else {
            // A child ended by a signal gets 128 plus the signal number, e.g. signal 9 gives 137.
            result.exitCode = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        }
        return result;
    }
};

}  // namespace

std::unique_ptr<ToolRunner> makeSystemToolRunner() { return std::make_unique<PosixToolRunner>(); }

}  // namespace zen
