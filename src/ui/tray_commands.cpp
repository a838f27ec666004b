/*
 * Maps tray menu commands to actions. Long or blocking work (map sync, the status dialogs, the
 * update check and the uninstaller) goes to spawnLoggedTask. The settings window, the folder, the
 * website, the switches and quitting run on the calling thread. Switch flips write the config
 * under the exclusive lock and save only after releasing it.
 */
#include "ui/tray_commands.h"

#include <mutex>
#include <shared_mutex>
#include <string>

#include "core/agent.h"
#include "core/config.h"
#include "core/error_report.h"
#include "core/run_log.h"
#include "localapi/open_folder.h"
#include "mapsync/worker.h"
#include "platform/desktop.h"
#include "service/update.h"
#include "ui/settings_window.h"
#include "ui/status_dialogs.h"
#include "ui/tray_menu.h"
#include "ui/uninstall.h"

namespace zen {
// Unknown commands return false before anything is saved; for example, kCmdQuit changes nothing
// here.
bool flipTraySwitch(Agent& agent, unsigned command) {
    {
        std::unique_lock<std::shared_mutex> lock(agent.configLock);
        Config& c = agent.config;
        switch (command) {
            case kCmdAutoStart: c.AutoStart = !c.AutoStart; break;
            case kCmdNotifications: c.ShowNotifications = !c.ShowNotifications; break;
            case kCmdLadderSync: c.EnableLadderSync = !c.EnableLadderSync; break;
            default: return false;
        }
    }
    // saveConfig takes the read lock itself, so the write lock is gone by now.
    saveConfig(agent);
    return true;
}

void quitFromTray(Agent& agent) {
    // The icon goes first so it does not linger in the notification area after the loop ends.
    agent.os.desktop.removeTrayIcon();
    agent.os.desktop.requestQuit();
}

// Each case returns. Commands not listed, kCmdVersion (1001) among them, fall to the default case
// and do nothing.
void runTrayCommand(Agent& agent, unsigned command) {
    switch (command) {
        case kCmdSettings:
            showSettingsUI(agent);
            return;
        case kCmdOpenFolder:
            openDownloadFolder(agent);
            return;
        case kCmdMapSyncRun:
            spawnLoggedTask(agent, "Map sync from the tray", [](Agent& a) { runMapSync(a, true); });
            return;
        case kCmdMapSyncStatus:
            spawnLoggedTask(agent, "Map sync status dialog", showMapSyncStatusDialog);
            return;
        case kCmdAutoStart:
        case kCmdNotifications:
        case kCmdLadderSync:
            flipTraySwitch(agent, command);
            return;
        case kCmdLadderStatus:
            spawnLoggedTask(agent, "Ladder sync status dialog", showLadderSyncStatusDialog);
            return;
        case kCmdCheckUpdate:
            spawnLoggedTask(agent, "Update check from the tray", [](Agent& a) { checkUpdate(a, true); });
            return;
        case kCmdUninstall:
            spawnLoggedTask(agent, "Uninstall", runUninstaller);
            return;
        case kCmdWebsite:
            openURL(agent, agent.build.serviceBaseURL);
            return;
        case kCmdQuit:
            quitFromTray(agent);
            return;
        default:
            return;  // the version line and unknown numbers
    }
}

}  // namespace zen
