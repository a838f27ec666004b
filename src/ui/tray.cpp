/*
 * Shows a tray balloon only while notifications are enabled. The flag is read under the shared
 * config lock, which is released before the balloon is shown.
 */
#include "ui/tray.h"

#include <mutex>
#include <shared_mutex>

#include "core/agent.h"
#include "platform/desktop.h"

namespace zen {

void showBalloonTip(Agent& agent, const std::string& title, const std::string& text) {
    {
        std::shared_lock<std::shared_mutex> lock(agent.configLock);
        if (!agent.config.ShowNotifications) return;
    }
    agent.os.desktop.showBalloon(title, text);
}

}  // namespace zen
