#pragma once
#include <string>

#include "core/json.h"

namespace zen {

class Agent;

// The event body: keys in byte order, details null when none, compact.
std::string buildTelemetryEvent(const std::string& eventType, const Json& details, bool enableLadderSync,
                                const std::string& instanceId);

// Posts one event (5-second limit) and returns; nothing without an instance id.
void sendTelemetry(Agent& agent, const std::string& eventType, const Json& details = nullptr);

// Starts the worker: after 15 s the install event (once per settings file) or
// a heartbeat, then a heartbeat every 180 s. Returns at once.
void startTelemetryWorker(Agent& agent);

}  // namespace zen
