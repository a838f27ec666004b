#pragma once
// Starting and waiting for child processes in the end-to-end tests.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zen::e2e {

struct Child {
    pid_t pid = -1;
    std::string stdoutPath;  // where the child's stdout and stderr go
};

// Starts argv[0] (looked up on PATH) with extra environment variables.
Child start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
            const std::string& outputPath = "/dev/null");

// The exit status, or nullopt when the child still runs after `limit` (it is then killed).
std::optional<int> waitExit(Child& child, std::chrono::milliseconds limit);

// Runs to completion (killed after `limit`) and returns the status and the output.
struct RunResult {
    std::optional<int> status;
    std::string output;
};
RunResult run(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
              const std::map<std::string, std::string>& env = {});

// Polls `condition` every 100 ms until it holds or `limit` passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace zen::e2e
