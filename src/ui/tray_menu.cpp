/*
 * Turns the three settings into the tray menu's items. readTraySwitches takes a snapshot under one
 * shared lock, and buildTrayMenu, which depends only on that snapshot, lays out fixed items with
 * the check flag set where a switch is on.
 */
#include "ui/tray_menu.h"

#include <mutex>
#include <shared_mutex>

#include "core/agent.h"

namespace zen {

TraySwitches readTraySwitches(Agent& agent) {
    std::shared_lock<std::shared_mutex> lock(agent.configLock);
    return {agent.config.AutoStart, agent.config.ShowNotifications, agent.config.EnableLadderSync};
}

std::vector<TrayMenuItem> buildTrayMenu(const TraySwitches& s) {
    // A separator carries only the flag, with command 0 and empty text, so two equal menus compare
    // equal through the defaulted operator==.
    const TrayMenuItem separator{kMenuSeparator, 0, ""};
    const auto check = [](bool on) { return on ? kMenuChecked : 0u; };
    return {
        {0, kCmdVersion, std::string("Zenmara 에이전트 v") + agentVersion},
        separator,
        {0, kCmdSettings, "⚙️ 환경 설정 및 저장 폴더 변경..."},
        {0, kCmdOpenFolder, "📁 맵 다운로드 폴더 열기"},
        {0, kCmdMapSyncRun, "🗺️ 맵 동기화 실행 (Zenmara로 업로드)"},
        {0, kCmdMapSyncStatus, "📊 맵 동기화 현황 보기..."},
        separator,
        {check(s.autoStart), kCmdAutoStart, "🚀 윈도우 시작 시 자동 실행"},
        {check(s.showNotifications), kCmdNotifications, "🔔 다운로드 완료 알림 표시"},
        {check(s.enableLadderSync), kCmdLadderSync, "🏆 스타크래프트 래더 동기화"},
        {0, kCmdLadderStatus, "📊 래더 동기화 현황 보기..."},
        {0, kCmdCheckUpdate, "🔄 업데이트 확인..."},
        separator,
        {0, kCmdUninstall, "🗑️ 프로그램 삭제 (Uninstall)..."},
        {0, kCmdWebsite, "🌐 Zenmara 웹사이트 열기"},
        {0, kCmdQuit, "❌ 종료"},
    };
}

}  // namespace zen
