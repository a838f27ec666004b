#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/desktop.h"

namespace zen {
namespace {

// Host stand-in: boxes and balloons go to the run log and stderr, boxes answer
// OK (No to a question); there is no tray icon; the loop waits for a quit
// request, SIGINT or SIGTERM.
class PosixDesktop final : public Desktop {
public:
    int messageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        const std::string line = "[message box] " + caption + ": " + text;
        messageLog(line);
        std::fprintf(stderr, "%s\n", line.c_str());
        return (flags & 0xF) == kMbYesNo ? kIdNo : kIdOk;
    }

    void showBalloon(const std::string& title, const std::string& text) override {
        const std::string line = "[balloon] " + title + ": " + text;
        messageLog(line);
        std::fprintf(stderr, "%s\n", line.c_str());
    }

    void addTrayIcon(const TrayIconSpec&) override {}
    void removeTrayIcon() override {}
    NativeHandle trayWindow() const override { return 0; }

    void bindUiThread() override {
        // Signals are taken by one waiting thread instead of interrupting whichever
        // thread happens to run; threads created from here on inherit the mask.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread([this, set] {
            int sig = 0;
            if (sigwait(&set, &sig) == 0) {
                messageLog(std::string("Received ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") + ", quitting");
                requestQuit();
            }
        }).detach();
    }

    void runMessageLoop() override {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return quit_; });
    }

    void requestQuit() override {
        {
            std::lock_guard<std::mutex> lock(m_);
            quit_ = true;
        }
        cv_.notify_all();
    }

    void setLogSink(std::function<void(const std::string&)> sink) override {
        std::lock_guard<std::mutex> lock(m_);
        sink_ = std::move(sink);
    }

private:
    void messageLog(const std::string& line) {
        std::function<void(const std::string&)> sink;
        {
            std::lock_guard<std::mutex> lock(m_);
            sink = sink_;
        }
        if (sink) sink(line);
    }

    std::mutex m_;
    std::condition_variable cv_;
    bool quit_ = false;
    std::function<void(const std::string&)> sink_;
};

}  // namespace

std::unique_ptr<Desktop> makeSystemDesktop() { return std::make_unique<PosixDesktop>(); }

}  // namespace zen
