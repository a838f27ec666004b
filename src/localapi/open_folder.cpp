/*
 * Opens the configured maps folder in Explorer, creating it first when missing. openDownloadFolder
 * tries an unelevated Explorer launch, then ShellExecute, then explorer.exe as a child, then "cmd
 * /C start", stopping at the first that succeeds and logging each step. openURL uses ShellExecute
 * and falls back to url.dll's protocol handler. The endpoint always answers ok.
 */
#include "localapi/open_folder.h"

#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "core/agent.h"
#include "core/path_text.h"
#include "core/paths.h"
#include "core/run_log.h"
#include "localapi/handlers.h"
#include "platform/shell.h"

namespace zen {

void openDownloadFolder(Agent& agent) {
    std::string folder;
    {
        std::shared_lock<std::shared_mutex> lock(agent.configLock);
        folder = agent.config.DownloadPath;
    }
    if (folder.empty()) return;
    // The path is normalised with native separators before it goes to the shell.
    folder = pathtext::clean(folder, pathtext::nativeSeparator());
    std::error_code ec;
    // Errors are ignored; a missing folder then shows up as a failed launch below.
    std::filesystem::create_directories(u8path(folder), ec);
    appLog(agent, "Opening download folder: " + folder);

    Shell& shell = agent.os.shell;
    const ExplorerLaunch launch = shell.launchUnelevatedExplorer(folder);
    if (launch.error.empty()) {
        appLog(agent, "Unelevated explorer launched for " + folder + " (PID: " + std::to_string(launch.pid) + ")");
        appLog(agent, "Successfully opened folder via unelevated shell token");
        return;
    }
    appLog(agent, "launchUnelevatedExplorer fallback: " + launch.error);

    // A ShellExecute result above 32 means success; 32 and below are error codes.
    if (const long ret = shell.shellExecuteOpen(folder); ret > 32) {
        appLog(agent, "Opened folder via ShellExecuteW (ret: " + std::to_string(ret) + ")");
        return;
    }
    if (shell.startDetached("explorer.exe", {folder})) {
        appLog(agent, "Opened folder by starting explorer.exe as a child process");
        return;
    }
    // The empty argument is the window title that "start" expects before a quoted path.
    shell.startDetached("cmd.exe", {"/C", "start", "", folder});
    // The result of this last attempt is not checked, so the log line is written either way.
    appLog(agent, "Opened folder via cmd start fallback");
}

void openURL(Agent& agent, const std::string& address) {
    // Same ShellExecute success rule as above; rundll32 is tried only when it fails.
    if (agent.os.shell.shellExecuteOpen(address) > 32) return;
    agent.os.shell.startDetached("rundll32", {"url.dll,FileProtocolHandler", address});
}

void handleOpenFolder(Agent& agent, const LocalRequest&, LocalReply& reply) {
    openDownloadFolder(agent);
    // The reply does not depend on whether any way of opening the folder worked.
    replyJson(reply, {{"ok", true}});
}

}  // namespace zen
