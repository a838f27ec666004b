// The hidden tray window: receives the icon's events and the menu's commands.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "core/agent.h"
#include "core/run_log.h"
#include "localapi/open_folder.h"
#include "platform/desktop.h"
#include "platform/wide_win.h"
#include "ui/settings_window.h"
#include "ui/tray.h"
#include "ui/tray_commands.h"
#include "ui/tray_menu.h"
#include "ui/ui_win.h"

namespace zen {
namespace {

// Builds the popup at the cursor from a fresh snapshot of the switches and runs it modally.
// Without TPM_RETURNCMD, the chosen item arrives later as WM_COMMAND to the tray window.
void showTrayMenu(UiWindows& ui) {
    POINT at{};
    GetCursorPos(&at);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(ui.trayWindow);
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (const TrayMenuItem& item : buildTrayMenu(readTraySwitches(ui.agent))) {
        // Separators are appended with no id or text. Other items pass their check flag straight
        // through as MF_ flags.
        if (item.flags & kMenuSeparator) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(menu, item.flags, item.command, win::wide(item.text).c_str());
        }
    }
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, ui.trayWindow, nullptr);
    // The documented companion of the foreground call above: lets the next
    // right click open the menu at once.
    PostMessageW(ui.trayWindow, WM_NULL, 0, 0);
    // Destroyed once the menu has closed; the posted WM_COMMAND does not need it.
    DestroyMenu(menu);
}

LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* ui = reinterpret_cast<UiWindows*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!ui) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_COMMAND:
            // The whole wParam is the menu id, since menu commands carry a zero high word.
            runTrayCommand(ui->agent, static_cast<unsigned>(wParam));
            return 0;
        // lParam holds the icon's mouse or balloon event, delivered with the callback message
        // given to addTrayIcon.
        case kTrayCallbackMessage:
            switch (lParam) {
                case WM_RBUTTONUP: showTrayMenu(*ui); break;
                case WM_LBUTTONDBLCLK: showSettingsUI(ui->agent); break;
                case NIN_BALLOONUSERCLICK: openDownloadFolder(ui->agent); break;
                default: break;
            }
            return 0;
        case kQuitRequestMessage:
            quitFromTray(ui->agent);
            return 0;
        case kChosenFolderMessage:
            // lParam points at a string owned by the sending task, which stays blocked in
            // SendMessageW until this returns.
            applyChosenFolder(*ui, static_cast<std::uint64_t>(wParam), *reinterpret_cast<const std::wstring*>(lParam));
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

// Null when the desktop has no tray window yet or its creation failed.
UiWindows* uiWindows(Agent& agent) {
    HWND tray = reinterpret_cast<HWND>(agent.os.desktop.trayWindow());
    return tray ? reinterpret_cast<UiWindows*>(GetWindowLongPtrW(tray, GWLP_USERDATA)) : nullptr;
}

// Must run on the UI thread before uiWindows, the settings window or balloons can work. On failure
// the state is freed and no icon is added.
void startTray(Agent& agent) {
    // Lives as long as the window, that is until the process ends.
    auto* ui = new UiWindows(agent);
    ui->appIcon = loadCustomIcon(agent);

    const std::wstring className = win::wide(kTrayWindowClass);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = wndProc;
    wc.hIcon = ui->appIcon;
    wc.hIconSm = ui->appIcon;
    wc.lpszClassName = className.c_str();
    RegisterClassExW(&wc);  // a failure shows in CreateWindowExW

    HWND window = CreateWindowExW(0, className.c_str(), className.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr);
    if (!window) {
        appLog(agent, "Tray window could not be created (error " + std::to_string(GetLastError()) + ")");
        delete ui;
        return;
    }
    // Stored before the icon exists, so every callback finds its state.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ui));
    ui->trayWindow = window;
    agent.os.desktop.addTrayIcon(
        {reinterpret_cast<NativeHandle>(window), reinterpret_cast<NativeHandle>(ui->appIcon), kTrayCallbackMessage,
         kTrayTip});
}

}  // namespace zen
