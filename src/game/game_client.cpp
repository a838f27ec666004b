/*
 * Finds the game's local web port by running tasklist and netstat through agent.os.tools and
 * probing loopback HTTP endpoints. findStarCraftPort tries the port cached on the agent, then a
 * fixed list, then the ports of the first game process. Any newly found port is written back to
 * the cache under gamePortLock, so concurrent tasks share one remembered port.
 */
#include "game/game_client.h"

#include <chrono>
#include <mutex>
#include <string>

#include "core/agent.h"
#include "core/run_log.h"
#include "platform/http.h"
#include "platform/tool_runner.h"

namespace zen {
namespace {

// Shorter than the ladder sync client's time-out: a search may probe many ports.
constexpr std::chrono::milliseconds kProbeTimeout{1500};

bool succeeded(const ToolResult& r) { return r.started && r.exitCode == 0; }

int readCachedPort(Agent& agent) {
    std::lock_guard<std::mutex> lock(agent.gamePortLock);
    return agent.cachedGamePort;
}

void storeCachedPort(Agent& agent, int port) {
    std::lock_guard<std::mutex> lock(agent.gamePortLock);
    agent.cachedGamePort = port;
}

std::string portListText(const std::vector<int>& ports) {
    std::string text = "[";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (i > 0) text += ' ';
        text += std::to_string(ports[i]);
    }
    return text + "]";
}

}  // namespace

std::vector<ProcessId> listStarCraftPIDs(Agent& agent) {
    const ToolResult r =
        agent.os.tools.run("tasklist", {"/FI", "IMAGENAME eq StarCraft.exe", "/FO", "CSV", "/NH"});
    // A tasklist that did not start or exited nonzero reads as no game running.
    if (!succeeded(r)) return {};
    return parseTasklistPids(r.output);
}

ProcessId getStarCraftPID(Agent& agent) {
    const auto pids = listStarCraftPIDs(agent);
    return pids.empty() ? 0 : pids.front();
}

std::vector<int> getListeningPortsForPID(Agent& agent, ProcessId pid) {
    if (pid <= 0) return {};
    const ToolResult r = agent.os.tools.run("netstat", {"-ano", "-p", "tcp"});
    if (!succeeded(r)) return {};
    return parseNetstatListeningPorts(r.output, pid);
}

bool probeStarCraftPort(Agent& agent, int port) {
    if (port < 1 || port > 65535) return false;
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/web-api/v1/leaderboard";
    // Only the status matters: the body is closed unread.
    request.onBody = [](std::string_view) { return false; };
    const HttpResult result = HttpClient(agent.transport(), kProbeTimeout).send(std::move(request));
    if (!result.response) return false;
    // Any other status, or no response within kProbeTimeout, counts as not being the game client.
    return result.response->status == 200 || result.response->status == 404;
}

int findStarCraftPort(Agent& agent) {
    // The cached port is probed again on each call; when it no longer answers, the search falls
    // through and leaves the cached value in place.
    if (const int cached = readCachedPort(agent); cached > 0 && probeStarCraftPort(agent, cached)) return cached;

    for (const int port : kWellKnownGamePorts) {
        if (probeStarCraftPort(agent, port)) {
            storeCachedPort(agent, port);
            appLog(agent, "Found StarCraft port: " + std::to_string(port));
            return port;
        }
    }

    // Only the first process that tasklist lists is inspected, even when several games run.
    const ProcessId pid = getStarCraftPID(agent);
    if (pid == 0) return 0;
    const auto ports = getListeningPortsForPID(agent, pid);
    // This is logged even when the list is empty, e.g. "PID 4242 listening ports: []".
    appLog(agent, "PID " + std::to_string(pid) + " listening ports: " + portListText(ports));
    for (const int port : ports) {
        if (probeStarCraftPort(agent, port)) {
            storeCachedPort(agent, port);
            appLog(agent, "Found StarCraft port via PID: " + std::to_string(port));
            return port;
        }
    }
    return 0;
}

}  // namespace zen
