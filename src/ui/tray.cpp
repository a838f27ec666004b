#include "ui/tray.h"

namespace zen {

void startTray(Agent&) {}  // not built yet

}  // namespace zen
