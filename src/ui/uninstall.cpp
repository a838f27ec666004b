/*
 * Starts the first uninstaller found next to the running executable, trying a direct start and
 * then the shell. When none is found, it shows a message box pointing to the system's uninstall
 * settings.
 */
#include "ui/uninstall.h"

#include <filesystem>

#include "core/agent.h"
#include "core/path_text.h"
#include "core/paths.h"
#include "core/run_log.h"
#include "platform/desktop.h"
#include "platform/known_folders.h"
#include "platform/shell.h"

namespace zen {

void runUninstaller(Agent& agent) {
    const std::string exe = agent.os.folders.executablePath();
    // Without a known executable path it returns silently, with no message.
    if (exe.empty()) return;
    const char sep = pathtext::nativeSeparator();
    const std::string folder = pathtext::parent(exe, sep);
    for (const char* name : {"unins000.exe", "uninstall.exe"}) {
        const std::string uninstaller = pathtext::join({folder, name}, sep);
        std::error_code ec;
        // A missing file and a failed query both skip to the next name.
        if (!std::filesystem::is_regular_file(u8path(uninstaller), ec)) continue;
        appLog(agent, "Starting uninstaller: " + uninstaller);
        if (agent.os.shell.startDetached(uninstaller, {})) return;
        // An uninstaller of a machine-wide install asks for elevation, which
        // CreateProcess cannot give; the shell shows the consent prompt instead.
        const long ret = agent.os.shell.shellExecuteOpen(uninstaller);
        // ShellExecute results of 32 or less are errors. Either way the agent keeps running.
        if (ret <= 32) appLog(agent, "Uninstaller could not be started (ShellExecuteW: " + std::to_string(ret) + ")");
        return;
    }
    agent.os.desktop.messageBox(
        "제어판 > '프로그램 추가/제거' 또는 설정 > '앱'에서 'Zenmara 에이전트'를 제거하실 수 있습니다.", "삭제 안내",
        kMbOk | kMbIconInformation);
}

}  // namespace zen
