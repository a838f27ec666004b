#pragma once
#include <string>

namespace zen {

class Agent;

// Opens the configured maps folder in Explorer: unelevated through the desktop
// shell's token first, then three plainer ways. The outcome shows only in the log.
void openDownloadFolder(Agent& agent);

// Opens a web address in the user's browser.
void openURL(Agent& agent, const std::string& address);

}  // namespace zen
