/*
 * Turns the settings window's choice into stored configuration. The trimmed folder, or the
 * detected maps folder when blank, must be absolute; it is then created with its parents, written
 * with the four switches under the write lock, saved, and announced by a balloon. A refusal
 * returns before anything changes, so the window keeps its edits.
 */
#include "ui/settings_window.h"

#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "core/agent.h"
#include "core/config.h"
#include "core/paths.h"
#include "core/run_log.h"
#include "game/maps_folder.h"
#include "ui/text_trim.h"
#include "ui/tray.h"

namespace zen {

SettingsSaveResult saveSettingsChoice(Agent& agent, const SettingsChoice& choice) {
    std::string folder(trimWhiteSpace(choice.folder));
    if (folder.empty()) folder = detectStarCraftMapsPath(agent);
    // A relative name would land wherever the agent was started from (at log-on,
    // the system folder); refuse it and keep the window's edits.
    if (!u8path(folder).is_absolute()) {
        return {false, "",
                "맵 저장 폴더는 드라이브부터 시작하는 전체 경로로 입력해 주세요.\n\n입력한 경로: " + folder};
    }
    std::error_code ec;
    // A creation failure is only logged; the folder is still stored and saved.
    std::filesystem::create_directories(u8path(folder), ec);
    if (ec) appLog(agent, "Settings: could not create " + folder + " (error " + std::to_string(ec.value()) + ")");

    {
        std::unique_lock<std::shared_mutex> lock(agent.configLock);
        agent.config.DownloadPath = folder;
        agent.config.AutoStart = choice.autoStart;
        agent.config.ShowNotifications = choice.showNotifications;
        agent.config.EnableLadderSync = choice.enableLadderSync;
        agent.config.EnableMapSync = choice.enableMapSync;
    }
    saveConfig(agent);
    showBalloonTip(agent, "설정 저장 완료", "맵 저장 경로: " + folder);
    return {true, folder, ""};
}

}  // namespace zen
