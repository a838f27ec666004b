#pragma once
// The system's folder chooser, run as a PowerShell child so the agent links no
// GUI framework of its own.
#include <string>
#include <vector>

namespace zen {

class Agent;

// Arguments of "powershell": -NoProfile -Command SCRIPT. The initial folder
// travels base64-encoded inside a quoted literal and is decoded by the script,
// so none of its characters (quotes, $, `, ;, brackets) is ever read as script.
// The chosen folder is written to stdout as UTF-8 bytes, whatever the console's
// code page.
std::vector<std::string> folderPickerArgs(const std::string& initialFolder);

// Shows the chooser and waits until the user closes it; the chosen folder,
// trimmed, or empty when cancelled or when the chooser could not run.
// Blocks, so it runs in a task of its own.
std::string pickFolderWithDialog(Agent& agent, const std::string& initialFolder);

}  // namespace zen
