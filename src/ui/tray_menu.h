#pragma once
// The tray menu as data, built anew at every right click from the current settings.
#include <string>
#include <vector>

namespace zen {

class Agent;

// Menu command numbers (the WM_COMMAND value the tray window receives).
enum TrayCommand : unsigned {
    kCmdVersion = 1001,
    kCmdSettings = 1002,
    kCmdOpenFolder = 1003,
    kCmdAutoStart = 1004,
    kCmdNotifications = 1005,
    kCmdCheckUpdate = 1006,
    kCmdWebsite = 1007,
    kCmdUninstall = 1008,
    kCmdQuit = 1009,
    kCmdLadderSync = 1010,
    kCmdMapSyncRun = 1011,
    kCmdMapSyncStatus = 1012,
    kCmdLadderStatus = 1013,
};

// AppendMenuW flags the menu uses; a plain enabled item has 0.
inline constexpr unsigned kMenuChecked = 0x8;      // MF_CHECKED
inline constexpr unsigned kMenuSeparator = 0x800;  // MF_SEPARATOR

struct TrayMenuItem {
    unsigned flags = 0;
    unsigned command = 0;  // 0 for a separator
    std::string text;      // empty for a separator
    bool operator==(const TrayMenuItem&) const = default;
};

// The three settings the menu shows as check marks.
struct TraySwitches {
    bool autoStart = false;
    bool showNotifications = false;
    bool enableLadderSync = false;
};

// All three under one read lock of configLock, so the marks agree with each other.
TraySwitches readTraySwitches(Agent& agent);
std::vector<TrayMenuItem> buildTrayMenu(const TraySwitches& switches);

}  // namespace zen
