#pragma once
#include <chrono>
#include <exception>
#include <functional>
#include <string>

#include "core/json.h"

namespace zen {

class Agent;

// The report body, keys in field order; empty stack trace, context and recent
// logs are left out. `context` is an object (keys in byte order) or null.
std::string buildErrorReportJson(const std::string& instanceId, const std::string& errorType,
                                 const std::string& message, const std::string& stackTrace, const Json& context,
                                 const std::string& recentLogs);

// Logs "[ERROR-REPORT] [type] message" and returns; a task of its own posts the report.
void reportError(Agent& agent, const std::string& errorType, const std::string& message,
                 const std::string& stackTrace, const Json& context);

// Reports a caught fault as "Panic in <source>: <value>" with the stack trace.
void reportPanic(Agent& agent, const std::string& source, const std::string& value);

// Runs fn in a short task of its own, after an optional wait on the agent's
// clock; a fault in it is logged as "<name> failed: …" instead of ending the process.
void spawnLoggedTask(Agent& agent, std::string name, std::function<void(Agent&)> fn,
                     std::chrono::milliseconds delay = std::chrono::milliseconds(0));

// The text of the exception being handled (inside a catch block).
std::string describeCurrentException();

}  // namespace zen
