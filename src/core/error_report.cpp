/*
 * Builds error reports and posts them to the web service without blocking the caller. reportError
 * logs at once, then a task reads the instance id and recent logs, builds the body and posts it
 * with an 8-second timeout, ignoring the reply. spawnLoggedTask and describeCurrentException let
 * other tasks catch every fault and turn it into a log line.
 */
#include "core/error_report.h"

#include <chrono>
#include <mutex>
#include <shared_mutex>

#include "core/agent.h"
#include "core/run_log.h"
#include "platform/system.h"
#include "service/endpoints.h"

namespace zen {

std::string buildErrorReportJson(const std::string& instanceId, const std::string& errorType,
                                 const std::string& message, const std::string& stackTrace, const Json& context,
                                 const std::string& recentLogs) {
    OrderedJson j;
    j["instanceId"] = instanceId;
    j["version"] = agentVersion;
    j["osVersion"] = "windows amd64";  // what the agent is built for, not the running Windows
    j["errorType"] = errorType;
    j["message"] = message;
    if (!stackTrace.empty()) j["stackTrace"] = stackTrace;
    // An empty or non-object context is left out; Json's byte-ordered keys are carried into the
    // ordered body.
    if (context.is_object() && !context.empty()) j["context"] = OrderedJson(context);
    if (!recentLogs.empty()) j["recentLogs"] = recentLogs;
    return toJsonCompact(j);
}

void reportError(Agent& agent, const std::string& errorType, const std::string& message,
                 const std::string& stackTrace, const Json& context) {
    appLog(agent, "[ERROR-REPORT] [" + errorType + "] " + message);
    // Strings and context are captured by value because the task may run after the caller returns;
    // the agent outlives the task because its destructor waits for tasks.
    agent.tasks.spawn([&agent, errorType, message, stackTrace, context] {
        // A fault here must never lead to another report.
        try {
            std::string instanceId;
            {
                std::shared_lock<std::shared_mutex> lock(agent.configLock);
                instanceId = agent.config.InstanceID;
            }
            const std::string body =
                buildErrorReportJson(instanceId, errorType, message, stackTrace, context, getRecentLogsText(agent));
            HttpRequest req;
            req.method = "POST";
            req.url = agent.build.serviceBaseURL + endpoints::kErrorReport;
            req.headers = {{"Content-Type", "application/json"}};
            req.body = body;
            req.onBody = [](std::string_view) { return false; };  // reply not read
            HttpClient(agent.transport(), std::chrono::seconds(8)).send(std::move(req));
        } catch (...) {
        }
    });
}

void reportPanic(Agent& agent, const std::string& source, const std::string& value) {
    const std::string trace = captureStackTrace();
    reportError(agent, "PANIC", "Panic in " + source + ": " + value, trace, Json{{"source", source}});
}

void spawnLoggedTask(Agent& agent, std::string name, std::function<void(Agent&)> fn, std::chrono::milliseconds delay) {
    agent.tasks.spawn([&agent, name = std::move(name), fn = std::move(fn), delay] {
        try {
            // When the clock is stopped during the delay, fn is skipped; a zero or negative delay
            // runs fn at once.
            if (delay.count() > 0 && !agent.clock->sleepFor(delay)) return;
            fn(agent);
        } catch (...) {
            appLog(agent, name + " failed: " + describeCurrentException());
        }
    });
}

std::string describeCurrentException() {
    try {
        // Rethrows the exception being handled so its type can be inspected; with no active
        // exception, this calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        return s;
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace zen
