#pragma once

namespace zen {

class Agent;

// Starts the telemetry worker (install event, then heartbeats) and returns at once.
void startTelemetryWorker(Agent& agent);

}  // namespace zen
