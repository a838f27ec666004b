#include "mapsync/worker.h"

namespace zen {

void startMapSyncWorker(Agent&) {}  // not built yet
void runMapSync(Agent&, bool) {}    // not built yet

}  // namespace zen
