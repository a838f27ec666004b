#pragma once

namespace zen {

class Agent;

// Loads the icon, creates the hidden tray window and adds the notification-area
// icon (UI thread). Afterwards balloons work.
void startTray(Agent& agent);

}  // namespace zen
