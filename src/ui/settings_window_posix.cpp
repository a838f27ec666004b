/*
 * Opening settings here only logs that the config file must be edited instead.
 */
#include "core/agent.h"
#include "core/run_log.h"
#include "ui/settings_window.h"

namespace zen {

void showSettingsUI(Agent& agent) {
    appLog(agent, "Settings window is not available on this platform; edit config.json while the agent is stopped");
}

}  // namespace zen
