// The settings window: a fixed-size window of standard controls on the UI thread.
#include <windows.h>

#include <mutex>
#include <shared_mutex>
#include <string>

#include "core/agent.h"
#include "core/error_report.h"
#include "core/run_log.h"
#include "localapi/open_folder.h"
#include "platform/desktop.h"
#include "platform/wide_win.h"
#include "ui/folder_picker.h"
#include "ui/settings_window.h"
#include "ui/ui_win.h"
#include "ui/uninstall.h"

namespace zen {
namespace {

// Child control ids. Each arrives as LOWORD(wParam) of WM_COMMAND in settingsWndProc and picks the
// action there; the four check-box ids also pick which UiWindows field keeps each handle in
// showSettingsUI.
enum ControlId : int {
    kPathEdit = 2001,
    kBrowseButton = 2002,
    kOpenFolderButton = 2003,
    kAutoStartCheck = 2004,
    kNotificationsCheck = 2005,
    kSaveButton = 2006,
    kCloseButton = 2007,
    kUninstallButton = 2008,
    kLadderSyncCheck = 2009,
    kMapSyncCheck = 2010,
};

// One child control's layout in client pixels. Text is UTF-8 and widened on creation, id 0 marks a
// line that is never addressed, and bold picks the bold font.
struct Control {
    const wchar_t* className;
    const char* text;
    DWORD style;  // besides WS_CHILD | WS_VISIBLE
    int x, y, width, height;
    int id;
    bool bold;
};

// The three text lines; the rest of the window follows in makeControls.
constexpr Control kTextLines[] = {
    {L"STATIC", "⭐ Zenmara 에이전트", 0, 24, 18, 460, 24, 0, true},
    {L"STATIC", "🟢 서비스 정상 실행 중 (로컬 통신 포트: 53128)", 0, 24, 44, 460, 20, 0, false},
    {L"STATIC", "📁 스타크래프트 맵 저장 폴더 (Maps\\Download):", 0, 24, 76, 460, 20, 0, true},
};

// Kept apart from the tables because its text comes from the stored folder, not from a constant.
constexpr Control kPathEditControl = {L"EDIT", "", WS_BORDER | ES_AUTOHSCROLL, 24, 100, 360, 26, kPathEdit, false};

// Created in this order. Only the four check boxes are remembered and preset; the buttons are
// found by id alone.
constexpr Control kButtonsAndChecks[] = {
    {L"BUTTON", "찾아보기...", BS_PUSHBUTTON, 392, 99, 94, 28, kBrowseButton, false},
    {L"BUTTON", "📂 현재 맵 폴더 열기", BS_PUSHBUTTON, 24, 134, 170, 28, kOpenFolderButton, false},
    {L"BUTTON", "윈도우 시작 시 자동 실행", BS_AUTOCHECKBOX, 24, 178, 300, 24, kAutoStartCheck, false},
    {L"BUTTON", "맵 다운로드 완료 시 작업표시줄 알림 표시", BS_AUTOCHECKBOX, 24, 206, 360, 24, kNotificationsCheck,
     false},
    {L"BUTTON", "스타크래프트 실행 중 래더 순위 동기화 참여", BS_AUTOCHECKBOX, 24, 234, 380, 24, kLadderSyncCheck, false},
    {L"BUTTON", "맵 다운로드 폴더의 맵을 Zenmara와 동기화", BS_AUTOCHECKBOX, 24, 262, 380, 24, kMapSyncCheck, false},
    {L"BUTTON", "🗑️ 프로그램 삭제...", BS_PUSHBUTTON, 24, 320, 140, 32, kUninstallButton, false},
    {L"BUTTON", "💾 설정 저장", BS_DEFPUSHBUTTON, 280, 320, 100, 32, kSaveButton, true},
    {L"BUTTON", "닫기", BS_PUSHBUTTON, 390, 320, 96, 32, kCloseButton, false},
};

void createGdiFonts(UiWindows& ui) {
    // Made once and kept: every opening would otherwise leak two fonts.
    const auto make = [](int height, int weight) {
        return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, L"Malgun Gothic");
    };
    if (!ui.normalFont) ui.normalFont = make(16, FW_NORMAL);
    if (!ui.boldFont) ui.boldFont = make(17, FW_BOLD);
}

// Creates one child with its id as the control id, then sets the bold or normal font and asks for
// a redraw. It returns null if creation failed, and callers store that as is.
HWND makeControl(UiWindows& ui, HWND parent, const Control& c, const std::string& text) {
    HWND h = CreateWindowExW(0, c.className, win::wide(text).c_str(), WS_CHILD | WS_VISIBLE | c.style, c.x, c.y,
                             c.width, c.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), nullptr,
                             nullptr);
    // A font that could not be made leaves the control with the system font.
    HFONT font = c.bold ? ui.boldFont : ui.normalFont;
    if (h && font) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    return h;
}

