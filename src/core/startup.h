#pragma once
#include <string>
#include <vector>

namespace zen {

class Agent;

inline constexpr const char* kSingleInstanceMutexName = "Local\\ZenmaraAgent_SingleInstance";

// What the command line asks of a first instance (args[0] is the program path).
struct FirstInstanceRequests {
    bool testError = false;   // "--test-error" anywhere (also decides for a second instance)
    bool syncMaps = false;    // "--sync-maps" anywhere
    bool openFolder = false;  // first argument begins with "zenmara://open-folder"
};
FirstInstanceRequests classifyFirstInstanceArgs(const std::vector<std::string>& args);

// What a second instance does with its first argument.
enum class SecondaryAction { Nothing, PostOpenFolder, PostSyncMaps, ShowAlreadyRunning };
SecondaryAction classifySecondaryArgs(const std::vector<std::string>& args);

// The start-up sequence through the message loop; returns when the agent ends.
// The caller then ends the process with status 0.
void runAgent(Agent& agent, const std::vector<std::string>& args);

// Hands the first argument to the running instance, or says that one runs.
void handleSecondaryInstanceArgs(Agent& agent, const std::vector<std::string>& args);

}  // namespace zen
