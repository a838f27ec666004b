#pragma once
// The one context that owns the agent's shared records and their locks. Passed
// by reference; tests build isolated agents with their own folders and port.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "core/clock.h"
#include "core/config.h"
#include "core/tasks.h"
#include "mapsync/ledger.h"
#include "platform/http.h"

namespace zen {

class AppendFile;
class AutoStartEntry;
class Crypto;
class Desktop;
class Environment;
class InstanceLock;
class KnownFolders;
class LocalServer;
class Shell;
class ToolRunner;

inline constexpr const char* agentVersion = ZENMARA_VERSION;
inline constexpr int localPort = 53128;

// Fixed settings of the build.
struct BuildSettings {
    std::string serviceBaseURL;  // web service origin, no trailing slash
    std::string websiteDomain;   // admitted by the origin gate with its subdomains
    std::string updateSigner;    // expected signer of update executables
};

// The operating-system facilities the agent calls.
struct Platform {
    Environment& env;
    KnownFolders& folders;
    ToolRunner& tools;
    Desktop& desktop;
    Crypto& crypto;
    InstanceLock& instanceLock;
    AutoStartEntry& autoStart;
    Shell& shell;
};

class Agent {
public:
    Agent(BuildSettings build, Platform os, std::shared_ptr<HttpTransport> transport, int port = localPort);
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    const BuildSettings build;
    Platform os;
    const int port;  // the local web API's port: localPort in the product

    // The process-wide default transport every HTTP client of the agent uses.
    std::shared_ptr<HttpTransport> transport() const;
    void setTransport(std::shared_ptr<HttpTransport> transport);

    // Settings (see config.h): copy out under the read lock, change under the
    // write lock, release, then saveConfig.
    Config config;
    mutable std::shared_mutex configLock;
    std::mutex configFileLock;  // orders whole saves so the last one taken is the last one written

    // Run log (see run_log.h).
    std::deque<std::string> recentLogs;
    std::mutex recentLogsLock;
    std::unique_ptr<AppendFile> logFile;
    std::mutex logFileLock;

    // Ladder sync state, shown by the health endpoint and the status dialog.
    std::int64_t ladderSyncChunks = 0;
    std::int64_t ladderSyncEntries = 0;
    std::optional<std::chrono::system_clock::time_point> ladderSyncLastTime;  // unset until the first upload
    std::string ladderSyncLastStatus;
    mutable std::shared_mutex ladderSyncLock;

    // The game client's last known loopback port; 0 when none.
    int cachedGamePort = 0;
    std::mutex gamePortLock;

    // Map sync ledger; lock order: the ledger's lock, then the state lock.
    MapSyncCache mapSyncLedger;
    mutable std::shared_mutex mapSyncLedgerLock;
    bool mapSyncLedgerLoaded = false;  // under mapSyncLedgerLock
    std::mutex mapSyncFileLock;         // one ledger file write at a time
    std::string mapSyncCurrentFile;
    mutable std::shared_mutex mapSyncStateLock;

    // The local web API once started; stopped only when a test's agent ends.
    std::unique_ptr<LocalServer> localServer;

    // Short background tasks (reports, notifications); the destructor waits for them.
    TaskGroup tasks;
    // Every background wait goes through it; tests may replace it before starting workers.
    std::unique_ptr<Clock> clock = std::make_unique<RealClock>();

private:
    mutable std::mutex transportLock_;
    std::shared_ptr<HttpTransport> transport_;
};

}  // namespace zen
