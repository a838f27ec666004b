#include "core/agent.h"
#include "core/run_log.h"
#include "ui/tray.h"

namespace zen {

// The host has no notification area: balloons and boxes go to the run log.
void startTray(Agent& agent) { appLog(agent, "No tray icon on this platform; Ctrl-C or SIGTERM ends the agent"); }

}  // namespace zen
