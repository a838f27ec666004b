#pragma once
#include <string>

namespace zen {

class Agent;

inline constexpr const char* kTrayWindowClass = "ZenmaraTrayWindowClass";
inline constexpr const char* kTrayTip = "Zenmara 에이전트";

// Loads the icon, creates the hidden tray window and adds the notification-area
// icon (UI thread). Afterwards balloons work. The host has no tray and logs so.
void startTray(Agent& agent);

// A balloon from the tray icon when notifications are on. Any thread.
void showBalloonTip(Agent& agent, const std::string& title, const std::string& text);

}  // namespace zen
