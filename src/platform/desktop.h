#pragma once
// The desktop facilities of the agent: message boxes, the UI thread's message
// loop and the request that ends it. (The tray icon and balloons join here.)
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

class Desktop {
public:
    virtual ~Desktop() = default;
    // No owner window; callable from any thread; returns the button pressed.
    virtual int messageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    // Makes the calling thread the UI thread (the one that runs the message loop).
    virtual void bindUiThread() = 0;
    // Runs until a quit request (Windows: until GetMessageW returns 0 or fails).
    virtual void runMessageLoop() = 0;
    // Ends the message loop; callable from any thread.
    virtual void requestQuit() = 0;
    // A balloon from the tray icon; nothing when there is no tray. Any thread.
    virtual void showBalloon(const std::string& title, const std::string& text) = 0;
    // Where the host stand-in writes what Windows would show (the run log).
    virtual void setLogSink(std::function<void(const std::string&)> sink) = 0;
};

std::unique_ptr<Desktop> makeSystemDesktop();

}  // namespace zen
