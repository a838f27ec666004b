#pragma once
// Is the game running, and on which loopback port does its client answer.
#include <vector>

#include "game/tool_output.h"

namespace zen {

class Agent;

// Every running game process, in tasklist's order; empty when tasklist fails.
std::vector<ProcessId> listStarCraftPIDs(Agent& agent);
// The first running game process, or 0.
ProcessId getStarCraftPID(Agent& agent);
// TCP ports the process listens on, in netstat's order without repeats; empty
// for pid <= 0 (nothing is run) or when netstat fails.
std::vector<int> getListeningPortsForPID(Agent& agent, ProcessId pid);
// True when a game client answers GET /web-api/v1/leaderboard on the loopback
// port with 200 or 404 within 1.5 s. Ports outside 1..65535 are refused unsent.
bool probeStarCraftPort(Agent& agent, int port);
// The game client's port or 0: the cached port, the well-known ports, then the
// ports the game process listens on. Records a newly found port in
// agent.cachedGamePort.
int findStarCraftPort(Agent& agent);

inline constexpr int kWellKnownGamePorts[] = {50250, 6119, 3267, 3268};

}  // namespace zen
