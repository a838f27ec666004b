/*
 * Drives the agent's start: logging, client identity and settings come first. The command line
 * then decides between a test report, forwarding to a running instance, or becoming the first
 * instance. A running agent is detected by any answer to /health, then by the single-instance
 * lock. The first instance starts the local server, workers and map sync ledger, and schedules the
 * initial map sync and the update check. The tray and message loop then block until the program
 * ends.
 */
#include "core/startup.h"

#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "core/agent.h"
#include "core/client_identity.h"
#include "core/config.h"
#include "core/error_report.h"
#include "core/run_log.h"
#include "game/ladder_sync.h"
#include "localapi/open_folder.h"
#include "localapi/server.h"
#include "mapsync/ledger.h"
#include "mapsync/worker.h"
#include "platform/desktop.h"
#include "platform/instance_lock.h"
#include "platform/system.h"
#include "service/telemetry.h"
#include "service/update.h"
#include "ui/tray.h"

namespace zen {
namespace {

constexpr const char* kOpenFolderPrefix = "zenmara://open-folder";

bool anyArgIs(const std::vector<std::string>& args, const std::string& wanted) {
    // Skips args[0], as the other classifiers do; flags match whole arguments only, so
    // "--sync-maps=1" does not count.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == wanted) return true;
    }
    return false;
}

std::string localUrl(const Agent& agent, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(agent.port) + path;
}

// Any HTTP answer on the port, whatever its status, means an agent runs there.
bool healthProbeAnswered(Agent& agent) {
    HttpRequest req;
    req.url = localUrl(agent, "/health");
    req.onBody = [](std::string_view) { return false; };  // body closed unread
    // The 400 ms limit keeps start-up quick when nothing listens; a connection error leaves
    // response empty and gives false.
    return HttpClient(agent.transport(), std::chrono::milliseconds(400)).send(std::move(req)).response.has_value();
}

void postToFirstInstance(Agent& agent, const std::string& path) {
    HttpRequest req;
    req.method = "POST";
    req.url = localUrl(agent, path);
    req.headers = {{"Content-Type", "application/json"}};
    req.onBody = [](std::string_view) { return false; };
    HttpClient(agent.transport(), std::chrono::seconds(2)).send(std::move(req));  // reply and errors ignored
}

void runTestErrorMode(Agent& agent, const std::vector<std::string>& args) {
    const std::string trace = captureStackTrace();
    Json context = Json::object();
    context["args"] = args;
    reportError(agent, "TEST_ERROR", "테스트 오류 리포트입니다 (커맨드라인 실행).", trace, context);
    std::this_thread::sleep_for(std::chrono::seconds(2));
}

void runStartup(Agent& agent, const std::vector<std::string>& args) {
    openRunLog(agent);
    agent.os.desktop.setLogSink([&agent](const std::string& line) { appLog(agent, line); });
    appLog(agent, "Agent starting...");
    // Installed before any request, so the health probe and every later client carry the agent's
    // User-Agent.
    installClientIdentity(agent);
    agent.os.desktop.bindUiThread();

    loadConfig(agent);
    appLog(agent, "Config loaded");

    const FirstInstanceRequests requests = classifyFirstInstanceArgs(args);
    // Test-error mode runs before the instance checks, so it works even while another agent is
    // running.
    if (requests.testError) {
        runTestErrorMode(agent, args);
        return;
    }

    if (healthProbeAnswered(agent)) {
        appLog(agent, "Already running instance detected via HTTP health check");
        handleSecondaryInstanceArgs(agent, args);
        return;
    }

    const InstanceLockResult mutex = agent.os.instanceLock.acquire(kSingleInstanceMutexName, getAppDir(agent));
    // A zero handle or either of these error codes counts as another instance holding the lock,
    // and the arguments are forwarded instead.
    if (mutex.handle == 0 || mutex.lastError == 183 || mutex.lastError == 5) {
        appLog(agent, "Already running instance detected via mutex: handle=" + std::to_string(mutex.handle) +
                          ", err=" + std::to_string(mutex.lastError));
        handleSecondaryInstanceArgs(agent, args);
        return;
    }
    appLog(agent, "Mutex created: " + std::to_string(mutex.handle));

    // Only the first instance gets here; if the port cannot be opened, the user is told and
    // start-up ends with no workers or tray.
    if (const std::string error = startHTTPServer(agent); !error.empty()) {
        const std::string message = "startHTTPServer failed: " + error;
        appLog(agent, message);
        reportError(agent, "HTTP_SERVER_ERROR", message, "", Json{{"port", localPort}});
        agent.os.desktop.messageBox(
            "로컬 연결 포트를 열 수 없습니다. 기존 에이전트를 종료한 뒤 다시 실행해 주세요.\n\n" + error,
            "에이전트 연결 서버 시작 실패", kMbOk | kMbIconError);
        return;
    }
    appLog(agent, "HTTP server started");

    startLadderSyncWorker(agent);
    startTelemetryWorker(agent);
    loadMapSyncCache(agent);
    startMapSyncWorker(agent);

    bool initialMapSync = false;
    {
        std::shared_lock<std::shared_mutex> lock(agent.configLock);
        initialMapSync = agent.config.InitialMapSync;
    }
    // A --sync-maps argument or a pending InitialMapSync starts one sync, one second after
    // start-up.
    if (requests.syncMaps || initialMapSync) {
        if (initialMapSync) {
            {
                std::unique_lock<std::shared_mutex> lock(agent.configLock);
                agent.config.InitialMapSync = false;
            }
            saveConfig(agent);  // cleared before the run starts, so the next start does not repeat it
        }
        // The delay waits on the agent's clock, so stopping the clock cancels this run.
        spawnLoggedTask(agent, "Initial map sync", [](Agent& a) { runMapSync(a, false); }, std::chrono::seconds(1));
    }

    if (requests.openFolder) openDownloadFolder(agent);

    spawnLoggedTask(agent, "Update check", [](Agent& a) { checkUpdate(a, false); }, std::chrono::seconds(8));

    startTray(agent);
    // Blocks on the UI thread bound earlier until the message loop ends.
    agent.os.desktop.runMessageLoop();
}

}  // namespace

