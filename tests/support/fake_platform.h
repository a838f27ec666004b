/*
 * The fakes expose plain public members that a test sets before a call, such as canned tool
 * results, shell answers and the lock result. Calls are read back afterwards through recorded...
 * methods, which return copies taken under each fake's mutex because agent worker threads call the
 * fakes concurrently. FakeDesktop and ManualClock add a condition variable, so a test can block
 * until a background thread reaches a point (loop entered, n balloons shown, n-th sleep begun) and
 * then release it with requestQuit, advance or stopAll. TestAgent owns one of each fake plus a
 * TempDir and builds its Agent from them.
 */
#pragma once
// Fakes of the OS boundary that record calls and return canned answers, and a
// test agent with its own data folder built on them.
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/agent.h"
#include "platform/autostart.h"
#include "platform/crypto.h"
#include "platform/desktop.h"
#include "platform/environment.h"
#include "platform/http.h"
#include "platform/instance_lock.h"
#include "platform/known_folders.h"
#include "platform/shell.h"
#include "platform/tool_runner.h"

namespace zen::testing {

// Reads only from vars: a name missing from the map is reported unset, whatever the real process
// environment holds.
class FakeEnvironment : public Environment {
public:
    std::map<std::string, std::string> vars;
    std::optional<std::string> get(const std::string& name) const override {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    }
};

// Each query returns exactly what the test stored in the matching member.
class FakeKnownFolders : public KnownFolders {
public:
    FolderResult docs;
    std::string exe;
    std::string homeFolder;
    FolderResult documents() const override { return docs; }
    std::string executablePath() const override { return exe; }
    std::string home() const override { return homeFolder; }
};

// One recorded call: the program name, or for FakeShell the action name, with its arguments in
// order.
struct ToolCall {
    std::string program;
    std::vector<std::string> args;
};

class FakeToolRunner : public ToolRunner {
public:
    std::map<std::string, ToolResult> canned;  // by program name; others fail to start
    // Every call is recorded, including those with no canned answer, under the lock so concurrent
    // callers lose none. An unknown program gets a default-constructed ToolResult.
    ToolResult run(const std::string& program, const std::vector<std::string>& args) override {
        std::lock_guard<std::mutex> lock(m);
        calls.push_back({program, args});
        auto it = canned.find(program);
        return it == canned.end() ? ToolResult{} : it->second;
    }
    // Returns a copy, so the test can inspect it while workers keep calling run.
    std::vector<ToolCall> recorded() {
        std::lock_guard<std::mutex> lock(m);
        return calls;
    }

private:
    std::mutex m;
    std::vector<ToolCall> calls;
};

struct MessageBoxCall {
    std::string text;
    std::string caption;
    unsigned flags;
};

class FakeDesktop : public Desktop {
public:
    // Records the box and answers kIdOk at once, so code that shows a dialog never blocks.
    int messageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        std::lock_guard<std::mutex> lock(m);
        boxes.push_back({text, caption, flags});
        return kIdOk;
    }
    void bindUiThread() override { bound = true; }
    // Blocks the caller until requestQuit. inLoop is set and waiters are notified first, so
    // waitUntilInLoop sees the loop start. quit is never reset, so a later call after a quit
    // returns at once.
    void runMessageLoop() override {
        std::unique_lock<std::mutex> lock(m);
        inLoop = true;
        cv.notify_all();
        cv.wait(lock, [this] { return quit; });
        inLoop = false;
    }
    // Wakes runMessageLoop and records "requestQuit" in the same list as the tray calls, keeping
    // their relative order.
    void requestQuit() override {
        std::lock_guard<std::mutex> lock(m);
        quit = true;
        events.push_back("requestQuit");
        cv.notify_all();
    }
    // Keeps the spec so trayWindow can return its window handle; each call replaces the previous
    // spec.
    void addTrayIcon(const TrayIconSpec& icon) override {
        std::lock_guard<std::mutex> lock(m);
        trayIcon = icon;
        events.push_back("addTrayIcon");
    }
    void removeTrayIcon() override {
        std::lock_guard<std::mutex> lock(m);
        events.push_back("removeTrayIcon");
    }
    NativeHandle trayWindow() const override {
        std::lock_guard<std::mutex> lock(m);
        return trayIcon.window;
    }
    // Tray and quit calls in the order they came.
    std::vector<std::string> recordedEvents() {
        std::lock_guard<std::mutex> lock(m);
        return events;
    }
    // Log lines are discarded.
    void setLogSink(std::function<void(const std::string&)>) override {}
    // Notifies waiters so waitForBalloons rechecks its count on each new balloon.
    void showBalloon(const std::string& title, const std::string& text) override {
        std::lock_guard<std::mutex> lock(m);
        balloons.emplace_back(title, text);
        cv.notify_all();
    }
    std::vector<std::pair<std::string, std::string>> recordedBalloons() {
        std::lock_guard<std::mutex> lock(m);
        return balloons;
    }
    // Waits until at least n balloons were shown.
    bool waitForBalloons(std::size_t n, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, limit, [&] { return balloons.size() >= n; });
    }

    // True once runMessageLoop has set inLoop; false if limit passes first.
    bool waitUntilInLoop(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, limit, [this] { return inLoop; });
    }
    std::vector<MessageBoxCall> recordedBoxes() {
        std::lock_guard<std::mutex> lock(m);
        return boxes;
    }

    // Set by bindUiThread without the mutex; tests read it directly.
    bool bound = false;

