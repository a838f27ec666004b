/*
 * Runs child processes for the end-to-end tests through posix_spawn. start builds the merged
 * environment and sends all output to a file. waitExit polls for the exit status and kills the
 * child when the limit passes. run joins the two with a temporary output file, and waitUntil polls
 * a condition. waitExit sets pid to −1 once the child is reaped, so the same Child is never waited
 * on twice.
 */
#include "e2e/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

extern char** environ;

namespace zen::e2e {

Child start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& outputPath) {
    std::vector<std::string> envStrings;
    // A parent variable whose name is also in env is dropped here, so each name appears once,
    // carrying the override's value.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!env.count(name)) envStrings.push_back(entry);
    }
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    // envp and args point into envStrings and argv, which must stay alive until posix_spawnp
    // returns.
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin reads /dev/null so the child never blocks on input. stdout truncates outputPath, and
    // stderr duplicates stdout, so both streams land interleaved in one file.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Child child;
    child.stdoutPath = outputPath;
    // When the spawn fails, pid stays −1, and waitExit then returns nullopt without waiting.
    if (posix_spawnp(&child.pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

std::optional<int> waitExit(Child& child, std::chrono::milliseconds limit) {
    if (child.pid <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(child.pid, &status, WNOHANG);
        if (r == child.pid) {
            child.pid = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // Death by a signal maps to 128 plus the signal number, as shells report it, so
            // SIGTERM gives 143 and never 0.
            return 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // The blocking wait after SIGKILL reaps the child, so no zombie is left.
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            child.pid = -1;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

RunResult run(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
              const std::map<std::string, std::string>& env) {
    char tmpl[] = "/tmp/zen-e2e-out-XXXXXX";
    // mkstemp only reserves a unique name. The child reopens the file by path with truncation, and
    // unlink removes it after reading.
    const int fd = mkstemp(tmpl);
    close(fd);
    Child c = start(argv, env, tmpl);
    RunResult r;
    r.status = waitExit(c, limit);
    std::ifstream in(tmpl, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    r.output = ss.str();
    unlink(tmpl);
    return r;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts.
    return condition();
}

}  // namespace zen::e2e
