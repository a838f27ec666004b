#include "ui/status_dialogs.h"

namespace zen {

void showMapSyncStatusDialog(Agent&) {}     // not built yet
void showLadderSyncStatusDialog(Agent&) {}  // not built yet

}  // namespace zen