private:
    // mutable so the const trayWindow can lock it.
    mutable std::mutex m;
    // One condition variable serves loop entry, quit and balloon waits. Every change notifies all
    // waiters, and each wait's predicate checks only its own state.
    std::condition_variable cv;
    bool quit = false;
    TrayIconSpec trayIcon;
    std::vector<std::string> events;
    bool inLoop = false;
    std::vector<MessageBoxCall> boxes;
    std::vector<std::pair<std::string, std::string>> balloons;
};

class FakeCrypto : public Crypto {
public:
    // When true, randomBytes returns false without writing out, so tests can exercise a failing
    // random source.
    bool fail = false;
    bool randomBytes(std::uint8_t* out, std::size_t n) override;
};

class FakeInstanceLock : public InstanceLock {
public:
    // Returned unchanged by every acquire, whatever names are passed; calls counts the attempts,
    // without a lock.
    InstanceLockResult result{1234, 0};
    int calls = 0;
    InstanceLockResult acquire(const std::string&, const std::string&) override {
        ++calls;
        return result;
    }
};

class FakeAutoStart : public AutoStartEntry {
public:
    // Records each enable or disable with its path in call order; nothing is written to disk.
    void apply(bool enabled, const std::string& exePath) override {
        std::lock_guard<std::mutex> lock(m);
        calls.emplace_back(enabled, exePath);
    }
    std::vector<std::pair<bool, std::string>> recorded() {
        std::lock_guard<std::mutex> lock(m);
        return calls;
    }

private:
    std::mutex m;
    std::vector<std::pair<bool, std::string>> calls;
};

class FakeShell : public Shell {
public:
    // Answers returned as they stand by the three shell calls; a test sets them before the call it
    // checks.
    ExplorerLaunch launch{"explorer not found in session 1", 0};
    long shellExecuteResult = 2;
    bool startResult = false;

