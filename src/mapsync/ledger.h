#pragma once

namespace zen {

class Agent;

// Loads map_sync_cache.json into the ledger.
void loadMapSyncCache(Agent& agent);

}  // namespace zen