// True only for BST_CHECKED; unchecked and indeterminate both read as false.
bool isChecked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

std::string editText(HWND edit) {
    // The whole text, however long, so what is saved is what the user sees.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    // GetWindowTextW returns the characters copied without the terminator, so resizing to it drops
    // the extra L'\0'. An empty box gives an empty string.
    text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return win::narrow(text);
}

// Clears every handle so later code sees no open window; only WM_DESTROY of the current window
// calls it.
void forgetWindow(UiWindows& ui) {
    ui.settingsWindow = nullptr;
    ui.settingsPathEdit = ui.autoStartCheck = ui.notificationsCheck = ui.ladderSyncCheck = ui.mapSyncCheck = nullptr;
}

void closeWindow(UiWindows& ui) {
    if (ui.settingsWindow) DestroyWindow(ui.settingsWindow);  // WM_DESTROY forgets it
}

// The chooser runs in a background task so the UI thread keeps pumping messages while the dialog
// is up.
void browse(UiWindows& ui) {
    std::string initial;
    {
        std::shared_lock<std::shared_mutex> lock(ui.agent.configLock);
        initial = ui.agent.config.DownloadPath;  // the saved folder, not the edit box's text
    }
    // The opening number travels with the result, so a folder chosen for a window that was closed
    // and reopened meanwhile is dropped by applyChosenFolder.
    const std::uint64_t opening = ui.settingsOpening;
    // Copied out because the task must not touch ui, which belongs to the UI thread.
    HWND tray = ui.trayWindow;
    Agent& agent = ui.agent;
    agent.tasks.spawn([&agent, tray, opening, initial] {
        try {
            const std::string chosen = pickFolderWithDialog(agent, initial);
            // Cancel yields an empty string, and then nothing is sent.
            if (chosen.empty()) return;
            const std::wstring folder = win::wide(chosen);
            // SendMessageW waits until the tray window has handled the message, so the pointer to
            // this local string stays valid for the whole call.
            SendMessageW(tray, kChosenFolderMessage, static_cast<WPARAM>(opening), reinterpret_cast<LPARAM>(&folder));
        } catch (...) {
            appLog(agent, "Folder chooser failed: " + describeCurrentException());
        }
    });
}

// Reads every control at the moment of Save and hands the whole choice to saveSettingsChoice.
void save(UiWindows& ui) {
    SettingsChoice choice;
    choice.folder = editText(ui.settingsPathEdit);
    choice.autoStart = isChecked(ui.autoStartCheck);
    choice.showNotifications = isChecked(ui.notificationsCheck);
    choice.enableLadderSync = isChecked(ui.ladderSyncCheck);
    choice.enableMapSync = isChecked(ui.mapSyncCheck);
    const SettingsSaveResult result = saveSettingsChoice(ui.agent, choice);
    if (!result.saved) {
        // The window stays open with the user's edits.
        ui.agent.os.desktop.messageBox(result.error, "맵 저장 폴더 확인", kMbOk | kMbIconWarning);
        return;
    }
    // Only a successful save closes the window.
    closeWindow(ui);
}

