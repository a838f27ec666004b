#pragma once

namespace zen {

class Agent;

// Starts the uninstaller beside the executable ("unins000.exe", then
// "uninstall.exe") without waiting for it, or, when there is none, tells the
// user where Windows uninstalls programs. The agent keeps running. Blocks while
// the guidance box is open, so callers run it in a task of its own.
void runUninstaller(Agent& agent);

}  // namespace zen
