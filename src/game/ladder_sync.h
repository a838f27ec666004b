#pragma once

namespace zen {

class Agent;

// Starts the ladder sync worker task and returns at once.
void startLadderSyncWorker(Agent& agent);

}  // namespace zen