LRESULT CALLBACK settingsWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The pointer is set just after creation, so messages that arrive earlier get default
    // handling.
    auto* ui = reinterpret_cast<UiWindows*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!ui) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        // The caption's close button destroys the window at once; unsaved edits are lost.
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            // Only the window recorded as current clears the shared handles.
            if (ui->settingsWindow == window) forgetWindow(*ui);
            return 0;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kBrowseButton: browse(*ui); break;
                case kOpenFolderButton: openDownloadFolder(ui->agent); break;
                case kSaveButton: save(*ui); break;
                case kCloseButton: closeWindow(*ui); break;
                // The uninstaller may block on a message box, so it runs in a task and the
                // settings window stays responsive.
                case kUninstallButton: {
                    Agent& agent = ui->agent;
                    agent.tasks.spawn([&agent] {
                        try {
                            runUninstaller(agent);
                        } catch (...) {
                            appLog(agent, "Uninstall failed: " + describeCurrentException());
                        }
                    });
                    break;
                }
                default: break;  // the check boxes toggle themselves
            }
            return 0;
        case WM_ERASEBKGND: {
            // The class has no background brush; paint the dialog colour ourselves.
            RECT area;
            GetClientRect(window, &area);
            // wParam is the device context to paint. Returning 1 tells the system the background
            // is already erased.
            FillRect(reinterpret_cast<HDC>(wParam), &area, GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        case WM_SETCURSOR:
            // Nor a class cursor: the arrow over our own client area, the controls keep theirs.
            if (reinterpret_cast<HWND>(wParam) == window && LOWORD(lParam) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, IDC_ARROW));
                return TRUE;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

void applyChosenFolder(UiWindows& ui, std::uint64_t opening, const std::wstring& folder) {
    if (!ui.settingsWindow || opening != ui.settingsOpening) return;  // that window was closed meanwhile
    // Only fills the edit box; nothing is stored until Save.
    SetWindowTextW(ui.settingsPathEdit, folder.c_str());
}

// UI thread only. It needs the tray window's UiWindows, so it does nothing before startTray
// succeeds.
void showSettingsUI(Agent& agent) {
    UiWindows* ui = uiWindows(agent);
    if (!ui) {
        appLog(agent, "Settings window: no tray window to attach it to");
        return;
    }
    // A visible window is reused: it is restored if minimised, then brought forward.
    if (ui->settingsWindow && IsWindowVisible(ui->settingsWindow)) {
        if (IsIconic(ui->settingsWindow)) ShowWindow(ui->settingsWindow, SW_RESTORE);
        SetForegroundWindow(ui->settingsWindow);
        return;
    }
    closeWindow(*ui);  // a hidden leftover would make a second window

    createGdiFonts(*ui);
    const std::wstring className = win::wide(kSettingsWindowClass);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = settingsWndProc;
    wc.hIcon = ui->appIcon;
    wc.hIconSm = ui->appIcon;
    wc.lpszClassName = className.c_str();
    RegisterClassExW(&wc);  // fails from the second opening on: the class exists

    // No thick frame and no maximise box, so the fixed control coordinates always fit the client
    // area.
    HWND window = CreateWindowExW(0, className.c_str(), L"Zenmara 에이전트 설정",
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 700, 330, 520, 420, nullptr,
                                  nullptr, nullptr, nullptr);
    if (!window) {
        appLog(agent, "Settings window could not be created (error " + std::to_string(GetLastError()) + ")");
        return;
    }
    // From here on settingsWndProc handles messages itself instead of passing them to
    // DefWindowProcW.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ui));
    ui->settingsWindow = window;
    // A new opening number makes folders still on their way for an earlier window fall through in
    // applyChosenFolder.
    ++ui->settingsOpening;

    for (const Control& c : kTextLines) makeControl(*ui, window, c, c.text);

    std::string folder;
    bool autoStart = false, notifications = false, ladderSync = false, mapSync = false;
    {
        // One read lock covers all five values, so the window shows one consistent set.
        std::shared_lock<std::shared_mutex> lock(agent.configLock);
        folder = agent.config.DownloadPath;
        autoStart = agent.config.AutoStart;
        notifications = agent.config.ShowNotifications;
        ladderSync = agent.config.EnableLadderSync;
        mapSync = agent.config.EnableMapSync;
    }

    ui->settingsPathEdit = makeControl(*ui, window, kPathEditControl, folder);
    for (const Control& c : kButtonsAndChecks) {
        HWND h = makeControl(*ui, window, c, c.text);
        bool on = false;
        switch (c.id) {
            case kAutoStartCheck: ui->autoStartCheck = h; on = autoStart; break;
            case kNotificationsCheck: ui->notificationsCheck = h; on = notifications; break;
            case kLadderSyncCheck: ui->ladderSyncCheck = h; on = ladderSync; break;
            case kMapSyncCheck: ui->mapSyncCheck = h; on = mapSync; break;
            // Buttons are neither stored nor checked.
            default: continue;
        }
        // New check boxes start unchecked, so only the ones that are on need a message.
        if (on) SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
    }

    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetForegroundWindow(window);
}

}  // namespace zen
