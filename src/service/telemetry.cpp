/*
 * Sends telemetry events as JSON POSTs to the service and runs a background worker that sends the
 * install event or heartbeats. Config fields are read under a shared lock of configLock and
 * written under an exclusive one, and the worker restarts itself after an exception.
 */
#include "service/telemetry.h"

#include <mutex>
#include <shared_mutex>

#include "core/agent.h"
#include "core/config.h"
#include "core/error_report.h"
#include "service/endpoints.h"

namespace zen {
namespace {

constexpr auto kFirstEventDelay = std::chrono::seconds(15);
constexpr auto kHeartbeatPeriod = std::chrono::seconds(180);
constexpr auto kRestartDelay = std::chrono::seconds(30);

void runTelemetryWorker(Agent& agent) {
    // When sleepFor returns false the worker ends without sending anything.
    if (!agent.clock->sleepFor(kFirstEventDelay)) return;
    bool reported = false;
    {
        std::shared_lock<std::shared_mutex> lock(agent.configLock);
        reported = agent.config.InstalledReported;
    }
    if (reported) {
        sendTelemetry(agent, "heartbeat");
    } else {
        sendTelemetry(agent, "install", Json{{"source", "agent_first_start"}});
        {
            std::unique_lock<std::shared_mutex> lock(agent.configLock);
            agent.config.InstalledReported = true;  // attempted once per settings file, delivered or not
        }
        saveConfig(agent);
    }
    while (agent.clock->sleepFor(kHeartbeatPeriod)) sendTelemetry(agent, "heartbeat");
}

}  // namespace

std::string buildTelemetryEvent(const std::string& eventType, const Json& details, bool enableLadderSync,
                                const std::string& instanceId) {
    // A details value that is not an object, including the default null, is sent as JSON null.
    const Json event = {{"details", details.is_object() ? details : Json(nullptr)},
                        {"enableLadderSync", enableLadderSync},
                        {"eventType", eventType},
                        {"instanceId", instanceId},
                        {"version", agentVersion}};
    return toJsonCompact(OrderedJson(event));
}

void sendTelemetry(Agent& agent, const std::string& eventType, const Json& details) {
    std::string instanceId;
    bool ladder = false;
    {
        std::shared_lock<std::shared_mutex> lock(agent.configLock);
        instanceId = agent.config.InstanceID;
        ladder = agent.config.EnableLadderSync;
    }
    if (instanceId.empty()) return;
    HttpRequest req;
    req.method = "POST";
    req.url = agent.build.serviceBaseURL + endpoints::kTelemetry;
    req.headers = {{"Content-Type", "application/json"}};
    req.body = buildTelemetryEvent(eventType, details, ladder, instanceId);
    req.onBody = [](std::string_view) { return false; };  // reply not read
    // The client and its 5-second limit exist only for this one send.
    HttpClient(agent.transport(), std::chrono::seconds(5)).send(std::move(req));
}

void startTelemetryWorker(Agent& agent) {
    // The lambda holds agent by reference, so the Agent must outlive this task and any restart of
    // it.
    agent.tasks.spawn([&agent] {
        try {
            runTelemetryWorker(agent);
        } catch (...) {
            reportPanic(agent, "startTelemetryWorker", describeCurrentException());
            // Restarts by spawning a fresh task after 30 s; if sleepFor returns false, no restart
            // happens.
            if (agent.clock->sleepFor(kRestartDelay)) startTelemetryWorker(agent);
        }
    });
}

}  // namespace zen