FirstInstanceRequests classifyFirstInstanceArgs(const std::vector<std::string>& args) {
    FirstInstanceRequests r;
    r.testError = anyArgIs(args, "--test-error");
    r.syncMaps = anyArgIs(args, "--sync-maps");
    r.openFolder = args.size() > 1 && args[1].starts_with(kOpenFolderPrefix);
    return r;
}

SecondaryAction classifySecondaryArgs(const std::vector<std::string>& args) {
    if (args.size() > 1) {
        const std::string& first = args[1];
        // A bare open link sends no request to the running agent and shows no dialog.
        if (first == "zenmara://open") return SecondaryAction::Nothing;
        if (first.starts_with(kOpenFolderPrefix)) return SecondaryAction::PostOpenFolder;
        if (first == "--sync-maps") return SecondaryAction::PostSyncMaps;
    }
    // Anything else, including no arguments or unknown ones, shows the already-running dialog.
    return SecondaryAction::ShowAlreadyRunning;
}

void handleSecondaryInstanceArgs(Agent& agent, const std::vector<std::string>& args) {
    switch (classifySecondaryArgs(args)) {
        case SecondaryAction::Nothing:
            return;
        case SecondaryAction::PostOpenFolder:
            postToFirstInstance(agent, "/open-folder");
            return;
        case SecondaryAction::PostSyncMaps:
            postToFirstInstance(agent, "/api/map-sync/start");
            return;
        case SecondaryAction::ShowAlreadyRunning:
            agent.os.desktop.messageBox(
                "Zenmara 에이전트가 이미 실행 중입니다.\n윈도우 작업 표시줄 우측 트레이 아이콘을 확인하세요.", "알림",
                kMbOk | kMbIconInformation);
            return;
    }
}

void runAgent(Agent& agent, const std::vector<std::string>& args) {
    // The main task's outermost recovery: report, give the report a second, end normally.
    try {
        runStartup(agent, args);
    } catch (...) {
        reportPanic(agent, "main", describeCurrentException());
        // The one-second sleep gives the report task time to post before runAgent returns.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

}  // namespace zen
