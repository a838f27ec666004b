#pragma once
// The desktop facilities of the agent: message boxes, the notification-area
// icon and its balloons, the UI thread's message loop and the request that ends it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zen {

// MessageBoxW flags and answers used by the agent.
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbYesNo = 0x4;
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconWarning = 0x30;
inline constexpr unsigned kMbIconInformation = 0x40;
inline constexpr int kIdOk = 1;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Window and icon handles cross this interface as plain numbers; 0 is none.
using NativeHandle = std::uintptr_t;

// Messages the tray window receives.
inline constexpr unsigned kTrayCallbackMessage = 0x0400 + 1;  // WM_USER + 1: the icon's mouse and balloon events
inline constexpr unsigned kQuitRequestMessage = 0x8000 + 1;   // WM_APP + 1: requestQuit from another thread

// Room in the icon record's text fields, in UTF-16 units without the terminating zero.
inline constexpr std::size_t kTrayTipUnits = 127;
inline constexpr std::size_t kBalloonTitleUnits = 63;
inline constexpr std::size_t kBalloonTextUnits = 255;

struct TrayIconSpec {
    NativeHandle window = 0;  // receives callbackMessage and quit requests
    NativeHandle icon = 0;
    unsigned callbackMessage = kTrayCallbackMessage;
    std::string tip;
};

// Texts as the icon record holds them: cut to the field's room, never inside a surrogate pair.
struct BalloonFields {
    std::u16string title;
    std::u16string text;
};
BalloonFields balloonFields(const std::string& title, const std::string& text);
std::u16string trayTipField(const std::string& tip);

class Desktop {
public:
    virtual ~Desktop() = default;
    // No owner window; callable from any thread; returns the button pressed.
    virtual int messageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    // Makes the calling thread the UI thread (the one that runs the message loop).
    virtual void bindUiThread() = 0;
    // Runs until a quit request (Windows: until GetMessageW returns 0 or fails).
    virtual void runMessageLoop() = 0;
    // Ends the message loop; callable from any thread. Once a tray icon exists, a
    // request from another thread is posted to its window as kQuitRequestMessage:
    // a thread message would be lost while a modal loop (a message box, the
    // tray menu) runs on the UI thread, a window message is not. The window's
    // owner removes the icon and calls requestQuit again, on the UI thread.
    virtual void requestQuit() = 0;
    // Adds the notification-area icon; balloons show from it afterwards. UI thread.
    virtual void addTrayIcon(const TrayIconSpec& icon) = 0;
    // Removes the icon; later balloons are dropped. Any thread.
    virtual void removeTrayIcon() = 0;
    // The window given to addTrayIcon; 0 before. It stays after removeTrayIcon.
    virtual NativeHandle trayWindow() const = 0;
    // A balloon from the tray icon; nothing while there is none. Any thread;
    // serialised with the other uses of the icon record.
    virtual void showBalloon(const std::string& title, const std::string& text) = 0;
    // Where the host stand-in writes what Windows would show (the run log).
    virtual void setLogSink(std::function<void(const std::string&)> sink) = 0;
};

std::unique_ptr<Desktop> makeSystemDesktop();

}  // namespace zen
