#pragma once
// What the tray menu's commands do. Called on the UI thread by the tray window.

namespace zen {

class Agent;

// Performs menu command `command` (a TrayCommand). Dialogs, uploads, the update
// check and the uninstaller start in tasks of their own, so the tray never
// waits for them; switches and Quit finish before this returns. Any other
// number, the version line 1001 included, does nothing.
void runTrayCommand(Agent& agent, unsigned command);

// Inverts one of the three menu switches (1004, 1005, 1010) under the write
// lock, then saves, which also applies auto-start. False for other commands.
bool flipTraySwitch(Agent& agent, unsigned command);

// Removes the tray icon, then ends the message loop. UI thread.
void quitFromTray(Agent& agent);

}  // namespace zen
