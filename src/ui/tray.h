#pragma once
#include <string>

namespace zen {

class Agent;

// Loads the icon, creates the hidden tray window and adds the notification-area
// icon (UI thread). Afterwards balloons work.
void startTray(Agent& agent);

// A balloon from the tray icon when notifications are on. Any thread.
void showBalloonTip(Agent& agent, const std::string& title, const std::string& text);

}  // namespace zen
