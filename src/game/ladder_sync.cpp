#include "game/ladder_sync.h"

namespace zen {

void startLadderSyncWorker(Agent&) {}  // not built yet

}  // namespace zen
