#include <windows.h>

#include <atomic>

#include "platform/desktop.h"
#include "platform/wide_win.h"

namespace zen {
namespace {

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
        if (GetCurrentThreadId() == uiThread_) {
            PostQuitMessage(0);
        } else {
            PostThreadMessageW(uiThread_, WM_QUIT, 0, 0);
        }
    }

    void showBalloon(const std::string&, const std::string&) override {}  // the tray comes later

    void setLogSink(std::function<void(const std::string&)>) override {}

private:
    std::atomic<DWORD> uiThread_{0};
};

}  // namespace

std::unique_ptr<Desktop> makeSystemDesktop() { return std::make_unique<WinDesktop>(); }

}  // namespace zen
