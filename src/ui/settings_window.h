#pragma once
// The settings window: maps folder, the four switches, open folder, uninstall.
#include <string>

namespace zen {

class Agent;

inline constexpr const char* kSettingsWindowClass = "ZenmaraSettingsWindow";

// Opens the window, or brings the open one to the front. UI thread only.
// The host has no such window and says so in the run log.
void showSettingsUI(Agent& agent);

// What the window holds when the user presses Save.
struct SettingsChoice {
    std::string folder;  // the edit box's text as typed or chosen
    bool autoStart = false;
    bool showNotifications = false;
    bool enableLadderSync = false;
    bool enableMapSync = false;
};

struct SettingsSaveResult {
    bool saved = false;
    std::string folder;  // the folder stored, when saved
    std::string error;   // for the user, when not saved (nothing changed)
};

// Save: the folder trimmed (the detected maps folder when empty) and created
// with its parents, the five values stored under the write lock, the settings
// saved (auto-start applied) and a balloon naming the folder. A folder that is
// not a full path is refused with a message and nothing changes. UI thread;
// waits for detection and the registry command.
SettingsSaveResult saveSettingsChoice(Agent& agent, const SettingsChoice& choice);

}  // namespace zen
