#pragma once
// Status dialogs the tray menu opens. Each blocks its caller until the user
// closes it, so the tray starts them in tasks of their own.

namespace zen {

class Agent;

// Map sync counts and recent items (menu 1012). Not built yet: does nothing.
void showMapSyncStatusDialog(Agent& agent);
// Ladder sync counters and last status (menu 1013). Not built yet: does nothing.
void showLadderSyncStatusDialog(Agent& agent);

}  // namespace zen
