#include "mapsync/ledger.h"

namespace zen {

void loadMapSyncCache(Agent&) {}  // not built yet

}  // namespace zen
