/*
 * Implements the desktop on Win32. Message boxes go straight to MessageBoxW, and the loop pumps
 * the queue of the thread recorded by bindUiThread, which must run on that thread first because
 * requestQuit compares against it and posts to it. The one notification-area icon lives in a
 * single NOTIFYICONDATAW record that add, remove and balloon calls all reuse under trayLock_.
 * addTrayIcon also publishes the icon's window in an atomic, which requestQuit prefers for quits
 * from other threads.
 */
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/desktop.h"
#include "platform/wide_win.h"

namespace zen {
namespace {

// The icon record in its full current form; older, shorter forms would lose balloons.
static_assert(sizeof(NOTIFYICONDATAW) == 976, "NOTIFYICONDATAW must be the 976-byte record");

// Copies at most N-1 UTF-16 units and always writes the terminating zero: for szTip (128 units) a
// 200-unit text keeps units 0 to 126 and field[127] gets the zero, while texts already cut by
// trayTipField or balloonFields fit whole.
template <std::size_t N>
void copyField(wchar_t (&field)[N], const std::u16string& text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    const std::size_t n = std::min(text.size(), N - 1);
    std::copy_n(reinterpret_cast<const wchar_t*>(text.data()), n, field);
    field[n] = L'\0';
}

class WinDesktop final : public Desktop {
public:
    int messageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        return MessageBoxW(nullptr, win::wide(text).c_str(), win::wide(caption).c_str(), flags);
    }

    void bindUiThread() override {
        uiThread_ = GetCurrentThreadId();
        // Makes sure the thread has a message queue before anyone posts to it.
        MSG msg;
        PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    }

    void runMessageLoop() override {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    void requestQuit() override {
        // On the UI thread PostQuitMessage makes the next GetMessageW return 0; on other threads
        // the tray window gets the request once an icon was added, and before that WM_QUIT goes to
        // the recorded thread's queue.
        if (GetCurrentThreadId() == uiThread_) {
            PostQuitMessage(0);
        } else if (HWND tray = trayWindow_.load()) {
            PostMessageW(tray, kQuitRequestMessage, 0, 0);
        } else {
            PostThreadMessageW(uiThread_, WM_QUIT, 0, 0);
        }
    }

    void addTrayIcon(const TrayIconSpec& icon) override {
        std::lock_guard<std::mutex> lock(trayLock_);
        // Rebuilt from zero so nothing from an earlier icon or balloon carries over; hWnd with uID
        // 1 identifies the icon in every later NIM_MODIFY and NIM_DELETE.
        trayIconData_ = NOTIFYICONDATAW{};
        trayIconData_.cbSize = sizeof(NOTIFYICONDATAW);
        trayIconData_.hWnd = reinterpret_cast<HWND>(icon.window);
        trayIconData_.uID = 1;
        trayIconData_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        trayIconData_.uCallbackMessage = icon.callbackMessage;
        trayIconData_.hIcon = reinterpret_cast<HICON>(icon.icon);
        copyField(trayIconData_.szTip, trayTipField(icon.tip));
        Shell_NotifyIconW(NIM_ADD, &trayIconData_);  // a failure shows nothing and changes nothing
        trayShown_ = true;
        // Stored while the lock is held but atomic, so requestQuit and trayWindow read it without
        // taking trayLock_.
        trayWindow_ = trayIconData_.hWnd;
    }

    void removeTrayIcon() override {
        std::lock_guard<std::mutex> lock(trayLock_);
        // Makes a second removal, or one before any add, do nothing; trayWindow_ is deliberately
        // left set.
        if (!trayShown_) return;
        Shell_NotifyIconW(NIM_DELETE, &trayIconData_);
        trayShown_ = false;
    }

    NativeHandle trayWindow() const override { return reinterpret_cast<NativeHandle>(trayWindow_.load()); }

    void showBalloon(const std::string& title, const std::string& text) override {
        // Converted before locking so the UTF-16 work does not hold up other users of the record.
        const BalloonFields fields = balloonFields(title, text);
        std::lock_guard<std::mutex> lock(trayLock_);
        if (!trayShown_) return;
        // From the first balloon on only NIF_INFO: the icon, tip and callback stay as added.
        trayIconData_.uFlags = NIF_INFO;
        trayIconData_.dwInfoFlags = NIIF_INFO;
        copyField(trayIconData_.szInfoTitle, fields.title);
        copyField(trayIconData_.szInfo, fields.text);
        Shell_NotifyIconW(NIM_MODIFY, &trayIconData_);
    }

    void setLogSink(std::function<void(const std::string&)>) override {}

private:
    std::atomic<DWORD> uiThread_{0};
    std::mutex trayLock_;  // every use of trayIconData_
    NOTIFYICONDATAW trayIconData_{};
    bool trayShown_ = false;
    std::atomic<HWND> trayWindow_{nullptr};
};

}  // namespace

std::unique_ptr<Desktop> makeSystemDesktop() { return std::make_unique<WinDesktop>(); }

}  // namespace zen
