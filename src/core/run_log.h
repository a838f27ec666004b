#pragma once
#include <string>
#include <string_view>

namespace zen {

class Agent;

inline constexpr std::size_t kRecentLogLimit = 60;

// The application data folder ("ZenmaraAgent" in LOCALAPPDATA, APPDATA or
// home\AppData\Local), created on every call.
std::string getAppDir(Agent& agent);

// Opens agent_run.log for appending; without it lines still reach the buffer.
void openRunLog(Agent& agent);

// "HH:MM:SS.mmm message", to the buffer and, flushed to disk, to the file.
void appLog(Agent& agent, std::string_view message);
void addRecentLog(Agent& agent, std::string line);
// The buffered lines joined by line feeds, oldest first.
std::string getRecentLogsText(Agent& agent);

}  // namespace zen
