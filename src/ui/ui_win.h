#pragma once
// What the tray window and the settings window share (Windows build only).
// Everything here belongs to the UI thread.
#include <windows.h>

#include <cstdint>
#include <string>

namespace zen {

class Agent;

// A folder chosen in the chooser task, on its way to the settings window:
// sent to the tray window with wParam the opening it belongs to and lParam a
// const std::wstring*. The tray window lives for the whole run, so the
// message always finds a receiver, and the UI thread decides whether that
// settings window is still open.
inline constexpr UINT kChosenFolderMessage = WM_APP + 2;

struct UiWindows {
    explicit UiWindows(Agent& a) : agent(a) {}
    Agent& agent;
    HICON appIcon = nullptr;
    HWND trayWindow = nullptr;

    HWND settingsWindow = nullptr;  // 0 when none is open
    HWND settingsPathEdit = nullptr;
    HWND autoStartCheck = nullptr;
    HWND notificationsCheck = nullptr;
    HWND ladderSyncCheck = nullptr;
    HWND mapSyncCheck = nullptr;
    HFONT normalFont = nullptr;
    HFONT boldFont = nullptr;
    std::uint64_t settingsOpening = 0;  // counts openings of the settings window
};

// The state kept on the tray window; null before startTray or without a tray.
UiWindows* uiWindows(Agent& agent);

// The agent's icon from icon.ico, or the system application icon.
HICON loadCustomIcon(Agent& agent);

// Puts a chosen folder into the edit box if that opening's window is still open.
void applyChosenFolder(UiWindows& ui, std::uint64_t opening, const std::wstring& folder);

}  // namespace zen
