/*
 * Finds the app data folder and keeps the run log. appLog timestamps a line and adds it to a
 * buffer of the last 60 lines. It then appends the line with a line feed to agent_run.log, if
 * openRunLog opened it. The buffer lock and the file lock are taken one after the other, never
 * both at once.
 */
#include "core/run_log.h"

#include <filesystem>

#include "core/agent.h"
#include "core/paths.h"
#include "core/time_text.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/known_folders.h"

namespace zen {

std::string getAppDir(Agent& agent) {
    std::string base = agent.os.env.get("LOCALAPPDATA").value_or("");
    if (base.empty()) base = agent.os.env.get("APPDATA").value_or("");
    // With neither variable set, falls back to home\AppData\Local, or to a relative AppData\Local
    // when home is unknown.
    if (base.empty()) {
        const std::string home = agent.os.folders.home();
        base = pathText(home.empty() ? u8path("AppData") / "Local" : u8path(home) / "AppData" / "Local");
    }
    const std::string dir = joinPath(base, "ZenmaraAgent");
    std::error_code ec;
    std::filesystem::create_directories(u8path(dir), ec);
    return dir;
}

void openRunLog(Agent& agent) {
    // The file is opened before the lock is taken, so logging threads wait only for the pointer
    // swap.
    auto file = openAppendFile(joinPath(getAppDir(agent), "agent_run.log"));
    std::lock_guard<std::mutex> lock(agent.logFileLock);
    agent.logFile = std::move(file);
}

void appLog(Agent& agent, std::string_view message) {
    std::string line = logTimeText(std::chrono::system_clock::now());
    line += ' ';
    line += message;
    addRecentLog(agent, line);
    line += '\n';
    std::lock_guard<std::mutex> lock(agent.logFileLock);
    if (agent.logFile) agent.logFile->appendAndSync(line);
}

void addRecentLog(Agent& agent, std::string line) {
    std::lock_guard<std::mutex> lock(agent.recentLogsLock);
    agent.recentLogs.push_back(std::move(line));
    while (agent.recentLogs.size() > kRecentLogLimit) agent.recentLogs.pop_front();
}

std::string getRecentLogsText(Agent& agent) {
    std::lock_guard<std::mutex> lock(agent.recentLogsLock);
    std::string out;
    for (std::size_t i = 0; i < agent.recentLogs.size(); ++i) {
        if (i > 0) out += '\n';
        out += agent.recentLogs[i];
    }
    return out;
}

}  // namespace zen
