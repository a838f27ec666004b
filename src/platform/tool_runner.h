#pragma once
// Runs a system tool hidden (no console window) and collects its standard output.
#include <memory>
#include <string>
#include <vector>

namespace zen {

struct ToolResult {
    bool started = false;  // false: the program could not be found or started
    int exitCode = -1;
    std::string output;    // standard output, bytes as the tool wrote them
};

class ToolRunner {
public:
    virtual ~ToolRunner() = default;
    // Waits for the tool without a time limit. Thread-safe.
    virtual ToolResult run(const std::string& program, const std::vector<std::string>& args) = 0;
};

// Windows: CreateProcessW, SW_HIDE, CREATE_NO_WINDOW. Host: the program looked up on PATH.
std::unique_ptr<ToolRunner> makeSystemToolRunner();

}  // namespace zen
