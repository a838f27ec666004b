#pragma once

namespace zen {

class Agent;

// Starts the background map sync worker and returns at once.
void startMapSyncWorker(Agent& agent);
// One map sync run of the whole maps folder.
void runMapSync(Agent& agent, bool interactive);

}  // namespace zen