    // Recorded under the name "explorer-token" with the folder as its only argument, so one list
    // keeps the order of all three kinds of call.
    ExplorerLaunch launchUnelevatedExplorer(const std::string& folder) override {
        record("explorer-token", {folder});
        return launch;
    }
    long shellExecuteOpen(const std::string& target) override {
        record("ShellExecuteW", {target});
        return shellExecuteResult;
    }
    // Recorded under the program's own name with its arguments.
    bool startDetached(const std::string& program, const std::vector<std::string>& args) override {
        record(program, args);
        return startResult;
    }
    std::vector<ToolCall> recorded() {
        std::lock_guard<std::mutex> lock(m);
        return calls;
    }

private:
    // Takes args by value and moves them into the list under the lock.
    void record(const std::string& what, std::vector<std::string> args) {
        std::lock_guard<std::mutex> lock(m);
        calls.push_back({what, std::move(args)});
    }
    std::mutex m;
    std::vector<ToolCall> calls;
};

// A clock the test steps by hand: sleepers wait until the test advances time
// past their deadline.
class ManualClock : public Clock {
public:
    // The requested length is recorded, and waiters notified, before the wait starts, so
    // waitForSleep sees the sleep as soon as it begins. The deadline is measured on manual time,
    // so only advance or stopAll ends the wait. The result is false when stopped and true when
    // time reached the deadline.
    bool sleepFor(std::chrono::milliseconds d) override {
        std::unique_lock<std::mutex> lock(m);
        const auto deadline = now + d;
        sleeps.push_back(d);
        cv.notify_all();
        cv.wait(lock, [&] { return stopped || now >= deadline; });
        return !stopped;
    }
    // Wakes every sleeper and makes every later sleep return false at once; nothing undoes it.
    void stopAll() override {
        std::lock_guard<std::mutex> lock(m);
        stopped = true;
        cv.notify_all();
    }
    // Moves manual time forward and wakes sleepers to recheck their deadlines. For example, a 15 s
    // sleep begun at 0 returns after advance(15s) but keeps waiting after advance(10s).
    void advance(std::chrono::milliseconds d) {
        std::lock_guard<std::mutex> lock(m);
        now += d;
        cv.notify_all();
    }
    // Waits until the n-th sleep (counted from 1) has begun and returns its length.
    std::chrono::milliseconds waitForSleep(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(m);
        // Returns -1 ms when the n-th sleep has not begun within limit, so a comparison with an
        // expected length fails instead of hanging.
        if (!cv.wait_for(lock, limit, [&] { return sleeps.size() >= n; })) return std::chrono::milliseconds(-1);
        return sleeps[n - 1];
    }

private:
    std::mutex m;
    std::condition_variable cv;
    // Manual time starts at zero and moves only through advance.
    std::chrono::milliseconds now{0};
    // Every requested sleep length in call order, read by waitForSleep.
    std::vector<std::chrono::milliseconds> sleeps;
    bool stopped = false;
};

// A fresh temporary folder, removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    // Set once by the constructor from the folder mkdtemp created.
    std::filesystem::path path_;
};

// An isolated agent: data folder <tmp>/local/ZenmaraAgent, Documents <tmp>/docs,
// fake OS facilities, the real HTTP transport.
class TestAgent {
public:
    // port 0: a free loopback port where nothing listens.
    explicit TestAgent(std::string serviceBaseURL = "http://127.0.0.1:9", int port = 0);

    // dir is declared first, so its folder exists before the agent is built and is removed only
    // after the agent is gone.
    TempDir dir;
    // The fakes are declared before agent, so they are built before it and outlive it.
    FakeEnvironment env;
    FakeKnownFolders folders;
    FakeToolRunner tools;
    FakeDesktop desktop;
    FakeCrypto crypto;
    FakeInstanceLock instanceLock;
    FakeAutoStart autoStart;
    FakeShell shell;
    Agent agent;  // last: destroyed first, after waiting for its tasks

    // The agent's data folder under the temporary folder, where tests read and write config.json
    // and map_sync_cache.json.
    std::filesystem::path appDir() const { return dir.path() / "local" / "ZenmaraAgent"; }
};

// Both work on raw bytes, and writeFile replaces any existing content.
std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& content);
// A free TCP port on 127.0.0.1 (bound and released).
int freeLoopbackPort();

}  // namespace zen::testing
